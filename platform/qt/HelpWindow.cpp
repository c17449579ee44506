#include "HelpWindow.h"

#include "QtText.h"
#include "platform/Codepage.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSplitter>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace Platform {

namespace {

struct THelpTopic {
    QString JumpName;
    QString Title;
    QStringList Body; // the markup lines
    std::vector<int> Contexts;
};

struct THelpFile {
    std::vector<THelpTopic> Topics;
    int Contents = 0;
};

THelpFile ParseHelpFile(const QString& text)
{
    THelpFile file;
    bool contentsMarked = false;
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1String("@topic "))) {
            THelpTopic topic;
            topic.JumpName = line.mid(7).trimmed();
            topic.Title = topic.JumpName;
            file.Topics.push_back(topic);
            continue;
        }
        if (file.Topics.empty()) continue; // only comments and blanks belong before the first topic
        THelpTopic& topic = file.Topics.back();
        if (line.startsWith(QLatin1String("@title "))) {
            topic.Title = line.mid(7).trimmed();
        } else if (line.startsWith(QLatin1String("@context "))) {
            for (const QString& n : line.mid(9).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                bool ok = false;
                const int context = n.toInt(&ok);
                if (ok) topic.Contexts.push_back(context);
            }
        } else if (line.trimmed() == QLatin1String("@contents")) {
            if (!contentsMarked) file.Contents = static_cast<int>(file.Topics.size()) - 1;
            contentsMarked = true;
        } else {
            if (line.startsWith(QLatin1Char('\\'))) line.remove(0, 1);
            topic.Body.push_back(line);
        }
    }
    return file;
}

