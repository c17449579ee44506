#include "QtServices.h"

#include "HelpWindow.h"
#include "QtForms.h"
#include "QtPictures.h"
#include "QtPrinter.h"
#include "QtText.h"
#include "platform/FileWaits.h"
#include "platform/SystemClock.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QGridLayout>
#include <QInputDialog>
#include <QPushButton>
#include <QScreen>
#include <cmath>

namespace Platform {

QMessageBox* TQtMessageBoxes::Build(const TMessageBox& box, QWidget* parent)
{
    auto* dialog = new QMessageBox(parent);
    dialog->setWindowTitle(AnsiToQ(box.Title));
    dialog->setText(DisplayText(box.Text));
    dialog->setTextFormat(Qt::PlainText);
    switch (box.Icon) {
    case TMsgIcon::Warning: dialog->setIcon(QMessageBox::Warning); break;
    case TMsgIcon::Stop: dialog->setIcon(QMessageBox::Critical); break;
    case TMsgIcon::Information: dialog->setIcon(QMessageBox::Information); break;
    case TMsgIcon::Question: dialog->setIcon(QMessageBox::Question); break;
    }
    QPushButton* first = nullptr;
    QPushButton* escape = nullptr;
    for (unsigned bit = mbYes; bit <= mbIgnore; bit <<= 1) {
        if (!(box.Buttons & bit)) continue;
        const auto button = static_cast<TMsgDlgBtn>(bit);
        auto* b = dialog->addButton(QString::fromLatin1(ButtonCaption(button)), QMessageBox::ActionRole);
        b->setProperty("modalResult", static_cast<int>(ButtonResult(button)));
        if (!first) first = b;
        if (button == mbCancel || button == mbNo) escape = b;
    }
    if (!box.Folder.empty()) {
        auto* open = dialog->addButton(QStringLiteral("Open Folder"), QMessageBox::ActionRole);
        open->setProperty("modalResult", static_cast<int>(mrOk));
        const QUrl folder = QUrl::fromLocalFile(QString::fromUtf8(box.Folder.c_str()));
        QObject::connect(open, &QPushButton::clicked, dialog, [folder] { QDesktopServices::openUrl(folder); });
    }
    // Wide enough for the title to show whole in the window manager's title bar
    // (a short text such as "Disk full." alone would make the box too narrow for it).
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
        grid->addItem(new QSpacerItem(TitleBarWidth(dialog->windowTitle()), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    if (first) dialog->setDefaultButton(first);
    if (escape) dialog->setEscapeButton(escape);
    else if (first && (box.Buttons & (box.Buttons - 1)) == 0) dialog->setEscapeButton(first);
    return dialog;
}

int TQtMessageBoxes::Show(const TMessageBox& box)
{
    QWidget* parent = ModalStack().empty() ? nullptr : ModalStack().back()->Window();
    if (parent && !parent->isVisible()) parent = nullptr;
    QMessageBox* dialog = Build(box, parent);
    dialog->exec();
    int result = mrCancel;
    if (auto* clicked = dialog->clickedButton()) result = clicked->property("modalResult").toInt();
    delete dialog;
    return result;
}

int TQtScreen::Width()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 640;
}

int TQtScreen::PixelsPerInch()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 96;
}

void TQtApplication::ProcessMessages() { QCoreApplication::processEvents(); }

void TQtApplication::Terminate()
{
    terminated = true;
    QCoreApplication::quit();
}

void TQtApplication::ModalClosed() { ActivateTop(); }

std::optional<int> TQtChoices::ChooseItem(const std::string& title, const std::string& prompt,
                                          const std::vector<std::string>& items)
{
    if (items.empty()) return std::nullopt;
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    QInputDialog dialog(parent);
    dialog.setWindowTitle(AnsiToQ(title));
    // A carriage return breaks the line, as in the message boxes.
    dialog.setLabelText(AnsiToQ(prompt).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    dialog.setOption(QInputDialog::UseListViewForComboBoxItems);
    QStringList list;
    for (const std::string& item : items) list << AnsiToQ(item);
    dialog.setComboBoxItems(list);
    dialog.setTextValue(list.first());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const int index = list.indexOf(dialog.textValue());
    if (index < 0) return std::nullopt;
    return index;
}

void InstallQtServices()
{
    static TSystemClock clock;
    static TQtMessageBoxes boxes;
    static TQtScreen screen;
    static TQtApplication application;
    static THelpWindow help;
    static TQtFileDialogs fileDialogs;
    static TInotifyFileWaits fileWaits;
    static TQtChoices choices;
    Services().Clock = &clock;
    Services().Boxes = &boxes;
    Services().Screen = &screen;
    Services().App = &application;
    Services().Help = &help;
    Services().FileDialogs = &fileDialogs;
    Services().Choices = &choices;
    Services().Printer = &QtPrinter();
    Services().FileWaits = &fileWaits;
}

} // namespace Platform
