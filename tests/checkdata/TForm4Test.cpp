// The check list criteria dialog as a window: its controls, tab order, help,
// closing and scaling.
#include "checkdata/TForm4.h"
#include "core/Settings.h"
#include "support/QtWindowChecks.h"

#include <QTest>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Pellory;
using namespace PelloryTest;

namespace {

const TControl Controls[] = {
    {"Label2", "QLabel", "Note:"},
    {"Label1", "QLabel",
     "For displaying the list of checks, please select the criteria for the list to be displayed.  Once the list "
     "is displayed, the user can then select which checks to print from the list."},
    {"CheckBox1", "QCheckBox", "Include Checks up to "},
    {"Edit1", "QLineEdit", nullptr},
    {"Label3", "QLabel", "day(s) prior to today's date."},
    {"CheckBox2", "QCheckBox", "Include the previous "},
    {"Edit2", "QLineEdit", nullptr},
    {"Label4", "QLabel", "check number(s) prior to the last printed Check:"},
    {"Label5", "QLabel", nullptr},
    {"Label6", "QLabel", "Note: Both boxes checked will result in a AND of the criteria."},
    {"Button1", "QPushButton", "OK"},
    {"Button2", "QPushButton", "Cancel"},
    {"Button3", "QPushButton", "Help"},
};

using TForm4Test = TDialogTest<TForm4>;

TEST_F(TForm4Test, HasEveryControlWithItsKindAndCaptionAndTheCaptionsFit)
{
    EXPECT_EQ(form->windowTitle(), "Check List Criteria");
    EXPECT_EQ(form->size(), QSize(500, 216));
    ExpectControls(*form, Controls);
    EXPECT_EQ(Overlaps(form.get()), std::vector<std::string>{});
}

TEST_F(TForm4Test, LastCheckNumberIsBlueAndLarger)
{
    EXPECT_EQ(form->ui.Label5->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_GT(form->ui.Label5->font().pointSize(), form->font().pointSize());
}

TEST_F(TForm4Test, TabOrderRunsFromTheButtonsToTheOptionRows)
{
    ExpectTabOrder({form->ui.Button1, form->ui.Button2, form->ui.Button3, form->ui.CheckBox1, form->ui.Edit1,
                    form->ui.CheckBox2, form->ui.Edit2, form->ui.Button1});
}

TEST_F(TForm4Test, HelpButtonOpensItsTopic)
{
    EXPECT_EQ(form->HelpContext, 0);
    form->ui.Button3->click();
    EXPECT_EQ(services.Help.Topics, std::vector<std::string>{"Check List Criteria"});
}

TEST_F(TForm4Test, FocusStartsOnOkAndOkAndCancelCloseTheDialog)
{
    QWidget* focused = nullptr;
    EXPECT_EQ(ShowModal([&] {
                  focused = form->focusWidget();
                  form->ui.Button1->click();
              }),
              QDialog::Accepted);
    EXPECT_EQ(focused, form->ui.Button1);
    EXPECT_EQ(ShowModal([&] { form->ui.Button2->click(); }), QDialog::Rejected);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(TForm4Test, EachOpeningIsCentredOnTheScreen)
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

TEST_F(TForm4Test, ScalesAtTheFirstShowingOnlyWithItsOwnFactor)
{
    const QSize design = form->size();
    services.Screen.width = 1280; // 1.3 for this dialog, applied twice
    ExpectScaledOnlyAtFirstShowing(*form, form->Form4Scaled, [&] { ShowModal(); }, QSizeF(design) * 1.69, 2,
                                   *form->ui.Edit1);
}

// The list options on the real dialog: each activation shows the stored values
// and takes the copies that Cancel puts back; leaving an edit stores it or warns.
class TForm4OptionsTest : public TForm4Test {
protected:
    void SetUp() override
    {
        saved = Settings;
        Settings.ListByDays = true;
        Settings.ListByNumbers = true;
        Settings.ListDaysPrior = 10;
        Settings.ListNumbersPrior = 15;
        Settings.LastCheckNumber = 120;
        // A closed box activates the dialog again, as in the program.
        services.App.OnModalClosed = [] { Platform::ActivateTop(); };
    }
    void TearDown() override { Settings = saved; }

    // Runs steps inside the dialog's message loop with the dialog active.
    int WhileOpen(const std::function<void()>& steps)
    {
        return ShowModal([&] {
            form->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
            steps();
        });
    }
    // Types into an edit as the user does: focus in, select all, type.
    void Type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus(Qt::TabFocusReason);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Leaves the focused edit for another control; the warnings come once the focus has moved.
    void Leave(QWidget* next)
    {
        next->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }
    std::vector<std::string> Warnings() const
    {
        std::vector<std::string> texts;
        for (const auto& box : services.Boxes.Shown) {
            EXPECT_EQ(box.Kind, Platform::TMsgDlgType::Warning);
            EXPECT_EQ(box.Buttons, Platform::mbOK);
            texts.push_back(box.Text);
        }
        return texts;
    }

    TSettings saved;
};

TEST_F(TForm4OptionsTest, OpensWithTheStoredValues)
{
    QString days, numbers, last;
    bool byDays = false, byNumbers = false;
    WhileOpen([&] {
        days = form->ui.Edit1->text();
        numbers = form->ui.Edit2->text();
        last = form->ui.Label5->text();
        byDays = form->ui.CheckBox1->isChecked();
        byNumbers = form->ui.CheckBox2->isChecked();
        SaveScreenshot(form.get(), "TForm4-options.png");
    });
    EXPECT_EQ(days, "10");
    EXPECT_EQ(numbers, "15");
    EXPECT_EQ(last, "120");
    EXPECT_TRUE(byDays);
    EXPECT_TRUE(byNumbers);
}

TEST_F(TForm4OptionsTest, CancelPutsBackWhatLeavingAnEditStored)
{
    std::int32_t storedOnLeaving = 0;
    WhileOpen([&] {
        Type(form->ui.Edit1, "30");
        Leave(form->ui.CheckBox2);
        storedOnLeaving = Settings.ListDaysPrior;
        form->ui.CheckBox1->click();
        form->ui.Button2->click();
    });
    EXPECT_EQ(storedOnLeaving, 30);
    EXPECT_EQ(Settings.ListDaysPrior, 10);
    EXPECT_TRUE(Settings.ListByDays);
    EXPECT_TRUE(form->ui.CheckBox1->isChecked());
    EXPECT_TRUE(services.Boxes.Shown.empty());
}

TEST_F(TForm4OptionsTest, AnEntryThatIsNoIntegerIsQuotedAndTheEditTakesTheFocusBack)
{
    services.Boxes.Answer(Platform::mrOk);
    QString shown;
    QWidget* focused = nullptr;
    WhileOpen([&] {
        Type(form->ui.Edit1, "abc");
        Leave(form->ui.CheckBox2);
        shown = form->ui.Edit1->text();
        focused = QApplication::focusWidget();
    });
    EXPECT_EQ(Warnings(), std::vector<std::string>{"The entry: \"abc\" is not a valid integer."});
    EXPECT_EQ(Settings.ListDaysPrior, 10);
    EXPECT_EQ(Settings.ListNumbersPrior, 15);
    EXPECT_EQ(shown, "10");
    EXPECT_EQ(focused, form->ui.Edit1);
}

TEST_F(TForm4OptionsTest, TheWarningQuotesTheEditLeftWhenTheOtherOneIsBad)
{
    // Edit2 holds a bad text; leaving Edit1 with a good one converts Edit1, then fails on Edit2.
    services.Boxes.Answer(Platform::mrOk);
    WhileOpen([&] {
        form->ui.Edit2->setText("1x");
        Type(form->ui.Edit1, "12");
        Leave(form->ui.Button1);
    });
    EXPECT_EQ(Warnings(), std::vector<std::string>{"The entry: \"12\" is not a valid integer."});
    EXPECT_EQ(Settings.ListDaysPrior, 12);
    EXPECT_EQ(Settings.ListNumbersPrior, 15);
}

TEST_F(TForm4OptionsTest, ANegativeNumberStaysStoredAndCancelAfterTheWarningKeepsIt)
{
    services.Boxes.Answer(Platform::mrOk);
    QWidget* focused = nullptr;
    std::int32_t afterWarning = 0;
    WhileOpen([&] {
        Type(form->ui.Edit2, "-5");
        Leave(form->ui.Button1);
        focused = QApplication::focusWidget();
        afterWarning = Settings.ListNumbersPrior;
        form->ui.Button2->click();
    });
    EXPECT_EQ(Warnings(), std::vector<std::string>{"This number cannot be negative"});
    EXPECT_EQ(afterWarning, -5);
    EXPECT_EQ(focused, form->ui.Edit2);
    // The warning's closing activated the dialog again, which took -5 as the value to restore.
    EXPECT_EQ(Settings.ListNumbersPrior, -5);
}

TEST_F(TForm4OptionsTest, AtAnEntryThatIsNoIntegerTheOtherEditIsNotStoredButTheNegativeCheckStillRuns)
{
    // The number of checks back was left negative; the days now hold a bad entry.
    Settings.ListNumbersPrior = -5;
    services.Boxes.Answer(Platform::mrOk);
    services.Boxes.Answer(Platform::mrOk);
    WhileOpen([&] {
        form->ui.Edit2->setText("40");
        Type(form->ui.Edit1, "abc");
        Leave(form->ui.CheckBox2);
    });
    EXPECT_EQ(Warnings(), (std::vector<std::string>{"The entry: \"abc\" is not a valid integer.",
                                                    "This number cannot be negative"}));
    EXPECT_EQ(Settings.ListDaysPrior, 10);
    EXPECT_EQ(Settings.ListNumbersPrior, -5) << "the second edit was stored after the first failed";
}

TEST_F(TForm4OptionsTest, OkReturnOrTheCloseBoxFromABadEntryWarnAsTabDoesAndTheDialogStaysOpen)
{
    for (const char* how : {"return", "click", "close"}) {
        SCOPED_TRACE(how);
        services.Boxes.Shown.clear();
        services.Boxes.Answer(Platform::mrOk);
        bool openAfterWarning = false;
        QWidget* focused = nullptr;
        const int result = WhileOpen([&] {
            Type(form->ui.Edit2, "7y");
            if (how == std::string("click")) QTest::mouseClick(form->ui.Button1, Qt::LeftButton);
            if (how == std::string("return")) QTest::keyClick(form->ui.Edit2, Qt::Key_Return);
            if (how == std::string("close")) form->close();
            openAfterWarning = form->isVisible();
            focused = QApplication::focusWidget();
            // Once the entry is right, OK closes.
            Type(form->ui.Edit2, "20");
            QTest::mouseClick(form->ui.Button1, Qt::LeftButton);
        });
        EXPECT_EQ(Warnings(), std::vector<std::string>{"The entry: \"7y\" is not a valid integer."});
        EXPECT_TRUE(openAfterWarning) << "the dialog closed with the bad entry";
        EXPECT_EQ(focused, form->ui.Edit2);
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(Settings.ListNumbersPrior, 20);
        Settings.ListNumbersPrior = 15;
    }
}

TEST_F(TForm4OptionsTest, AFocusMoveWhileAWarningIsUpStartsNoSecondCheck)
{
    // Some platforms move the focus once more while the box comes up, and the
    // box's closing need not activate the dialog (which would show the stored values).
    services.App.OnModalClosed = nullptr;
    int boxes = 0;
    services.Boxes.WhileShown = [&](const Platform::TMessageBox&) {
        if (++boxes < 50) form->ui.Edit1->setFocus(Qt::TabFocusReason);
    };
    services.Boxes.Answer(Platform::mrOk);
    WhileOpen([&] {
        Type(form->ui.Edit2, "x");
        Leave(form->ui.Button3);
        services.Boxes.WhileShown = nullptr;
        form->ui.Edit2->setText("15");
    });
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(Warnings(), std::vector<std::string>{"The entry: \"x\" is not a valid integer."});
}

TEST_F(TForm4OptionsTest, UntickedBoxesStayUntickedAfterOk)
{
    EXPECT_EQ(WhileOpen([&] {
                  form->ui.CheckBox1->click();
                  form->ui.CheckBox2->click();
                  form->ui.Button1->click();
              }),
              QDialog::Accepted);
    EXPECT_FALSE(Settings.ListByDays);
    EXPECT_FALSE(Settings.ListByNumbers);
}

} // namespace
