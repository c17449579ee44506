// The select-checks list as a window: its controls, the headings over the list
// line's columns, closing, and that it is never scaled.
#include "checkdata/TForm8.h"
#include "checkdata/PrintByCriteria.h"
#include "core/Dates.h"
#include "core/Settings.h"
#include "platform/Files.h"
#include "platform/qt/QtServices.h"
#include "support/QtWindowChecks.h"
#include "support/RecordingPrinter.h"
#include "support/RunFixtures.h"
#include "support/TempDir.h"

#include <QFontMetrics>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Pellory;
using namespace PelloryTest;

namespace {

const TControl Controls[] = {
    {"Label1", "QLabel", "Check Number"}, {"Label2", "QLabel", "Date"},
    {"Label3", "QLabel", "Pay TO"},       {"Label4", "QLabel", "Amount"},
    {"ListBox1", "QListWidget", nullptr}, {"Button1", "QPushButton", "PRINT"},
    {"Button2", "QPushButton", "Cancel"},
};

using TForm8Test = TDialogTest<TForm8>;

TEST_F(TForm8Test, HasEveryControlWithItsKindAndCaption)
{
    EXPECT_EQ(form->windowTitle(), "Select Checks to Print");
    EXPECT_EQ(form->size(), QSize(599, 313));
    EXPECT_EQ(form->HelpContext, 0);
    ExpectControls(*form, Controls);
    EXPECT_EQ(form->ui.ListBox1->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(Overlaps(form.get()), std::vector<std::string>{});
}

TEST_F(TForm8Test, HeadingsAreBlueAndCheckNumberTakesTwoLines)
{
    for (QLabel* heading : {form->ui.Label1, form->ui.Label2, form->ui.Label3, form->ui.Label4})
        EXPECT_EQ(heading->palette().color(QPalette::WindowText), QColor(Qt::blue)) << heading->objectName().toStdString();
    const QFontMetrics metrics(form->ui.Label1->font());
    EXPECT_GT(metrics.horizontalAdvance("Check Number"), form->ui.Label1->width());
    EXPECT_GE(form->ui.Label1->height(), 2 * metrics.height());
    EXPECT_EQ(form->ui.Label1->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

// The date, payee and amount pieces end flush right in a fixed-pitch font; each
// heading should end where its piece ends, within a few pixels.
TEST_F(TForm8Test, HeadingsEndOverTheEndsOfTheirColumns)
{
    QFont courier = form->ui.ListBox1->font();
    courier.setFamily("Courier");
    const QFontMetrics metrics(courier);
    const std::string line =
        "1043      April 13, 1997           City Water Department     $1,234.56"; // the pieces of one check
    ASSERT_EQ(line.size(), 70u);
    const int textLeft = form->ui.ListBox1->x() + form->ui.ListBox1->frameWidth() + 2;
    const struct {
        QLabel* Heading;
        size_t PieceEnd;
    } columns[] = {{form->ui.Label2, 4 + 2 + 18}, {form->ui.Label3, 26 + 30}, {form->ui.Label4, 58 + 12}};
    for (const auto& c : columns) {
        const int pieceRight = textLeft + metrics.horizontalAdvance(QString::fromStdString(line.substr(0, c.PieceEnd)));
        EXPECT_NEAR(c.Heading->geometry().right() + 1, pieceRight, 4) << c.Heading->objectName().toStdString();
    }
    // The whole line fits the list's width.
    EXPECT_LE(textLeft + metrics.horizontalAdvance(QString::fromStdString(line)),
              form->ui.ListBox1->geometry().right() - form->ui.ListBox1->frameWidth());
}

TEST_F(TForm8Test, FocusStartsOnPrintThenCancelThenTheList)
{
    QWidget* focused = nullptr;
    ShowModal([&] { focused = form->focusWidget(); });
    EXPECT_EQ(focused, form->ui.Button1);
    ExpectTabOrder({form->ui.Button1, form->ui.Button2, form->ui.ListBox1, form->ui.Button1});
}

TEST_F(TForm8Test, CancelAndEscCloseTheDialog)
{
    EXPECT_EQ(ShowModal([&] { form->ui.Button2->click(); }), QDialog::Rejected);
    EXPECT_FALSE(form->isVisible());
    bool wasOpen = false;
    ShowModal([&] {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(form->ui.ListBox1, &esc);
        wasOpen = form->isVisible();
    });
    EXPECT_FALSE(wasOpen) << "Esc left the dialog open";
}

TEST_F(TForm8Test, EachOpeningIsCentredOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (int opening = 0; opening < 2; ++opening) {
        form->move(opening * 137, 5);
        QPoint offCentre;
        ShowModal([&] { offCentre = form->frameGeometry().center() - screen.center(); });
        // Within the frame the platform draws around it.
        EXPECT_LE(offCentre.manhattanLength(), 6) << "opening " << opening;
    }
}

TEST_F(TForm8Test, IsNeverScaled)
{
    services.Screen.width = 1280;
    const QSize design = form->size();
    const QRect list = form->ui.ListBox1->geometry();
    ShowModal();
    EXPECT_EQ(form->size(), design);
    EXPECT_EQ(form->ui.ListBox1->geometry(), list);
}

// The list filled and printed from a real extract by the pick-from-list run.
class TForm8ListTest : public TForm8Test {
protected:
    void SetUp() override
    {
        saved = Settings;
        savedPattern = DatePattern;
        DatePattern = "MMMM d, YYYY";
        SetDateSeparator('/');
        Platform::Services().Clock = &clock;
        SetDefaultSettings(Settings);
        Settings.ProgramDir = dir.Path();
        Settings.LastCheckNumber = 1040;
        Settings.CheckTypes[0].CheckWidth = 152;
        Settings.CheckTypes[0].CheckHeight = 70;
        Settings.CheckTypes[0].PayToHorz = 22;
        Settings.CheckTypes[0].PayToVert = 30;
        Settings.SetPrintCriteria(CriterionFromList);
        services.App.OnModalClosed = [] { Platform::ActivateTop(); };
    }
    void TearDown() override
    {
        Settings = saved;
        DatePattern = savedPattern;
    }
    void WriteFive()
    {
        WriteAll(ExtractPath(Settings),
                 ExtractText({{"1041", "4/2/97", "Payee Northern Gas & Electric", "86.40", ""},
                              {"1042", "4/9/97", "Payee Dr. Margaret Okonkwo-Castellanos, DDS", "1,250.00", ""},
                              {"1043", "4/13/97", "Payee City Water Department", "1,234.56", "Account 4471"},
                              {"1044", "4/13/97", "Payee Maple Street Hardware", "17.05", ""},
                              {"1045", "4/13/97", "Payee Riverside Elementary PTA", "25.00", ""}}));
    }
    // The pick-from-list run with the real dialog; steps run while the list is up.
    void RunWithList(const std::function<void()>& steps)
    {
        QTimer::singleShot(0, form.get(), [&] {
            steps();
            if (form->isVisible()) form->reject();
        });
        PrintByCriteria(Settings);
    }
    void Select(std::initializer_list<int> rows)
    {
        for (const int row : rows) form->ui.ListBox1->item(row)->setSelected(true);
    }

    TScheduledClock clock;
    TRecordingPrinter printer;
    TInstalledPrinter installedPrinter{printer};
    TMainWindowDouble main;
    TInstalledWindows windows{&main, form.get()};
    TTempDir dir;
    TSettings saved;
    std::string savedPattern;
};

TEST_F(TForm8ListTest, FilledFromTheExtractWithTheLastCheckOnTopInAFixedPitchFont)
{
    WriteFive();
    form->ui.ListBox1->addItem("left from the last run");
    std::vector<std::string> lines;
    bool fixedPitch = false;
    int selectedAtStart = -1;
    RunWithList([&] {
        for (int i = 0; i < form->ui.ListBox1->count(); ++i) lines.push_back(form->ui.ListBox1->item(i)->text().toStdString());
        fixedPitch = QFontInfo(form->ui.ListBox1->font()).fixedPitch();
        selectedAtStart = static_cast<int>(form->ui.ListBox1->selectedItems().size());
        SaveScreenshot(form.get(), "TForm8-list.png");
    });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "1045      April 13, 1997  Payee Riverside Elementary PTA        $25.00",
                         "1044      April 13, 1997     Payee Maple Street Hardware        $17.05",
                         "1043      April 13, 1997     Payee City Water Department     $1,234.56",
                         "1042       April 9, 1997  garet Okonkwo-Castellanos, DDS     $1,250.00", // the payee loses its beginning
                         "1041       April 2, 1997   Payee Northern Gas & Electric        $86.40",
                     }));
    EXPECT_EQ(form->ui.ListBox1->font().family(), "Courier");
    EXPECT_TRUE(fixedPitch);
    EXPECT_EQ(selectedAtStart, 0);
    EXPECT_TRUE(printer.Ops.empty());
    EXPECT_FALSE(Platform::FileExists(ExtractPath(Settings)));
}

TEST_F(TForm8ListTest, PrintWithTheSecondAndFourthSelectedPrintsTheFourthFirst)
{
    WriteFive();
    services.Boxes.Answer(Platform::mrYes);
    services.Boxes.Answer(Platform::mrYes);
    bool closedByPrint = false;
    RunWithList([&] {
        Select({1, 3});
        form->ui.Button1->click();
        closedByPrint = !form->isVisible();
    });
    EXPECT_TRUE(closedByPrint);
    ASSERT_EQ(services.Boxes.Shown.size(), 2u);
    EXPECT_EQ(services.Boxes.Shown[0].Text,
              "Print Check Number: 1042\rPay To: Payee Dr. Margaret Okonkwo-Castellanos, DDS\rFor $1,250.00\r"
              "Date: April 9, 1997");
    EXPECT_EQ(PrintedChecks(printer),
              (std::vector<TPrintedCheck>{{"Payee Dr. Margaret Okonkwo-Castellanos, DDS", 567, 1577},
                                          {"Payee Maple Street Hardware", 567, 1577}}));
    EXPECT_EQ(Settings.LastCheckNumber, 1044);
    TSettings stored;
    ReadSettingsFile(SettingsFilePath(dir.Path()), stored);
    EXPECT_EQ(stored.LastCheckNumber, 1044);
    EXPECT_FALSE(Platform::FileExists(ExtractPath(Settings)));
    EXPECT_TRUE(main.Visible);
}

TEST_F(TForm8ListTest, PrintWithNothingSelectedClosesTheList)
{
    WriteFive();
    bool closedByPrint = false;
    RunWithList([&] {
        form->ui.Button1->click();
        closedByPrint = !form->isVisible();
    });
    EXPECT_TRUE(closedByPrint);
    EXPECT_TRUE(services.Boxes.Shown.empty());
    EXPECT_TRUE(printer.Ops.empty());
}

TEST_F(TForm8ListTest, PrintWithoutTheExtractSaysSoAndTheListStaysOpen)
{
    WriteFive();
    services.Boxes.Answer(Platform::mrOk);
    bool stillOpen = false;
    RunWithList([&] {
        Select({0});
        Platform::DeleteFile(ExtractPath(Settings));
        form->ui.Button1->click();
        stillOpen = form->isVisible();
    });
    ASSERT_EQ(services.Boxes.Shown.size(), 1u);
    EXPECT_EQ(services.Boxes.Shown[0].Text, "Unable to open Check Data File \"Quickdat\"!");
    EXPECT_EQ(services.Boxes.Shown[0].Kind, Platform::TMsgDlgType::Error);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(printer.Ops.empty());
}

TEST_F(TForm8ListTest, AFailedPrintJobClosesTheListAndEndsTheRunThroughTheErrorReport)
{
    WriteFive();
    Settings.SkipConfirmations = true;
    printer.EndDocError = "The printer is offline";
    services.Boxes.Answer(Platform::mrOk);
    bool closedByPrint = false;
    bool backAtReport = false;
    services.Boxes.WhileShown = [&](const Platform::TMessageBox&) { backAtReport = main.Visible; };
    RunWithList([&] {
        Select({0, 1});
        form->ui.Button1->click();
        closedByPrint = !form->isVisible();
    });
    EXPECT_TRUE(closedByPrint) << "a second PRINT would print the checks before the failure again";
    ASSERT_EQ(services.Boxes.Shown.size(), 1u);
    EXPECT_TRUE(services.Boxes.Shown[0].IsErrorReport);
    EXPECT_EQ(services.Boxes.Shown[0].Text, "The printer is offline.");
    EXPECT_EQ(printer.Finished, 0);
    EXPECT_EQ(Settings.LastCheckNumber, 1040);
    EXPECT_TRUE(backAtReport);
    EXPECT_FALSE(Platform::FileExists(ExtractPath(Settings)));
}

TEST_F(TForm8ListTest, TheConfirmationOnScreenHasFourLinesAndYesAsItsDefault)
{
    WriteFive();
    services.Boxes.Answer(Platform::mrNo);
    RunWithList([&] {
        Select({2});
        form->ui.Button1->click();
    });
    ASSERT_EQ(services.Boxes.Shown.size(), 1u);
    std::unique_ptr<QMessageBox> box(Platform::TQtMessageBoxes::Build(services.Boxes.Shown[0], nullptr));
    EXPECT_EQ(box->windowTitle(), "Confirm");
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    EXPECT_EQ(box->text(), "Print Check Number: 1043\nPay To: Payee City Water Department\nFor $1,234.56\nDate: April 13, 1997");
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->defaultButton()->text(), "&Yes");
    ASSERT_NE(box->escapeButton(), nullptr);
    EXPECT_EQ(static_cast<QPushButton*>(box->escapeButton())->text(), "&No");
    box->adjustSize();
    SaveScreenshot(box.get(), "TForm8-confirm.png");
    EXPECT_TRUE(printer.Ops.empty());
}

} // namespace
