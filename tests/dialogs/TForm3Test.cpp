// The print criteria dialog: its controls, help, closing and scaling, and what it does with what the user enters.
#include "dialogs/TForm3.h"
#include "dialogs/DialogFixture.h"
#include "support/QtWindowChecks.h"

#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Pellory;
using namespace PelloryTest;

namespace {

// Tests the print criteria dialog in two stages: first its make-up, through the shared TDialogTest
// fixture, then its behaviour, through PrintCriteriaDialog with real clicks and keys. The
// behaviour tests fill the program-wide Settings, open the dialog, act on it from a lambda that
// runs while it is up, and compare Settings, edit texts, focus, warning boxes and the criterion
// line recorded by the main window double. Answers for expected warnings must be queued before the
// action that raises them. When a modal window closes, the fixture activates the top form again,
// and several expectations about texts and focus rest on that.
const TControl Controls[] = {
    {"Label1", "QLabel", nullptr},
    {"RadioButton1", "QRadioButton", "Print All Checks with Today's Date:"},
    {"RadioButton2", "QRadioButton", "Print Checks by Specifying a Range of Date(s): (inclusive)"},
    {"Label2", "QLabel", "From:"},
    {"Label3", "QLabel", "To:"},
    {"Edit1", "QLineEdit", nullptr},
    {"Edit2", "QLineEdit", nullptr},
    {"SpinButton1", "QWidget", nullptr},
    {"SpinButton2", "QWidget", nullptr},
    {"RadioButton3", "QRadioButton", "Print ALL Checks following Last Printed Check Number: "},
    {"Label7", "QLabel", nullptr},
    {"RadioButton5", "QRadioButton", "Print Checks from Start Number up to Last Check Number found."},
    {"Label4", "QLabel", "Start Number"},
    {"Edit3", "QLineEdit", nullptr},
    {"SpinButton3", "QWidget", nullptr},
    {"RadioButton6", "QRadioButton", "Print Checks from Range of Check Numbers. (Inclusive)"},
    {"Label5", "QLabel", "Start"},
    {"Label6", "QLabel", "End"},
    {"Edit4", "QLineEdit", nullptr},
    {"Edit5", "QLineEdit", nullptr},
    {"SpinButton4", "QWidget", nullptr},
    {"SpinButton5", "QWidget", nullptr},
    {"RadioButton4", "QRadioButton", "Select Checks from a list"},
    {"Button5", "QPushButton", "List Options"},
    {"CheckBox1", "QCheckBox", ""},
    {"Label8", "QLabel", "Extract Check Records from Quicken within"},
    {"Edit6", "QLineEdit", nullptr},
    {"Label9", "QLabel", "Days"},
    {"Label10", "QLabel", "from Today's Date"},
    {"Button3", "QPushButton", "OK"},
    {"Button4", "QPushButton", "Cancel"},
    {"Button1", "QPushButton", "Help"},
};

using TForm3Test = TDialogTest<TForm3>;

TEST_F(TForm3Test, HasEveryControlWithItsKindAndCaptionAndTheCaptionsFit)
{
    // The caption table sits above; a row with nullptr names a control without a fixed caption,
    // such as Label1, which shows the date, or Label7, which shows the last check number.
    EXPECT_EQ(form->windowTitle(), "Checks to be Printed Setup");
    ExpectControls(*form, Controls);
    // Overlaps returns names, so comparing with an empty vector makes a failure print the controls
    // concerned.
    EXPECT_EQ(Overlaps(form.get()), std::vector<std::string> {});
}

TEST_F(TForm3Test, DateEditsAreReadOnlyAndSpinButtonsHaveUpAndDownHalves)
{
    EXPECT_TRUE(form->ui.Edit1->isReadOnly());
    EXPECT_TRUE(form->ui.Edit2->isReadOnly());
    // The halves are found by name, the spin button's own object name plus "Up" or "Down".
    // Renaming a half in the dialog breaks this lookup and the ASSERT stops the test before a null
    // pointer is used.
    for (QWidget* spin : {form->ui.SpinButton1, form->ui.SpinButton2, form->ui.SpinButton3, form->ui.SpinButton4,
                          form->ui.SpinButton5}) {
        SCOPED_TRACE(spin->objectName().toStdString());
        auto* up = spin->findChild<QToolButton*>(spin->objectName() + "Up");
        auto* down = spin->findChild<QToolButton*>(spin->objectName() + "Down");
        ASSERT_TRUE(up && down);
        EXPECT_EQ(up->arrowType(), Qt::UpArrow);
        EXPECT_EQ(down->arrowType(), Qt::DownArrow);
        // Disabling the spin button disables both halves, as the refresh does.
        spin->setEnabled(false);
        EXPECT_FALSE(up->isEnabled() || down->isEnabled());
    }
}

TEST_F(TForm3Test, TheSixRadioButtonsFormOneGroup)
{
    // Listed in the order of the criterion codes 1, 2, 4, 8, 16 and 32, which is why RadioButton4
    // comes last.
    QRadioButton* radios[] = {form->ui.RadioButton1, form->ui.RadioButton2, form->ui.RadioButton3,
                              form->ui.RadioButton5, form->ui.RadioButton6, form->ui.RadioButton4};
    for (QRadioButton* chosen : radios) {
        chosen->setChecked(true);
        // Checks all six after each choice, so a button that belonged to another group would show
        // up as a second checked one.
        for (QRadioButton* r : radios) EXPECT_EQ(r->isChecked(), r == chosen) << r->objectName().toStdString();
    }
}

TEST_F(TForm3Test, HelpContextAndHelpButtonOpensItsTopic)
{
    EXPECT_EQ(form->HelpContext, 503);
    // Help is pressed without showing the dialog; the help double records the topic instead of
    // opening a window.
    form->ui.Button1->click();
    EXPECT_EQ(services.Help.Topics, std::vector<std::string> {"Print Criteria"});
}

TEST_F(TForm3Test, FocusStartsOnHelpAndOkAndCancelCloseTheDialog)
{
    // The focus is noted inside the lambda and compared after it, because clicking OK ends the
    // showing.
    QWidget* focused = nullptr;
    EXPECT_EQ(ShowModal([&] {
                  focused = form->focusWidget();
                  form->ui.Button3->click();
              }),
              QDialog::Accepted);
    EXPECT_EQ(focused, form->ui.Button1);
    EXPECT_FALSE(form->isVisible());
    // The same form is shown a second time, so this also proves that OK left it fit to be opened
    // again.
    EXPECT_EQ(ShowModal([&] { form->ui.Button4->click(); }), QDialog::Rejected);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(TForm3Test, ScalesAtTheFirstShowingOnlyWithItsOwnFactor)
{
    // The unscaled client size. With the factor 1.1 applied twice, 1.1 × 1.1 = 1.21, the first
    // showing should give about 576 × 479, and the tolerance of 2 pixels allows for the rounding
    // of the passes.
    const QSize design(476, 396);
    ASSERT_EQ(form->size(), design);
    // Taken before any showing, since the width is altered by the first one and the last check
    // needs the original.
    const int buttonWidth = form->ui.Button1->width();
    services.Screen.width = 1024; // 1.1 for this dialog, applied twice
    ExpectScaledOnlyAtFirstShowing(
        *form, form->Form3Scaled, [&] { ShowModal(); }, QSizeF(design) * 1.21, 2, *form->ui.Button1);
    // The later showing left the button as the first one scaled it.
    EXPECT_NEAR(form->ui.Button1->width(), buttonWidth * 1.21, 1);
}

} // namespace

// ---- What the dialog does with what the user enters ----

namespace {

using Pellory::EncodeDate;
using Pellory::Settings;

// The expected warnings in full. The tests compare whole texts, so a change of wording in the
// dialog has to be made here too.
const std::string kNotInteger12a = "The entry: \"12a\" is not a valid integer.";
const std::string kEndBeforeStart = "The End Check Number must be greater or equal to the Start Check Number";
const std::string kNegative = "The Check Number cannot be negative";

// Holds one dialog per test together with the doubles and settings it works on. Tests change
// Settings first and then call Open, which may be called again to show the same form with newer
// settings.
class PrintCriteriaDialog : public ::testing::Test {
protected:
    PrintCriteriaDialog()
    {
        // Stands for what the platform does when a modal window closes: the form beneath becomes
        // active and refreshes its controls from Settings. Without it a rejected text would stay
        // in its edit after a warning, which one test below uses on purpose.
        services.App.OnModalClosed = [] { Platform::ActivateTop(); };
    }

