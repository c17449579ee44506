// The preferences dialog: its controls, help, closing and scaling, and what it stores.
#include "dialogs/DialogFixture.h"
#include "dialogs/TForm9.h"
#include "support/QtWindowChecks.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSpinBox>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace Pellory;
using namespace PelloryTest;

namespace {

// Tests the preferences dialog: its layout, keys, scaling and help through the shared TDialogTest
// fixture, then what it stores through PreferencesDialog. Unlike the print criteria dialog's
// number edits, the edits here write to the program-wide Settings at each change, so several tests
// log the stored value from a textChanged handler and compare the whole sequence. Create builds a
// new form from the present settings, while Open keeps one form over several showings. Press hands
// key events straight to a widget, for tests that run with no window up.
void Press(QWidget* w, int key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

const TControl Controls[] = {
    {"CheckBox1", "QCheckBox", ""},
    {"Label1", "QLabel", "Disable individual Print Check Confirmations prior to printing checks"},
    {"CheckBox2", "QCheckBox", ""},
    {"Label2", "QLabel", "Bypass Main Menu on startup and directly print checks based on Print Criteria"},
    {"Label3", "QLabel", "Quicken Checking Account Name"},
    {"Edit1", "QLineEdit", nullptr},
    {"Label4", "QLabel", "Account Name Index"},
    {"SpinEdit1", "QSpinBox", nullptr},
    {"Label5", "QLabel", "Last Check Number"},
    {"Edit2", "QLineEdit", nullptr},
    {"RadioGroup1", "QGroupBox", "Select Quicken Version"},
    {"RadioGroup1_0", "QRadioButton", "Version 6.x"},
    {"RadioGroup1_1", "QRadioButton", "Version 5.x"},
    {"RadioGroup1_2", "QRadioButton", "Version 4.x (or below)"},
    {"Label6", "QLabel", "Please select the paper guide orientation for your printer"},
    {"Image1", "QLabel", nullptr},
    {"Image2", "QLabel", nullptr},
    {"RadioButton1", "QRadioButton", "Bottom Slide"},
    {"RadioButton2", "QRadioButton", "Top Slide"},
    {"BitBtn1", "QPushButton", "OK"},
    {"Button1", "QPushButton", "Help"},
};

using TForm9Test = TDialogTest<TForm9>;

TEST_F(TForm9Test, HasEveryControlWithItsKindAndCaptionTheCaptionsFitAndNothingOverlaps)
{
    EXPECT_EQ(form->windowTitle(), "Preferences");
    EXPECT_EQ(form->HelpContext, 504);
    ExpectControls(*form, Controls);
    EXPECT_EQ(Overlaps(form.get()), std::vector<std::string> {});
    // The check mark is an icon, which the caption table above cannot cover.
    EXPECT_FALSE(form->ui.BitBtn1->icon().isNull()) << "the OK button's check mark is missing";
    // The paper-guide pictures keep the proportions of their 250 × 422 bitmaps;
    // they are decoded while the splash stands or when the window is first shown.
    EXPECT_FALSE(form->PicturesLoaded());
    // Loads the pictures without showing the window, which the state checks on either side depend
    // on.
    Platform::LoadPendingPictures(Platform::SteadySeconds() + 1);
    EXPECT_TRUE(form->PicturesLoaded());
    for (QLabel* image : {form->ui.Image1, form->ui.Image2}) {
        SCOPED_TRACE(image->objectName().toStdString());
        ASSERT_FALSE(image->pixmap().isNull());
        EXPECT_EQ(image->pixmap().size(), QSize(250, 422));
        // 250 / 422 is about 0.592, so a label 100 pixels wide has to be about 169 high. The
        // tolerance allows for whole pixels.
        EXPECT_NEAR(double(image->width()) / image->height(), 250.0 / 422.0, 0.01);
    }
    // Each paper-guide button stands under its picture.
    EXPECT_GE(form->ui.RadioButton1->y(), form->ui.Image1->geometry().bottom());
    // QRect::bottom() is the last row inside the picture, top + height − 1.
    EXPECT_GE(form->ui.RadioButton2->y(), form->ui.Image2->geometry().bottom());
}

TEST_F(TForm9Test, AccountIndexRunsFromOneToTenAndCannotBeTyped)
{
    QSpinBox* spin = form->ui.SpinEdit1;
    EXPECT_EQ(spin->minimum(), 1);
    EXPECT_EQ(spin->maximum(), 10);
    // A value inside the range, so that both a typed digit and a step would change it visibly.
    spin->setValue(3);
    spin->setFocus();
    // The digit must be ignored and leave 3; the arrow key below proves that the control does
    // receive keys.
    Press(spin, Qt::Key_7, "7");
    EXPECT_EQ(spin->value(), 3);
    Press(spin, Qt::Key_Up);
    EXPECT_EQ(spin->value(), 4);
}

TEST_F(TForm9Test, OkClosesTheDialogAndHelpOpensThePreferencesTopic)
{
    // Pressed before the dialog is shown; the topic is recorded by the help double.
    form->ui.Button1->click();
    EXPECT_EQ(services.Help.Topics, std::vector<std::string> {"Preferences"});
    // The result is the program's mrOk, where the print criteria dialog's test compares with
    // QDialog::Accepted.
    EXPECT_EQ(ShowModal([&] {
                  EXPECT_TRUE(form->isVisible());
                  EXPECT_EQ(form->focusWidget(), form->ui.BitBtn1) << "OK is not focused first";
                  form->ui.BitBtn1->click();
              }),
              Platform::mrOk);
    EXPECT_FALSE(form->isVisible());
}

// Client sizes after ScaleForm, by its two passes: round-half-even of the
// size × s, then × (s × 1000) / 1000 rounded half away from zero.
TEST_F(TForm9Test, FirstShowingScalesWithThePreferencesFactorsAndLaterShowingsDoNot)
{
    // Read from the fixture's own form, which this test never shows and which therefore keeps its
    // design size.
    const QSize design = form->size();
    struct TCase {
        int ScreenWidth;
        double S;
    };
    // 1280 gives 1.35 here while the main window uses 1.3; 1024 gives 1.2, where
    // the check size setup dialog uses 1.25.
    const TCase cases[] = {{800, 1.1}, {1024, 1.2}, {1280, 1.35}, {640, 1.0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.ScreenWidth);
        // Set before the form is created and shown, as the factor is chosen by the screen width.
        services.Screen.width = c.ScreenWidth;
        // A form scales only once, so each screen width needs a new one. The factor counts twice:
        // 1280 gives 1.35 × 1.35 = 1.8225 times the design size, and 800 gives 1.21.
        std::unique_ptr<TForm9> fresh {Platform::CreateForm<TForm9>()};
        // Unscaled, the design size must stay exactly.
        ExpectScaledOnlyAtFirstShowing(
            *fresh, fresh->Form9Scaled, [&] { fresh->FormShow(); }, QSizeF(design) * c.S * c.S, c.S == 1.0 ? 0.0 : 1.0,
            *fresh->ui.Image1);
    }
}

// ---- What the dialog stores ----

using Pellory::Settings;

// Owns the doubles, the settings and one dialog for each test that looks at stored values. A test
// either calls Create, to look at a newly built form, or Open, to work with it on screen.
class PreferencesDialog : public ::testing::Test {
protected:
    PreferencesDialog()
    {
        // Activates the form beneath when a box closes, as the program does. The dialog shows the
        // last check number again on activation.
        services.App.OnModalClosed = [] { Platform::ActivateTop(); };
    }

    // Replaces an earlier form. The new one is built before the old one is destroyed, because
    // reset receives it ready made.
    TForm9& Create()
    {
        form.reset(Platform::CreateForm<TForm9>());
        return *form;
    }
    int Open(const std::function<void()>& whileShown)
    {
        // Keeps an existing form, so a second Open in a test is a later showing of the same
        // dialog.
        if (!form) Create();
        return ShowModalWhile(*form, [&] {
            form->activateWindow();
            QApplication::setActiveWindow(form.get());
            whileShown();
        });
    }
    // Builds the expected warning for an entry: for 12a it is: The entry: "12a" is not a correct
    // check number.
    std::string NotACheckNumber(const std::string& text)
    {
        return "The entry: \"" + text + "\" is not a correct check number.";
    }

    // Destroyed from the last to the first, so the form goes before the settings and services it
    // relies on.
    TTestServices services;
    TDialogSettings settings;
    std::unique_ptr<TForm9> form;
};

TEST_F(PreferencesDialog, CreationShowsTheSettingsAndKeepsWhatItShows)
{
    // The three stored numbers, then what the controls must show for them: the spin value and the
    // names of the two checked radio buttons.
    struct TCase {
        std::int32_t AccountIndex, QuickenVersion, PaperGuide;
        int Spin;
        const char* Version;
        const char* Guide;
    };
    // Values outside a control's range become what the control can show.
    const TCase cases[] = {
        {3, 1, 0, 3, "RadioGroup1_1", "RadioButton1"},
        {0, 2, 1, 1, "RadioGroup1_2", "RadioButton2"},
        {12, 0, 7, 10, "RadioGroup1_0", "RadioButton2"},
        {-4, 9, -1, 1, "RadioGroup1_2", "RadioButton2"},
    };
    // A new form for each row, since it is creation that reads the settings. Row three stores
    // index 12 and guide 7 and must come back as 10 and 1; row four turns index -4 into 1 and
    // version 9 into 2.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.AccountIndex);
        // The two flags are opposites in each row, so check boxes bound to the wrong setting would
        // be noticed.
        Settings.SkipConfirmations = c.AccountIndex == 3;
        Settings.BypassMainMenu = c.AccountIndex != 3;
        // Stored as a single byte, E8, while the edit shows the Unicode character U+00E8. Showing
        // it must not alter the stored byte.
        Settings.AccountName = "Ch\xE8que";
        Settings.AccountIndex = c.AccountIndex;
        Settings.LastCheckNumber = 4711;
        Settings.QuickenVersion = c.QuickenVersion;
        Settings.PaperGuide = c.PaperGuide;
        TForm9& f = Create();
        EXPECT_EQ(f.ui.CheckBox1->isChecked(), c.AccountIndex == 3);
        EXPECT_EQ(f.ui.CheckBox2->isChecked(), c.AccountIndex != 3);
        EXPECT_EQ(f.ui.Edit1->text(), QString::fromUtf8("Ch\u00E8que"));
        EXPECT_EQ(Settings.AccountName, "Ch\xE8que");
        EXPECT_EQ(f.ui.SpinEdit1->value(), c.Spin);
        // Creation writes the limited value back, so the setting and the control agree even if the
        // user touches nothing.
        EXPECT_EQ(Settings.AccountIndex, c.Spin);
        EXPECT_EQ(f.ui.Edit2->text(), "4711");
        EXPECT_TRUE(f.findChild<QRadioButton*>(c.Version)->isChecked());
        // The last character of the button's name is the version number it stands for:
        // RadioGroup1_2 gives 2.
        EXPECT_EQ(Settings.QuickenVersion, QString(c.Version).back().digitValue());
        EXPECT_TRUE(f.findChild<QRadioButton*>(c.Guide)->isChecked());
        // Guide 0 is the only value that selects RadioButton1; 7 and -1 both end as 1.
        EXPECT_EQ(Settings.PaperGuide, c.Guide == std::string("RadioButton1") ? 0 : 1);
    }
    EXPECT_TRUE(services.Boxes.Shown.empty());
}

TEST_F(PreferencesDialog, TypingOverTheLastCheckNumberStoresAtEveryKey)
{
    std::vector<std::int32_t> stored;
    Open([&] {
        // Connected after the dialog was built, and Qt calls handlers in the order of their
        // connection, so each entry is the number the dialog has already stored for that change.
        QObject::connect(form->ui.Edit2, &QLineEdit::textChanged, form.get(),
                         [&] { stored.push_back(Settings.LastCheckNumber); });
        EXPECT_EQ(form->ui.Edit2->text(), "101");
        // The first key replaces the selected 101 in a single change, which is why the log starts
        // with 2 and has no step for an empty text.
        TypeInto(form->ui.Edit2, "205");
        // Pasted over the selection: hexadecimal and signs are numbers too, and
        // zero and negative numbers are kept.
        for (const char* pasted : {"$65", "-0", "+42", " -17"}) {
            form->ui.Edit2->selectAll();
            form->ui.Edit2->insert(QString::fromLatin1(pasted));
        }
    });
    // Typing gives 2, 20 and 205; then each paste gives one entry: $65 is 6 × 16 + 5 = 101, -0 is
    // 0, +42 is 42, and the leading blank before -17 is accepted.
    EXPECT_EQ(stored, (std::vector<std::int32_t> {2, 20, 205, 101, 0, 42, -17}));
    EXPECT_EQ(Settings.LastCheckNumber, -17);
    EXPECT_TRUE(services.Boxes.Shown.empty());
}

TEST_F(PreferencesDialog, EmptyingTheNumberToTypeANewOneNeitherWarnsNorRefillsIt)
{
    // Backspacing 101 away and typing 1005 stores 1005, not 11005.
    std::vector<std::int32_t> stored;
    Open([&] {
        QObject::connect(form->ui.Edit2, &QLineEdit::textChanged, form.get(),
                         [&] { stored.push_back(Settings.LastCheckNumber); });
        Click(form->ui.Edit2);
        // Moves the cursor behind the last digit without selecting, as the click may have put it
        // between two digits and Backspace would then miss some.
        form->ui.Edit2->end(false);
        for (int i = 0; i < 3; ++i) QTest::keyClick(form->ui.Edit2, Qt::Key_Backspace);
        EXPECT_EQ(form->ui.Edit2->text(), "");
        QTest::keyClicks(form->ui.Edit2, "1005");
        EXPECT_EQ(form->ui.Edit2->text(), "1005");
        // A lone sign (or "$") on the way to a number is no reason to warn either.
        for (const char* typed : {"-7", "+8", "$A", " 9"}) {
            form->ui.Edit2->selectAll();
            QTest::keyClick(form->ui.Edit2, Qt::Key_Delete);
            QTest::keyClicks(form->ui.Edit2, QString::fromLatin1(typed));
        }
    });
    // An incomplete text repeats the last number. Backspacing gives 10, 1 and again 1 for the
    // empty edit; typing gives 1, 10, 100, 1005. Then the emptying and the lone minus repeat 1005
    // before -7 is stored, and the other three entries go the same way, $A being 10.
    EXPECT_EQ(stored,
              (std::vector<std::int32_t> {10, 1, 1, 1, 10, 100, 1005, 1005, 1005, -7, -7, -7, 8, 8, 8, 10, 10, 10, 9}));
    EXPECT_EQ(Settings.LastCheckNumber, 9);
    EXPECT_TRUE(services.Boxes.Shown.empty());
}

TEST_F(PreferencesDialog, TextsThatAreNoNumberWarnWhenTypedLeftOrClosedAndTheEditShowsTheKeptNumberAgain)
{
    // An entry, the way it is finished, and the number that must remain stored.
    struct TCase {
        const char* Typed;
        const char*
            How; // "type": the warning comes as it is typed; "tab", "ok", "close", "return": when the edit is left
        std::int32_t Kept;
    };
    // 12a keeps 12, not 101, because the keys 1 and 2 had already been stored when the a was
    // refused. The other texts never form a number, so 101 stays.
    const TCase cases[] = {
        {"12a", "type", 12}, {"x", "type", 101},  {"", "tab", 101},     {"-", "tab", 101},
        {"$", "ok", 101},    {" ", "close", 101}, {"+", "return", 101},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Typed) + " " + c.How);
        // Reset in each round, since the first row leaves 12 behind. The form is kept, and its
        // next activation shows the 101.
        Settings.LastCheckNumber = 101;
        services.Boxes.Shown.clear();
        // Exactly one answer per round, whichever way the warning comes about.
        services.Boxes.Answer(Platform::mrOk);
        const std::string how = c.How;
        QWidget* focused = nullptr;
        QString shown;
        Open([&] {
            Click(form->ui.Edit2);
            form->ui.Edit2->selectAll();
            // Emptied with a key first, so that the row with no text to type really leaves an
            // empty edit.
            QTest::keyClick(form->ui.Edit2, Qt::Key_Delete);
            QTest::keyClicks(form->ui.Edit2, QString::fromLatin1(c.Typed));
            if (how == "tab") Tab();
            // click() does not move the focus, so here the warning has to come from OK itself and
            // not from leaving the edit.
            if (how == "ok") form->ui.BitBtn1->click();
            if (how == "close") form->close();
            if (how == "return") QTest::keyClick(form->ui.Edit2, Qt::Key_Return);
            // Focus and text are noted while the dialog is up; after Open it is closed and the
            // focus is elsewhere.
            focused = QApplication::focusWidget();
            shown = form->ui.Edit2->text();
        });
        // One box in the whole round, so the closing of the dialog must not repeat a warning
        // already given. ASSERT is used because Shown[0] is read next.
        ASSERT_EQ(BoxTexts(services.Boxes), std::vector<std::string> {NotACheckNumber(c.Typed)});
        EXPECT_EQ(services.Boxes.Shown[0].Kind, Platform::TMsgDlgType::Warning);
        EXPECT_EQ(services.Boxes.Shown[0].Buttons, Platform::mbOK);
        EXPECT_EQ(Settings.LastCheckNumber, c.Kept);
        // The edit shows the kept number again and not the refused text, so what is seen and what
        // is stored agree.
        EXPECT_EQ(shown, QString::number(c.Kept));
        if (how == "type" || how == "tab") EXPECT_EQ(focused, form->ui.Edit2);
        EXPECT_FALSE(form->isVisible());
        EXPECT_TRUE(services.Help.Topics.empty()) << "Return pressed Help";
    }
}