int FindTopic(const THelpFile& file, const QString& jumpName)
{
    for (size_t i = 0; i < file.Topics.size(); ++i)
        if (file.Topics[i].JumpName == jumpName) return static_cast<int>(i);
    for (size_t i = 0; i < file.Topics.size(); ++i)
        if (file.Topics[i].JumpName.compare(jumpName, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

// Inline markup: links and bold, on text that is escaped here.
QString InlineHtml(const THelpFile& file, const QString& text)
{
    static const QRegularExpression link(QStringLiteral("\\[\\[([^\\]|]+)(?:\\|([^\\]]+))?\\]\\]"));
    static const QRegularExpression bold(QStringLiteral("\\*([^*]+)\\*"));
    QString out;
    qsizetype at = 0;
    auto plain = [&](const QString& piece) {
        QString escaped = piece.toHtmlEscaped();
        escaped.replace(bold, QStringLiteral("<b>\\1</b>"));
        return escaped;
    };
    for (auto it = link.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += plain(text.mid(at, m.capturedStart() - at));
        const QString target = m.captured(1).trimmed();
        QString shown = m.captured(2);
        if (shown.isEmpty()) {
            const int index = FindTopic(file, target);
            shown = index >= 0 ? file.Topics[index].Title : target;
        }
        out += QStringLiteral("<a href=\"%1\">%2</a>")
                   .arg(QString::fromLatin1(QUrl::toPercentEncoding(target)).prepend(QStringLiteral("topic:")),
                        plain(shown));
        at = m.capturedEnd();
    }
    out += plain(text.mid(at));
    return out;
}

QString TopicHtml(const THelpFile& file, const THelpTopic& topic)
{
    static const QRegularExpression numbered(QStringLiteral("^\\d+\\.\\s+"));
    QString html = QStringLiteral("<h2>%1</h2>").arg(topic.Title.toHtmlEscaped());
    enum class TBlock { None, Paragraph, Bullets, Numbers } block = TBlock::None;
    QString pending; // the paragraph or list item being collected
    auto flushPending = [&] {
        if (pending.isEmpty()) return;
        const QString inner = InlineHtml(file, pending.simplified());
        html += block == TBlock::Paragraph ? QStringLiteral("<p>%1</p>").arg(inner) : QStringLiteral("<li>%1</li>").arg(inner);
        pending.clear();
    };
    auto closeBlock = [&] {
        flushPending();
        if (block == TBlock::Bullets) html += QStringLiteral("</ul>");
        if (block == TBlock::Numbers) html += QStringLiteral("</ol>");
        block = TBlock::None;
    };
    auto openList = [&](TBlock kind) {
        if (block != kind) {
            closeBlock();
            html += kind == TBlock::Bullets ? QStringLiteral("<ul>") : QStringLiteral("<ol>");
            block = kind;
        } else {
            flushPending();
        }
    };
    for (const QString& line : topic.Body) {
        if (line.trimmed().isEmpty()) {
            closeBlock();
        } else if (line.startsWith(QLatin1String("== "))) {
            closeBlock();
            html += QStringLiteral("<h3>%1</h3>").arg(InlineHtml(file, line.mid(3).trimmed()));
        } else if (line.startsWith(QLatin1String("- "))) {
            openList(TBlock::Bullets);
            pending = line.mid(2);
        } else if (const auto m = numbered.match(line); m.hasMatch()) {
            openList(TBlock::Numbers);
            pending = line.mid(m.capturedLength());
        } else if (line.startsWith(QLatin1String("  ")) && (block == TBlock::Bullets || block == TBlock::Numbers)) {
            pending += QLatin1Char(' ') + line.trimmed();
        } else {
            if (block != TBlock::Paragraph) {
                closeBlock();
                block = TBlock::Paragraph;
            }
            pending += QLatin1Char(' ') + line.trimmed();
        }
    }
    closeBlock();
    return html;
}

const char* const StyleSheet = "h2 { color: #1f3f6f; margin-bottom: 6px; }"
                               "h3 { color: #1f3f6f; margin-top: 12px; margin-bottom: 2px; }"
                               "p { margin-top: 4px; margin-bottom: 4px; }"
                               "li { margin-bottom: 3px; }"
                               "a { color: #0645ad; }";

} // namespace

struct THelpWindow::TImpl {
    THelpWindow* Owner = nullptr;
    // The help file as last read, and the path it was read from.
    std::string LoadedPath;
    bool Loaded = false;
    THelpFile File;

    QPointer<QWidget> Window;
    QListWidget* List = nullptr;
    QTextBrowser* Browser = nullptr;
    QPushButton* BackButton = nullptr;
    std::vector<int> History; // topics shown before the current one
    int Shown = -1;

    bool Load();
    void Build();
    void Open(int index, bool remember);
    void Present();
};

bool THelpWindow::TImpl::Load()
{
    const std::string path = ApplicationHelpFile();
    if (Loaded && path == LoadedPath) return true;
    QFile file(PathToQ(path));
    if (path.empty() || !file.open(QIODevice::ReadOnly)) {
        MessageDlg("Cannot open the help file " + DisplayPath(path) + ".", TMsgDlgType::Error, mbOK);
        return false;
    }
    THelpFile parsed = ParseHelpFile(QString::fromUtf8(file.readAll()));
    if (file.error() != QFileDevice::NoError) {
        MessageDlg("Cannot open the help file " + DisplayPath(path) + ".", TMsgDlgType::Error, mbOK);
        return false;
    }
    if (parsed.Topics.empty()) {
        MessageDlg("The help file " + DisplayPath(path) + " holds no help topics.", TMsgDlgType::Error, mbOK);
        return false;
    }
    File = std::move(parsed);
    LoadedPath = path;
    Loaded = true;
    History.clear();
    Shown = -1;
    if (Window) {
        List->clear();
        for (const auto& topic : File.Topics) List->addItem(topic.Title);
    }
    return true;
}

void THelpWindow::TImpl::Build()
{
    if (Window) return;
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("HelpWindow"));
    window->setWindowTitle(QStringLiteral("Pellory Help"));
    window->resize(760, 540);
    // An open help window never keeps the program running on its own.
    window->setAttribute(Qt::WA_QuitOnClose, false);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);

    auto* contentsButton = new QPushButton(QStringLiteral("&Contents"), window);
    BackButton = new QPushButton(QStringLiteral("&Back"), window);
    auto* closeButton = new QPushButton(QStringLiteral("C&lose"), window);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contentsButton);
    buttons->addWidget(BackButton);
    buttons->addStretch(1);
    buttons->addWidget(closeButton);

    auto* splitter = new QSplitter(Qt::Horizontal, window);
    List = new QListWidget(splitter);
    List->setObjectName(QStringLiteral("TopicList"));
    Browser = new QTextBrowser(splitter);
    Browser->setObjectName(QStringLiteral("TopicText"));
    Browser->setOpenLinks(false);
    Browser->document()->setDefaultStyleSheet(QString::fromLatin1(StyleSheet));
    Browser->document()->setDocumentMargin(10);
    splitter->addWidget(List);
    splitter->addWidget(Browser);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 560});

    auto* layout = new QVBoxLayout(window);
    layout->addLayout(buttons);
    layout->addWidget(splitter, 1);

    for (const auto& topic : File.Topics) List->addItem(topic.Title);

    QObject::connect(List, &QListWidget::currentRowChanged, window, [this](int row) {
        if (row >= 0 && row != Shown) Open(row, true);
    });
    QObject::connect(Browser, &QTextBrowser::anchorClicked, window, [this](const QUrl& url) {
        if (url.scheme() != QLatin1String("topic")) return;
        const int index = FindTopic(File, url.path(QUrl::FullyDecoded));
        Open(index >= 0 ? index : File.Contents, true);
    });
    QObject::connect(contentsButton, &QPushButton::clicked, window, [this] { Open(File.Contents, true); });
    QObject::connect(BackButton, &QPushButton::clicked, window, [this] {
        if (History.empty()) return;
        const int previous = History.back();
        History.pop_back();
        Open(previous, false);
    });
    QObject::connect(closeButton, &QPushButton::clicked, window, &QWidget::close);
    Window = window;
}