    // Creates the dialog from the present settings (once) and runs whileShown with it up.
    int Open(const std::function<void()>& whileShown)
    {
        // Creation waits until here so that a test can set up Settings beforehand. Later calls
        // keep the form, so they test a further showing and not a new dialog.
        if (!form) form.reset(Platform::CreateForm<TForm3>());
        return ShowModalWhile(*form, [&] {
            // The window has to be the active one before whileShown runs, because Tab() and the
            // focus checks use QApplication::focusWidget(), which is null while no window of the
            // program has the focus.
            form->activateWindow();
            QApplication::setActiveWindow(form.get());
            whileShown();
        });
    }
    // Expects the warnings, each answered with OK.
    void ExpectWarnings(int count)
    {
        // One answer per box: the count must match the warnings the next steps raise.
        for (int i = 0; i < count; ++i) services.Boxes.Answer(Platform::mrOk);
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // form goes while the settings and services it uses are still there, and the settings are put
    // back before the services go.
    TTestServices services;
    TDialogSettings settings;
    std::unique_ptr<TForm3> form;
};

TEST_F(PrintCriteriaDialog, EachCriterionEnablesExactlyItsOwnParameterControls)
{
    // One criterion: its code, the radio button that must be checked, and the parameter controls
    // that must be enabled, named in the order of the parameters list below.
    struct TCase {
        std::uint8_t Code;
        const char* Radio;
        std::vector<std::string> Enabled;
    };
    // The codes are single bits and don't follow the numbers in the button names: 8 belongs to
    // RadioButton5, 16 to RadioButton6 and 32 to RadioButton4.
    const TCase cases[] = {
        {1, "RadioButton1", {}},
        {2, "RadioButton2", {"Label2", "Edit1", "SpinButton1", "Label3", "Edit2", "SpinButton2"}},
        {4, "RadioButton3", {}},
        {8, "RadioButton5", {"Label4", "Edit3", "SpinButton3"}},
        {16, "RadioButton6", {"Label5", "Edit4", "SpinButton4", "Label6", "Edit5", "SpinButton5"}},
        {32, "RadioButton4", {"Button5"}},
    };
    // The enabled names are gathered in this order, so the rows above must keep it for the vectors
    // to compare equal. Edit6 appears in no row: it depends on the extract check box, which is off
    // in the default settings, and not on the criterion.
    const char* parameters[] = {"Label2", "Edit1", "SpinButton1", "Label3",  "Edit2", "SpinButton2",
                                "Label4", "Edit3", "SpinButton3", "Label5",  "Edit4", "SpinButton4",
                                "Label6", "Edit5", "SpinButton5", "Button5", "Edit6"};
    for (const TCase& c : cases) {
        // Converted to int because a std::uint8_t would be printed as a character.
        SCOPED_TRACE(int(c.Code));
        // From the second round on the form already exists, so each of those rounds also checks
        // that a new showing takes the criterion from Settings and disables what the previous one
        // had enabled.
        Settings.SetPrintCriteria(c.Code);
        Open([&] {
            std::vector<std::string> enabled;
            for (const char* name : parameters)
                if (form->findChild<QWidget*>(name)->isEnabled()) enabled.push_back(name);
            // Comparing the whole list catches controls wrongly left enabled as well as missing
            // ones.
            EXPECT_EQ(enabled, c.Enabled);
            for (auto* radio : form->findChildren<QRadioButton*>())
                EXPECT_EQ(radio->isChecked(), radio->objectName() == c.Radio) << radio->objectName().toStdString();
        });
    }
    // Opening and closing six times with valid values must not raise a warning.
    EXPECT_TRUE(services.Boxes.Shown.empty());
}

TEST_F(PrintCriteriaDialog, RefreshShowsTheValuesAndTheDatesInTheLongPattern)
{
    // Every value differs from its default, so a control that kept its initial text would be
    // noticed. The negative start number shows that the refresh displays values as stored, without
    // checking them.
    Settings.SetPrintCriteria(2);
    Settings.DateFrom = EncodeDate(1997, 3, 3);
    Settings.DateTo = EncodeDate(1997, 3, 5);
    Settings.LastCheckNumber = 4711;
    Settings.StartNumber = -7;
    Settings.RangeStart = 250;
    Settings.RangeEnd = 1000000;
    Settings.ExtractWithinDays = true;
    Settings.ExtractDays = 45;
    Open([&] {
        // The pattern is a program-wide value, which is why it is checked here: the dialog has to
        // set it before it formats its dates.
        EXPECT_EQ(Pellory::DatePattern, "MMMM d, YYYY");
        // Label1 shows today, which the clock double fixes at 13 April 1997, and not one of the
        // two range dates.
        EXPECT_EQ(form->ui.Label1->text(), "April 13, 1997");
        EXPECT_EQ(form->ui.Edit1->text(), "March 3, 1997");
        EXPECT_EQ(form->ui.Edit2->text(), "March 5, 1997");
        EXPECT_EQ(form->ui.Label7->text(), "4711");
        EXPECT_EQ(form->ui.Edit3->text(), "-7");
        EXPECT_EQ(form->ui.Edit4->text(), "250");
        EXPECT_EQ(form->ui.Edit5->text(), "1000000");
        EXPECT_TRUE(form->ui.CheckBox1->isChecked());
        // Edit6 is enabled by ExtractWithinDays although the criterion is 2; the two are
        // independent.
        EXPECT_TRUE(form->ui.Edit6->isEnabled());
        EXPECT_EQ(form->ui.Edit6->text(), "45");
    });
}

TEST_F(PrintCriteriaDialog, ClickingACriterionStoresItAndEnablesItsControls)
{
    // Starts from the default criterion 1, so both clicks are real changes.
    Open([&] {
        Click(form->ui.RadioButton6);
        // Stored at the click itself, while the dialog is still up, and not first at OK.
        EXPECT_EQ(Settings.PrintCriteria(), 16);
        EXPECT_TRUE(form->ui.Edit4->isEnabled() && form->ui.Edit5->isEnabled());
        EXPECT_FALSE(form->ui.RadioButton1->isChecked());
        Click(form->ui.RadioButton4);
        EXPECT_EQ(Settings.PrintCriteria(), 32);
        // Moving on from 16 to 32 has to disable the range edits again.
        EXPECT_FALSE(form->ui.Edit4->isEnabled());
        EXPECT_TRUE(form->ui.Button5->isEnabled());
    });
}

TEST_F(PrintCriteriaDialog, ChoosingACriterionKeepsTheOtherBytesOfTheStoredSlot)
{
    Settings.PrintCriteriaSlot = 0x0110; // code 16, a 1 in the second byte
    Open([&] {
        EXPECT_EQ(Settings.PrintCriteriaSlot, 0x0110u) << "opening changed the slot";
        Click(form->ui.RadioButton4);
    });
    // Only the low byte changes, from 0x10 (16) to 0x20 (32), and the 0x0100 above it stays.
    // Storing plain 32 in the slot would give 0x0020 and lose that byte.
    EXPECT_EQ(Settings.PrintCriteriaSlot, 0x0120u);
}

TEST_F(PrintCriteriaDialog, SpinButtonsStepByOneWithoutLimitsOrMessages)
{
    // Criterion 2 enables the two date spin buttons; the start of January is chosen so that one
    // step back crosses both a month and a year.
    Settings.SetPrintCriteria(2);
    Settings.DateFrom = EncodeDate(1998, 1, 1);
    Settings.DateTo = EncodeDate(1998, 1, 2);
    Open([&] {
        // Noted before the first click, to compare with the focus after the spin buttons were
        // used.
        QWidget* focused = QApplication::focusWidget();
        Click(form->ui.SpinButton1Down);
        EXPECT_EQ(form->ui.Edit1->text(), "December 31, 1997");
        EXPECT_EQ(Settings.DateFrom, EncodeDate(1997, 12, 31));
        // The first date may pass the last one.
        for (int i = 0; i < 4; ++i) Click(form->ui.SpinButton1Up);
        // Four steps up from 31 December 1997 give 4 January 1998, two days after DateTo, and no
        // correction follows.
        EXPECT_EQ(Settings.DateFrom, EncodeDate(1998, 1, 4));
        EXPECT_EQ(form->ui.Edit1->text(), "January 4, 1998");
        Click(form->ui.SpinButton2Down);
        EXPECT_EQ(Settings.DateTo, EncodeDate(1998, 1, 1));
        EXPECT_EQ(form->ui.Edit2->text(), "January 1, 1998");
        // The spin buttons must leave the focus alone: taking it would make the focused edit lose
        // it, which converts the edits and may warn.
        EXPECT_EQ(QApplication::focusWidget(), focused) << "a spin button took the focus";
        // The date edits change only by their buttons.
        QTest::keyClicks(form->ui.Edit1, "5");
        EXPECT_EQ(form->ui.Edit1->text(), "January 4, 1998");

        Click(form->ui.RadioButton6);
        // Both the setting and the text are set to 0, because a step starts from the number in the
        // edit, as the last part of this test shows.
        Settings.RangeStart = 0;
        form->ui.Edit4->setText("0");
        Click(form->ui.SpinButton4Down);
        // Stepping below zero is allowed and gives no warning here, although leaving an edit with
        // a negative number does.
        EXPECT_EQ(Settings.RangeStart, -1);
        EXPECT_EQ(form->ui.Edit4->text(), "-1");
        Click(form->ui.SpinButton5Up);
        // The default end is 102, so one step gives 103.
        EXPECT_EQ(Settings.RangeEnd, 103);
        EXPECT_EQ(form->ui.Edit5->text(), "103");
        Click(form->ui.RadioButton5);
        Click(form->ui.SpinButton3Up);
        Click(form->ui.SpinButton3Up);
        // Two steps from the default 102.
        EXPECT_EQ(Settings.StartNumber, 104);
        EXPECT_EQ(form->ui.Edit3->text(), "104");
        // A number typed but not yet taken over is stepped from.
        TypeInto(form->ui.Edit3, "500");
        Click(form->ui.SpinButton3Down);
        // Counted from the typed 500. Stepping from the stored 104 would have given 103 and thrown
        // the typed number away.
        EXPECT_EQ(Settings.StartNumber, 499);
        EXPECT_EQ(form->ui.Edit3->text(), "499");
    });
    // Neither the reversed dates nor the negative range start caused a box.
    EXPECT_TRUE(services.Boxes.Shown.empty());
}

TEST_F(PrintCriteriaDialog, LeavingANumberEditConvertsItOrWarnsAndTakesTheFocusBack)
{
    Settings.SetPrintCriteria(8);
    Open([&] {
        // Queued before Tab, since the warning is raised and answered inside that key press.
        ExpectWarnings(1);
        TypeInto(form->ui.Edit3, "12a");
        Tab();
        EXPECT_EQ(BoxTexts(services.Boxes), std::vector<std::string> {kNotInteger12a});
        EXPECT_EQ(services.Boxes.Shown[0].Kind, Platform::TMsgDlgType::Warning);
        // A text that is no integer leaves the stored number at its default of 102.
        EXPECT_EQ(Settings.StartNumber, 102);
        // The focus returns to the edit that was left, in spite of the Tab, so that the user can
        // correct it.
        EXPECT_EQ(QApplication::focusWidget(), form->ui.Edit3);
        // The activation after the warning shows again what is kept.
        EXPECT_EQ(form->ui.Edit3->text(), "102");

        TypeInto(form->ui.Edit3, "$1F");
        Tab();
        // A leading $ marks hexadecimal: $1F is 1 × 16 + 15 = 31.
        EXPECT_EQ(Settings.StartNumber, 31);
        // Still the one box from the first part, so the valid entry raised none.
        EXPECT_EQ(services.Boxes.Shown.size(), 1u);
        EXPECT_NE(QApplication::focusWidget(), form->ui.Edit3);
    });
}

TEST_F(PrintCriteriaDialog, AllFourEditsAreConvertedInOrderWhicheverIsLeft)
{
    // Criterion 16 enables Edit4 and Edit5, and the extract setting enables Edit6; Edit3 stays
    // disabled.
    Settings.SetPrintCriteria(16);
    Settings.ExtractWithinDays = true;
    Open([&] {
        // The start number's edit is disabled with this criterion, and still converted.
        form->ui.Edit3->setText("5");
        // Typed, so that Edit4 has the focus when Tab is pressed. The other three texts are set
        // directly, which doesn't move the focus and so starts no conversion early.
        TypeInto(form->ui.Edit4, "300");
        form->ui.Edit5->setText("400");
        form->ui.Edit6->setText("x");
        ExpectWarnings(1);
        // Leaving Edit4 converts Edit3, Edit4, Edit5 and Edit6 in turn: 5, 300 and 400 are stored,
        // then "x" fails and ends the run with one warning.
        Tab();
        // Numbers converted before the failure stay stored; nothing is rolled back.
        EXPECT_EQ(Settings.StartNumber, 5);
        EXPECT_EQ(Settings.RangeStart, 300);
        EXPECT_EQ(Settings.RangeEnd, 400);
        EXPECT_EQ(Settings.ExtractDays, 30) << "the invalid text changed its value";
        // The warning quotes the edit that was left, not the one that failed.
        EXPECT_EQ(BoxTexts(services.Boxes), std::vector<std::string> {"The entry: \"300\" is not a valid integer."});
        // The focus, like the quoted text, goes by the edit that was left, so the user lands in
        // Edit4 although Edit6 holds the bad text.
        EXPECT_EQ(QApplication::focusWidget(), form->ui.Edit4);
    });
}

TEST_F(PrintCriteriaDialog, ConvertingStopsAtTheFirstTextThatIsNoInteger)
{
    // The start number fails; the range and the days after it are not taken, good as they are.
    // Without the activation after the box, which would show the kept values again,
    // their texts stay for a conversion that went on to find.
    services.App.OnModalClosed = nullptr;
    // With criterion 8 the start number's edit can be typed into; it is also the first of the four
    // to be converted.
    Settings.SetPrintCriteria(8);
    Settings.ExtractWithinDays = true;
    Open([&] {
        form->ui.Edit4->setText("200");
        form->ui.Edit5->setText("210");
        form->ui.Edit6->setText("7");
        ExpectWarnings(1);
        // The last character is the letter o, not a zero, so the text is no integer.
        TypeInto(form->ui.Edit3, "1o");
        Tab();
        EXPECT_EQ(BoxTexts(services.Boxes), std::vector<std::string> {"The entry: \"1o\" is not a valid integer."});
        // A valid number goes back in before the dialog is closed, because a bad text left in an
        // edit can warn again at closing and only one answer is queued.
        form->ui.Edit3->setText("102");
    });
    EXPECT_EQ(Settings.StartNumber, 102);
    // Had the conversion gone on after the failure, the range would now be 200 to 210 and the days
    // 7.
    EXPECT_EQ(Settings.RangeStart, 102);
    EXPECT_EQ(Settings.RangeEnd, 102);
    EXPECT_EQ(Settings.ExtractDays, 30);
}

TEST_F(PrintCriteriaDialog, EndBeforeStartAndNegativeNumbersWarnInTheirOrder)
{
    Settings.SetPrintCriteria(16);
    // Start 105 is the value the ends typed below are measured against: 100 and -3 lie before it,
    // 120 after it.
    Settings.RangeStart = 105;
    Settings.RangeEnd = 110;
    Open([&] {
        ExpectWarnings(1);
        TypeInto(form->ui.Edit5, "100");
        Tab();
        EXPECT_EQ(BoxTexts(services.Boxes), std::vector<std::string> {kEndBeforeStart});
        // Unlike a text that is no integer, an end that fails this check has already been stored;
        // the warning only asks for a correction.
        EXPECT_EQ(Settings.RangeEnd, 100);
        EXPECT_EQ(QApplication::focusWidget(), form->ui.Edit5);

        // Cleared so that the next comparison sees the boxes of this step alone.
        services.Boxes.Shown.clear();
        // -3 breaks both rules, being below the start 105 and below zero, so two boxes come, the
        // order check before the sign check.
        ExpectWarnings(2);
        TypeInto(form->ui.Edit5, "-3");
        Tab();
        EXPECT_EQ(BoxTexts(services.Boxes), (std::vector<std::string> {kEndBeforeStart, kNegative}));
        EXPECT_EQ(Settings.RangeEnd, -3);
        EXPECT_EQ(QApplication::focusWidget(), form->ui.Edit5);

        // A negative start number is reported with the focus on the edit that was left.
        services.Boxes.Shown.clear();
        // 120 is not below 105, so no answer is queued and none is needed. It also repairs the
        // range, which would otherwise warn again when Edit3 is left.
        TypeInto(form->ui.Edit5, "120");
        Tab();
        EXPECT_EQ(BoxTexts(services.Boxes), std::vector<std::string> {});
        Click(form->ui.RadioButton5);
        ExpectWarnings(1);
        TypeInto(form->ui.Edit3, "-1");
        Tab();
        // Only the sign warning: the range 105 to 120 is in order.
        EXPECT_EQ(BoxTexts(services.Boxes), std::vector<std::string> {kNegative});
        EXPECT_EQ(QApplication::focusWidget(), form->ui.Edit3);
    });
}

TEST_F(PrintCriteriaDialog, EndBeforeStartWithTheRangeDisabledFocusesTheRangeCriterion)
{
    Settings.SetPrintCriteria(16);
    Open([&] {
        // Reversed by the spin buttons, which give no message, then another criterion.
        Click(form->ui.SpinButton5Down);
        // Both ends start at 102, so one step down makes the end 101 and the range reversed.
        EXPECT_EQ(Settings.RangeEnd, 101);
        // Choosing this criterion disables the range edits, so the warning to come cannot put the
        // focus into them.
        Click(form->ui.RadioButton5);
        ExpectWarnings(1);
        TypeInto(form->ui.Edit3, "200");
        Tab();
        EXPECT_EQ(BoxTexts(services.Boxes), std::vector<std::string> {kEndBeforeStart});
        // The start number is stored although the warning concerns the range, as conversion comes
        // before the check.
        EXPECT_EQ(Settings.StartNumber, 200);
        // The focus goes to the range criterion's button, the control through which the user can
        // enable the range edits and mend them.
        EXPECT_EQ(QApplication::focusWidget(), form->ui.RadioButton6);
        EXPECT_EQ(Settings.PrintCriteria(), 8) << "the focus alone chose the range";
    });
}

TEST_F(PrintCriteriaDialog, ExtractDaysTakesAnyIntegerAndItsLabelTogglesTheCheckBox)
{
    Open([&] {
        // The default setting has the extraction off, so its edit starts disabled.
        EXPECT_FALSE(form->ui.Edit6->isEnabled());
        // CheckBox1 has an empty caption and its text is in Label8, so a click on the label has to
        // act as one on the box.
        Click(form->ui.Label8);
        EXPECT_TRUE(Settings.ExtractWithinDays);
        EXPECT_TRUE(form->ui.CheckBox1->isChecked());
        EXPECT_TRUE(form->ui.Edit6->isEnabled());
        TypeInto(form->ui.Edit6, "-5");
        Tab();
        // A negative number of days is stored without a warning; the sign check covers check
        // numbers only.
        EXPECT_EQ(Settings.ExtractDays, -5);
        // The second click undoes the first, so the label toggles and does not merely switch on.
        Click(form->ui.Label8);
        EXPECT_FALSE(Settings.ExtractWithinDays);
        EXPECT_FALSE(form->ui.CheckBox1->isChecked());
        EXPECT_FALSE(form->ui.Edit6->isEnabled());
        Click(form->ui.CheckBox1);
        EXPECT_TRUE(Settings.ExtractWithinDays);
        EXPECT_TRUE(form->ui.Edit6->isEnabled());
    });
    EXPECT_TRUE(services.Boxes.Shown.empty());
}

TEST_F(PrintCriteriaDialog, CancelRestoresTheValuesOfTheActivationAndTheLineDescribesThem)
{
    EXPECT_EQ(Open([&] {
                  Click(form->ui.RadioButton5);
                  TypeInto(form->ui.Edit3, "150");
                  Tab();
                  // Confirms that the change reached Settings before Cancel; otherwise the
                  // restored 102 below would prove nothing.
                  EXPECT_EQ(Settings.StartNumber, 150);
                  Click(form->ui.RadioButton6);
                  Click(form->ui.SpinButton1Up); // disabled: nothing
                  Click(form->ui.Label8);
                  Click(form->ui.Button4);
              }),
              QDialog::Rejected);
    EXPECT_EQ(Settings.PrintCriteria(), 1);
    EXPECT_EQ(Settings.StartNumber, 102);
    EXPECT_FALSE(Settings.ExtractWithinDays);
    // Exactly one line is written, and it describes criterion 1 after the restoring, not criterion
    // 6's range that was chosen when Cancel was clicked.
    EXPECT_EQ(settings.Main.CriterionLines,
              std::vector<std::string> {"Print ALL Checks with Todays Date: April 13, 1997"});
    // The days of the export, and the dates, come back too.
    Open([&] {
        Click(form->ui.CheckBox1);
        TypeInto(form->ui.Edit6, "45");
        Tab();
        // As above, the change has to be stored first so that its return to 30 means something.
        EXPECT_EQ(Settings.ExtractDays, 45);
        Click(form->ui.RadioButton2);
        // The two steps make the first date 14 April and the last 12 April. Cancel has to bring
        // both back to the 13th, and the reversed order doesn't stop it.
        Click(form->ui.SpinButton1Up);
        Click(form->ui.SpinButton2Down);
        Click(form->ui.Button4);
    });
    EXPECT_EQ(Settings.ExtractDays, 30);
    EXPECT_FALSE(Settings.ExtractWithinDays);
    EXPECT_EQ(Settings.DateFrom, EncodeDate(1997, 4, 13));
    EXPECT_EQ(Settings.DateTo, EncodeDate(1997, 4, 13));
    // Escape is Cancel too.
    Open([&] {
        Click(form->ui.RadioButton3);
        // Sent to whichever control has the focus, as a real key would be, and passed up from
        // there to the dialog.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(form->isVisible());
    });
    EXPECT_EQ(Settings.PrintCriteria(), 1);
}

TEST_F(PrintCriteriaDialog, ClosingWritesTheCriterionLineByTheCriterion)
{
    // Each criterion gets values of its own, so a line built from the wrong fields would be
    // recognised: 120 for the start number, 250 and 260 for the range. The last check number stays
    // at its default, 101.
    Settings.DateFrom = EncodeDate(1997, 3, 3);
    Settings.DateTo = EncodeDate(1997, 3, 5);
    Settings.StartNumber = 120;
    Settings.RangeStart = 250;
    Settings.RangeEnd = 260;
    struct TCase {
        std::uint8_t Code;
        const char* Line;
    };
    // The line for criterion 2 uses a short date form, Mar 3, 97, and not the long one shown in
    // the dialog.
    const TCase cases[] = {
        {1, "Print ALL Checks with Todays Date: April 13, 1997"},
        {2, "Print Checks with Dates between: Mar 3, 97 and Mar 5, 97"},
        {4, "Print ALL Checks after 101, Last Check Printed"},
        {8, "Print All Checks from Number 120 to last check found"},
        {16, "Print All Checks between Numbers: 250 and 260"},
        {32, "Select Checks to Print from list"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.Code));
        Settings.SetPrintCriteria(c.Code);
        // Emptied in each round, as the recorder would otherwise keep the lines of earlier rounds.
        settings.Main.CriterionLines.clear();
        EXPECT_EQ(Open([&] { Click(form->ui.Button3); }), QDialog::Accepted);
        EXPECT_EQ(settings.Main.CriterionLines, std::vector<std::string> {c.Line});
        // Closing with criterion 2 formats dates in the short form, so this makes sure the
        // program-wide pattern is the long one again afterwards.
        EXPECT_EQ(Pellory::DatePattern, "MMMM d, YYYY");
    }
    // The window's close box keeps the changes as OK does.
    settings.Main.CriterionLines.clear();
    Open([&] {
        Click(form->ui.RadioButton3);
        form->close();
    });
    // Code 4 is kept, where Cancel would have gone back to the 32 with which the dialog was
    // opened.
    EXPECT_EQ(Settings.PrintCriteria(), 4);
    EXPECT_EQ(settings.Main.CriterionLines,
              std::vector<std::string> {"Print ALL Checks after 101, Last Check Printed"});
    // A code that names no criterion leaves the line as it is.
    Settings.SetPrintCriteria(0);
    settings.Main.CriterionLines.clear();
    Open([&] {
        for (auto* radio : form->findChildren<QRadioButton*>()) EXPECT_FALSE(radio->isChecked());
        Click(form->ui.Button3);
    });
    EXPECT_EQ(settings.Main.CriterionLines, std::vector<std::string> {});
}

TEST_F(PrintCriteriaDialog, ClickThatLeavesABadNumberIsDroppedAfterItsWarning)
{
    Settings.SetPrintCriteria(8);
    Open([&] {
        ExpectWarnings(1);
        TypeInto(form->ui.Edit3, "12a");
        // The mouse press moves the focus out of Edit3, which raises the warning in the middle of
        // the click. The rest of that click must not reach OK, or the dialog would close on a
        // number that was refused.
        Click(form->ui.Button3);
        // A single box: the dropped click did not start a second conversion with a warning of its
        // own.
        EXPECT_EQ(BoxTexts(services.Boxes), std::vector<std::string> {kNotInteger12a});
        EXPECT_TRUE(form->isVisible()) << "OK closed the dialog after the warning";
        EXPECT_EQ(QApplication::focusWidget(), form->ui.Edit3);
        // Once the number is right, OK closes.
        TypeInto(form->ui.Edit3, "130");
        // Here leaving the edit succeeds, so the same click both stores 130 and closes.
        Click(form->ui.Button3);
        EXPECT_FALSE(form->isVisible());
    });
    EXPECT_EQ(Settings.StartNumber, 130);
}

TEST_F(PrintCriteriaDialog, ClosingWithANumberNotYetTakenOverTakesItOver)
{
    Settings.SetPrintCriteria(16);
    Open([&] {
        // The end goes first. Both ends are 102 at the start, so typing 250 as the start and then
        // leaving Edit4 would warn about 102 < 250.
        TypeInto(form->ui.Edit5, "260");
        // Clicking into Edit4 leaves Edit5 and takes over 260; the 250 is still only text.
        TypeInto(form->ui.Edit4, "250");
        // Return in the edit presses OK without leaving the edit.
        QTest::keyClick(form->ui.Edit4, Qt::Key_Return);
        EXPECT_FALSE(form->isVisible());
    });
    // Closing converted the text itself, and did so before writing the line, which already shows
    // 250.
    EXPECT_EQ(Settings.RangeStart, 250);
    EXPECT_EQ(settings.Main.CriterionLines, std::vector<std::string> {"Print All Checks between Numbers: 250 and 260"});
    // A bad one keeps the dialog open with its warning; so does the close box.
    Open([&] {
        ExpectWarnings(1);
        TypeInto(form->ui.Edit5, "2x");
        // The close is refused, so the program gets no chance to go on with a number the user
        // believes to be entered.
        form->close();
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(BoxTexts(services.Boxes), std::vector<std::string> {"The entry: \"2x\" is not a valid integer."});
        // No further answer is needed: the activation after the warning put 260 back into Edit5,
        // so OK finds valid numbers.
        Click(form->ui.Button3);
        EXPECT_FALSE(form->isVisible());
    });
    EXPECT_EQ(Settings.RangeEnd, 260);
}

TEST_F(PrintCriteriaDialog, ListOptionsOpensTheCheckListDialogAndItsClosingActivatesAgain)
{
    Settings.SetPrintCriteria(32);
    Platform::TForm listDialog; // any modal dialog of the program stands in
    int opened = 0;
    Open([&] {
        // Set inside the lambda because the form exists only once Open has created it. It replaces
        // the step that opens the real list dialog.
        form->OpenListOptions = [&] {
            ++opened;
            ShowModalWhile(listDialog, [&] { listDialog.reject(); });
        };
        // Read after the dialog is up, so that the activations of its own opening are not counted.
        const int activations = form->Activations;
        Click(form->ui.Button5);
        EXPECT_EQ(opened, 1);
        // One more activation, caused by the closing of the inner dialog through OnModalClosed. It
        // lets the criteria dialog show settings that the list dialog may have changed.
        EXPECT_EQ(form->Activations, activations + 1);
        EXPECT_TRUE(form->isVisible());
    });
}

} // namespace