TEST_F(PreferencesDialog, WithoutTheActivationTheEditStillShowsTheKeptNumberAfterAWarning)
{
    // Takes away the refresh on activation, so the edit can only have been put right by the
    // warning path itself.
    services.App.OnModalClosed = nullptr;
    Open([&] {
        services.Boxes.Answer(Platform::mrOk);
        TypeInto(form->ui.Edit2, "x");
        EXPECT_EQ(BoxTexts(services.Boxes), std::vector<std::string> {NotACheckNumber("x")});
        EXPECT_EQ(form->ui.Edit2->text(), "101");
        EXPECT_EQ(Settings.LastCheckNumber, 101);
    });
}

TEST_F(PreferencesDialog, ActivationShowsTheLastCheckNumberAsPrintingLeftIt)
{
    // Creates the form with the default 101 and closes it, so the next Open shows an existing
    // form.
    Open([] {});
    // Changed behind the hidden dialog, whose edit still holds the old text.
    Settings.LastCheckNumber = 250; // advanced by a print run
    Open([&] { EXPECT_EQ(form->ui.Edit2->text(), "250"); });
    // The old 101 in the edit must not be written back over the new number when the dialog is
    // shown.
    EXPECT_EQ(Settings.LastCheckNumber, 250);
    EXPECT_TRUE(services.Boxes.Shown.empty());
}

