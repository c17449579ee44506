// The help window over the real help file, and the test bitmaps beside it.
#include "platform/qt/HelpWindow.h"
#include "platform/Services.h"
#include "support/Doubles.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <fstream>
#include <gtest/gtest.h>

using namespace Platform;
using namespace PelloryTest;

namespace {

const std::string SourceHelpFile = std::string(PELLORY_SOURCE_DIR) + "/resources/PELLORY.HLP";

// Installs the test services and points the application at a help file.
class HelpFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedPath = ApplicationHelpFile();
        ApplicationHelpFile() = SourceHelpFile;
    }
    void TearDown() override { ApplicationHelpFile() = savedPath; }

    QTextBrowser* Browser() { return help.Window()->findChild<QTextBrowser*>(); }
    QString Shown() { return Browser()->toPlainText(); }

    TTestServices services;
    THelpWindow help;
    std::string savedPath;
};

struct TTopicCase {
    const char* JumpName;
    int Context; // 0: the window has no help context
    const char* Heading;
    const char* Caption; // a control caption the topic must explain
};

const TTopicCase TopicCases[] = {
    {"Main Menu", 501, "The Main Window", "Adjust Check Coordinates"},
    {"Check Size", 502, "Check Size Setup", "Print Test"},
    {"Print Criteria", 503, "Checks to be Printed Setup", "Print ALL Checks following Last Printed Check Number:"},
    {"Check List Criteria", 0, "Check List Criteria", "Include the previous"},
    {"Preferences", 504, "Preferences", "Account Name Index"},
};

} // namespace

TEST_F(HelpFixture, EveryJumpNameOpensItsTopic)
{
    for (const auto& c : TopicCases) {
        help.ShowTopic(c.JumpName);
        ASSERT_NE(help.Window(), nullptr) << c.JumpName;
        EXPECT_TRUE(help.Window()->isVisible()) << c.JumpName;
        EXPECT_EQ(help.CurrentTopic(), c.JumpName);
        EXPECT_TRUE(Shown().startsWith(QString::fromLatin1(c.Heading))) << c.JumpName << ": " << Shown().left(60).toStdString();
        EXPECT_TRUE(Shown().contains(QString::fromLatin1(c.Caption))) << c.JumpName;
        // The topic list follows the topic on show.
        auto* list = help.Window()->findChild<QListWidget*>();
        ASSERT_NE(list->currentItem(), nullptr);
        EXPECT_EQ(list->currentItem()->text(), QString::fromLatin1(c.Heading));
    }
    EXPECT_TRUE(services.Boxes.Shown.empty());
    EXPECT_EQ(help.Window()->windowTitle(), QStringLiteral("Pellory Help"));
}

TEST_F(HelpFixture, EveryHelpContextOpensItsWindowsTopic)
{
    for (const auto& c : TopicCases) {
        if (c.Context == 0) continue;
        help.ShowContext(c.Context);
        EXPECT_EQ(help.CurrentTopic(), c.JumpName) << c.Context;
        EXPECT_TRUE(Shown().startsWith(QString::fromLatin1(c.Heading))) << c.Context;
    }
}

TEST_F(HelpFixture, UnknownTopicOrContextOpensTheContents)
{
    help.ShowTopic("Preferences");
    help.ShowTopic("No Such Topic");
    EXPECT_EQ(help.CurrentTopic(), "Contents");
    EXPECT_TRUE(Shown().startsWith(QStringLiteral("Pellory Help Contents")));
    help.ShowContext(504);
    help.ShowContext(599);
    EXPECT_EQ(help.CurrentTopic(), "Contents");
    EXPECT_TRUE(services.Boxes.Shown.empty());
}

TEST_F(HelpFixture, JumpNamesDifferingOnlyInCaseFindTheTopic)
{
    help.ShowTopic("check size");
    EXPECT_EQ(help.CurrentTopic(), "Check Size");
}

// The contents page reaches every topic through its links, and the list moves between them.
TEST_F(HelpFixture, ContentsLinksAndTopicListNavigate)
{
    help.ShowTopic("Contents");
    QTextBrowser* browser = Browser();
    auto* list = help.Window()->findChild<QListWidget*>();
    ASSERT_GE(list->count(), 6);

    const QString html = browser->toHtml();
    for (const auto& c : TopicCases) {
        const QString href = QStringLiteral("topic:") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(c.JumpName)));
        EXPECT_TRUE(html.contains(href)) << "no link to " << c.JumpName;
        emit browser->anchorClicked(QUrl(href));
        EXPECT_EQ(help.CurrentTopic(), c.JumpName);
    }

    list->setCurrentRow(0);
    EXPECT_EQ(help.CurrentTopic(), "Contents");
    // Back returns to the topic shown before.
    QPushButton* back = nullptr;
    for (auto* b : help.Window()->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("&Back")) back = b;
    ASSERT_NE(back, nullptr);
    back->click();
    EXPECT_EQ(help.CurrentTopic(), "Preferences");
}