void THelpWindow::TImpl::Open(int index, bool remember)
{
    if (index < 0 || index >= static_cast<int>(File.Topics.size())) index = File.Contents;
    if (remember && Shown >= 0 && Shown != index) History.push_back(Shown);
    Shown = index;
    const THelpTopic& topic = File.Topics[index];
    Browser->setHtml(TopicHtml(File, topic));
    {
        const QSignalBlocker block(List);
        List->setCurrentRow(index);
    }
    BackButton->setEnabled(!History.empty());
    Owner->current = topic.JumpName.toStdString();
}

void THelpWindow::TImpl::Present()
{
    // The program's dialogs are application modal; the help window opened from
    // one of them must stay usable, which it is as a transient of that dialog.
    Window->winId();
    QWidget* modal = QApplication::activeModalWidget();
    QWindow* handle = Window->windowHandle();
    if (handle) handle->setTransientParent(modal && modal != Window ? modal->windowHandle() : nullptr);
    Window->show();
    Window->raise();
    Window->activateWindow();
}

THelpWindow::THelpWindow() : impl(std::make_unique<TImpl>()) { impl->Owner = this; }

THelpWindow::~THelpWindow()
{
    // After the application object is gone a widget may no longer be deleted.
    if (impl->Window && QCoreApplication::instance()) delete impl->Window.data();
}

void THelpWindow::ShowTopic(const std::string& jumpName)
{
    if (!impl->Load()) return;
    impl->Build();
    impl->Open(FindTopic(impl->File, AnsiToQ(jumpName)), true);
    impl->Present();
}

void THelpWindow::ShowContext(int context)
{
    if (!impl->Load()) return;
    impl->Build();
    int found = -1;
    for (size_t i = 0; i < impl->File.Topics.size() && found < 0; ++i)
        for (int c : impl->File.Topics[i].Contexts)
            if (c == context) found = static_cast<int>(i);
    impl->Open(found, true);
    impl->Present();
}

QWidget* THelpWindow::Window() { return impl->Window.data(); }

} // namespace Platform