TEST_F(PreferencesDialog, LabelsClickAsTheirCheckBoxes)
{
    Open([&] {
        Click(form->ui.Label1);
        EXPECT_TRUE(Settings.SkipConfirmations);
        EXPECT_TRUE(form->ui.CheckBox1->isChecked());
        // A second click has to switch the setting off again, so the label toggles as its box
        // does.
        Click(form->ui.Label1);
        EXPECT_FALSE(Settings.SkipConfirmations);
        EXPECT_FALSE(form->ui.CheckBox1->isChecked());
        Click(form->ui.Label2);
        EXPECT_TRUE(Settings.BypassMainMenu);
        EXPECT_TRUE(form->ui.CheckBox2->isChecked());
        // The box itself is clicked as well, so both ways are known to reach the same setting.
        Click(form->ui.CheckBox2);
        EXPECT_FALSE(Settings.BypassMainMenu);
        Click(form->ui.CheckBox1);
        EXPECT_TRUE(Settings.SkipConfirmations);
    });
}

TEST_F(PreferencesDialog, AccountNameIsStoredAtEveryChangeUpToWhatTheFileHolds)
{
    Open([&] {
        std::vector<std::string> stored;
        QObject::connect(form->ui.Edit1, &QLineEdit::textChanged, form.get(),
                         [&] { stored.push_back(Settings.AccountName); });
        // Stored key by key, so the name needs no Tab or OK to be kept.
        TypeInto(form->ui.Edit1, "Sav");
        EXPECT_EQ(stored, (std::vector<std::string> {"S", "Sa", "Sav"}));
        // The empty name is kept as it is.
        form->ui.Edit1->selectAll();
        QTest::keyClick(form->ui.Edit1, Qt::Key_Delete);
        EXPECT_EQ(Settings.AccountName, "");
        // Of 300 characters typed, the first 254 are taken and the remaining 46 are ignored, in
        // the edit as well as in the setting and without a warning.
        QTest::keyClicks(form->ui.Edit1, QString(300, QLatin1Char('a')));
        EXPECT_EQ(Settings.AccountName, std::string(254, 'a'));
        EXPECT_EQ(form->ui.Edit1->text().size(), 254);
        // A character the single-byte text cannot hold is not taken; one it can is.
        TypeInto(form->ui.Edit1, "Caf");
        // U+0416 has no place in the single-byte text and must leave the edit unchanged; U+00E9
        // fits and is stored as the byte E9.
        for (const QString& typed : {QString::fromUtf8("\u0416"), QString::fromUtf8("\u00E9")}) {
            // The character travels in the event's text with key code 0, since neither letter is
            // tied here to a particular key.
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, typed);
            QApplication::sendEvent(form->ui.Edit1, &key);
        }
        EXPECT_EQ(form->ui.Edit1->text(), QString::fromUtf8("Caf\u00E9"));
        EXPECT_EQ(Settings.AccountName, "Caf\xE9");
    });
    EXPECT_TRUE(services.Boxes.Shown.empty());
}