TEST_F(HelpFixture, MissingHelpFileShowsAnErrorAndNoWindow)
{
    TTempDir dir;
    const std::string missing = dir.File("PELLORY.HLP");
    ApplicationHelpFile() = missing;
    services.Boxes.Answer(mrOk);
    help.ShowTopic("Main Menu");
    ASSERT_EQ(services.Boxes.Shown.size(), 1u);
    const TMessageBox& box = services.Boxes.Shown[0];
    EXPECT_EQ(box.Kind, TMsgDlgType::Error);
    EXPECT_EQ(box.Title, "Error");
    EXPECT_EQ(box.Buttons, static_cast<unsigned>(mbOK));
    EXPECT_EQ(box.Text, "Cannot open the help file " + missing + ".");
    EXPECT_EQ(help.Window(), nullptr);

    // Once the file is there (here: the path changes to a real one), help opens.
    ApplicationHelpFile() = SourceHelpFile;
    help.ShowContext(502);
    EXPECT_EQ(help.CurrentTopic(), "Check Size");
    EXPECT_EQ(services.Boxes.Shown.size(), 1u);
}

TEST_F(HelpFixture, UnreadableOrEmptyHelpFileShowsAnError)
{
    TTempDir dir;
    // A directory in place of the file cannot be read as one.
    ApplicationHelpFile() = dir.Path();
    services.Boxes.Answer(mrOk);
    help.ShowTopic("Main Menu");
    ASSERT_EQ(services.Boxes.Shown.size(), 1u);
    EXPECT_EQ(services.Boxes.Shown[0].Text, "Cannot open the help file " + dir.Path() + ".");

    const std::string empty = dir.File("EMPTY.HLP");
    std::ofstream(empty) << "# a comment and no topic\n";
    ApplicationHelpFile() = empty;
    services.Boxes.Answer(mrOk);
    help.ShowContext(501);
    ASSERT_EQ(services.Boxes.Shown.size(), 2u);
    EXPECT_EQ(services.Boxes.Shown[1].Kind, TMsgDlgType::Error);
    EXPECT_EQ(services.Boxes.Shown[1].Text, "The help file " + empty + " holds no help topics.");
    EXPECT_EQ(help.Window(), nullptr);
}

// A changed path is read again; the markup of the format is rendered.
TEST_F(HelpFixture, ChangedPathIsReadAgainAndMarkupRendered)
{
    help.ShowTopic("Main Menu");
    TTempDir dir;
    const std::string other = dir.File("OTHER.HLP");
    std::ofstream(other) << "# comment\n"
                            "@topic Start\n@title Start Page\n@contents\n"
                            "First line\njoined line.\n\n"
                            "== Sub heading\n- *Bold* item\n  continued\n- [[Second]] and [[Second|here]]\n"
                            "\\# not a comment\n"
                            "@topic Second\n@title The Second Page\n@context 7 8\nBody < & >\n";
    ApplicationHelpFile() = other;
    help.ShowContext(8);
    EXPECT_EQ(help.CurrentTopic(), "Second");
    EXPECT_EQ(Shown().toStdString(), "The Second Page\nBody < & >");

    help.ShowTopic("Main Menu"); // not in this file: its contents
    EXPECT_EQ(help.CurrentTopic(), "Start");
    const QString text = Shown();
    EXPECT_TRUE(text.contains(QStringLiteral("First line joined line.")));
    EXPECT_TRUE(text.contains(QStringLiteral("Bold item continued")));
    EXPECT_TRUE(text.contains(QStringLiteral("The Second Page and here")));
    EXPECT_TRUE(text.contains(QStringLiteral("# not a comment")));
    EXPECT_FALSE(text.contains(QStringLiteral("comment\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1Char('*')));
    EXPECT_TRUE(Browser()->toHtml().contains(QStringLiteral("font-weight:700")) ||
                Browser()->toHtml().contains(QStringLiteral("font-weight:600")));
    auto* list = help.Window()->findChild<QListWidget*>();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("The Second Page"));
}

// The dialogs are application modal; help opened from one must not be blocked by it.
TEST_F(HelpFixture, HelpOpenedFromAModalDialogIsNotBlocked)
{
    struct TBlockWatch : QObject {
        bool Blocked = false;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::WindowBlocked) Blocked = true;
            if (e->type() == QEvent::WindowUnblocked) Blocked = false;
            return false;
        }
    } watch;
    help.ShowTopic("Main Menu");
    help.Window()->installEventFilter(&watch);

    QDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    EXPECT_TRUE(watch.Blocked); // the watch sees blocking at all

    help.ShowTopic("Check Size");
    QApplication::processEvents();
    EXPECT_FALSE(watch.Blocked);
    dialog.hide();
}

TEST(TestBitmaps, LoadWithTheirSizes)
{
    const struct {
        const char* Name;
        int Width, Height;
    } cases[] = {{"testsig.bmp", 300, 80}, {"TestLogo.bmp", 120, 120}};
    for (const auto& c : cases) {
        const QString path = QStringLiteral(PELLORY_SOURCE_DIR "/resources/") + QString::fromLatin1(c.Name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.Name;
        EXPECT_EQ(file.read(2), QByteArray("BM")) << c.Name;
        QImage image;
        ASSERT_TRUE(image.load(path, "BMP")) << c.Name;
        EXPECT_EQ(image.width(), c.Width) << c.Name;
        EXPECT_EQ(image.height(), c.Height) << c.Name;
        // Something is drawn on a white ground: white corner, some dark pixels.
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white)) << c.Name;
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).lightness() < 100) ++dark;
        EXPECT_GT(dark, image.width() * image.height() / 50) << c.Name;
    }
}