TEST_F(PreferencesDialog, IndexVersionAndPaperGuideStoreTheirChoice)
{
    Open([&] {
        form->ui.SpinEdit1->setFocus();
        // The default index is 1, so one step gives 2.
        QTest::keyClick(form->ui.SpinEdit1, Qt::Key_Up);
        EXPECT_EQ(Settings.AccountIndex, 2);
        // Twelve steps from 2 would reach 14, so the stop at 10 is tested; the twelve steps down
        // then stop at 1 in the same way.
        for (int i = 0; i < 12; ++i) QTest::keyClick(form->ui.SpinEdit1, Qt::Key_Up);
        EXPECT_EQ(Settings.AccountIndex, 10);
        for (int i = 0; i < 12; ++i) QTest::keyClick(form->ui.SpinEdit1, Qt::Key_Down);
        EXPECT_EQ(Settings.AccountIndex, 1);
        Click(form->ui.RadioGroup1_2);
        // The stored version is the number at the end of the button's name, not the Quicken
        // version in its caption.
        EXPECT_EQ(Settings.QuickenVersion, 2);
        Click(form->ui.RadioGroup1_1);
        EXPECT_EQ(Settings.QuickenVersion, 1);
        Click(form->ui.RadioButton2);
        EXPECT_EQ(Settings.PaperGuide, 1);
        EXPECT_FALSE(form->ui.RadioButton1->isChecked());
        Click(form->ui.RadioButton1);
        EXPECT_EQ(Settings.PaperGuide, 0);
        // The two groups are apart: the paper guide left the version alone.
        EXPECT_TRUE(form->ui.RadioGroup1_1->isChecked());
    });
}

} // namespace
