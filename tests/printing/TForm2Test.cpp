// The check size setup dialog as a window: its controls, the check-type line,
// help, closing and scaling.
#include "printing/TForm2.h"
#include "core/WindowPorts.h"
#include "core/Settings.h"
#include "core/TForm1.h"
#include "support/QtWindowChecks.h"
#include "support/RecordingPrinter.h"
#include "support/TempDir.h"
#include "printing/CheckTypes.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace Pellory;
using namespace PelloryTest;

namespace {

// Each row gives an object name, its Qt class and its caption. The edits, the type box and the
// picture carry nullptr because they have no fixed caption. CheckBox1 has an empty caption because
// its text stands in Label17, which toggles the box when clicked.
const TControl Controls[] = {
    {"ComboBox1", "QComboBox", nullptr},
    {"Label14", "QLabel", "Select Check Size"},
    {"RadioGroup1", "QGroupBox", "Dimensions"},
    {"RadioGroup1_0", "QRadioButton", "Inches"},
    {"RadioGroup1_1", "QRadioButton", "Millimeters"},
    {"Edit13", "QLineEdit", nullptr}, {"Label15", "QLabel", "Check Width"},
    {"Edit14", "QLineEdit", nullptr}, {"Label16", "QLabel", "Check Height"},
    {"Edit1", "QLineEdit", nullptr}, {"Label2", "QLabel", "Amount Text Vertical"},
    {"Edit2", "QLineEdit", nullptr}, {"Label3", "QLabel", "Pay to Text Vertical"},
    {"Edit3", "QLineEdit", nullptr}, {"Label4", "QLabel", "Date Vertical"},
    {"Edit4", "QLineEdit", nullptr}, {"Label5", "QLabel", "Month-Year Gap"},
    {"Edit5", "QLineEdit", nullptr}, {"Label6", "QLabel", "Amount Numeric Vertical"},
    {"Edit6", "QLineEdit", nullptr}, {"Label7", "QLabel", "Signature Vertical"},
    {"Edit7", "QLineEdit", nullptr}, {"Label8", "QLabel", "Month Horz."},
    {"Edit8", "QLineEdit", nullptr}, {"Label9", "QLabel", "Pay to Text Horz."},
    {"Edit9", "QLineEdit", nullptr}, {"Label10", "QLabel", "Amt. Text Horz."},
    {"Edit10", "QLineEdit", nullptr}, {"Label11", "QLabel", "Amt. Num. Horz."},
    {"Edit11", "QLineEdit", nullptr}, {"Label12", "QLabel", "Memo Horz."},
    {"Edit12", "QLineEdit", nullptr}, {"Label13", "QLabel", "Signature Horz."},
    {"Edit15", "QLineEdit", nullptr}, {"Label18", "QLabel", "Logo Vertical"},
    {"Edit16", "QLineEdit", nullptr}, {"Label19", "QLabel", "Logo Horz."},
    {"Edit17", "QLineEdit", nullptr}, {"Label20", "QLabel", "Horizontal Adjust"},
    {"Edit18", "QLineEdit", nullptr}, {"Label21", "QLabel", "Vertical Adjust"},
    {"CheckBox1", "QCheckBox", ""},
    {"Label17", "QLabel", "Copy current check values to 'Custom' when Custom Check is selected."},
    {"CheckBox2", "QCheckBox", "Print four digit year"},
    {"Label22", "QLabel", "\"1997\" vs \"97\""},
    {"OK", "QPushButton", "OK"},
    {"CANCEL", "QPushButton", "CANCEL"},
    {"Button2", "QPushButton", "Help"},
    {"Button1", "QPushButton", "Print Test"},
    {"Label1", "QLabel", "For CUSTOM CHECKS ONLY, Please enter or adjust parameters below"},
    {"Image1", "QLabel", nullptr},
};

// Gives each test default settings, a main window and a dialog that has not been shown. The
// members are built in the order of declaration, so the main window already exists when SetUp
// runs.
class TForm2Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings is shared by the program, so this drops whatever an earlier test or the
        // creation of the main window put into it.
        Settings = TSettings{};
        // The port has to be set before the dialog is created, because creation writes the
        // check-type line into Label5 of the main window.
        WindowPorts().Main = mainWindow.get();
        form.reset(Platform::CreateForm<TForm2>());
    }
    // Takes things down in the reverse order of their use: the dialog goes first, while the main
    // window it writes to still exists, and the settings are reset only after the main window has
    // saved them.
    void TearDown() override
    {
        form.reset();
        // The main window saves the settings as it goes: into its own directory,
        // whatever a test left in them.
        WindowPorts().Main = nullptr;
        // The print test, for one, leaves "/opt/pellory" here, and without this line the main
        // window would save its settings there.
        Settings.ProgramDir = programDir.Path();
        mainWindow.reset();
        Settings = TSettings{};
    }

    // Runs the callback while the dialog is open and returns the dialog's result, such as
    // QDialog::Accepted. A callback may close the dialog itself or return with it still open; the
    // tests below do both.
    int ShowModal(const std::function<void()>& whileShown) { return ShowModalWhile(*form, whileShown); }

    // Declared first, so the fake services are there before the main window is created and outlive
    // both windows.
    TTestServices services;
    // The program directory of the main window, which keeps its settings file there.
    TTempDir programDir;
    // The main window as start-up creates it, before the dialog.
    std::unique_ptr<TForm1> mainWindow{[this] {
        // The directory must be set before the constructor on the next line runs. This works only
        // because services and programDir are declared above mainWindow.
        services.Location.Directory = programDir.Path();
        return new TForm1;
    }()};
    // Declared last, so it is destroyed before the main window even if TearDown does not get to
    // run.
    std::unique_ptr<TForm2> form;
};

TEST_F(TForm2Test, HasEveryControlWithItsKindAndCaptionTheCaptionsFitAndNothingOverlaps)
{
    EXPECT_EQ(form->windowTitle(), "Check Size Setup");
    EXPECT_EQ(form->size(), QSize(599, 425));
    EXPECT_EQ(form->font().family(), "Arial");
    EXPECT_EQ(form->font().pointSize(), 8);
    EXPECT_EQ(form->HelpContext, 502);
    ExpectControls(*form, Controls);
    // The value edits and their labels lie on the picture by design.
    EXPECT_EQ(Overlaps(form.get(), {"Image1"}), std::vector<std::string>{});
    // The position of an entry is also the index into Settings.CheckTypes and the value of
    // CheckTypeIndex: 0, 1 and 2. The entry texts are not the stored names; entry 1 is a "Business
    // Checks" line, while CheckTypes[1].Name is "Business Voucher".
    const QStringList items = {"Normal Wallet Checks", "Business Checks 8.25\" x 3.06\"", "Custom"};
    ASSERT_EQ(form->ui.ComboBox1->count(), items.size());
    for (int i = 0; i < items.size(); ++i) EXPECT_EQ(form->ui.ComboBox1->itemText(i), items[i]);
    // The sample-check picture is decoded when the window is first shown.
    EXPECT_TRUE(form->ui.Image1->pixmap().isNull());
    form->Show();
    EXPECT_TRUE(form->PicturesLoaded());
    EXPECT_FALSE(form->ui.Image1->pixmap().isNull()) << "the sample-check picture is missing";
    // The picture is larger than the window of 599 by 425, so this checks the decoded picture
    // itself and not the area of the label that shows it.
    EXPECT_EQ(form->ui.Image1->pixmap().size(), QSize(1166, 522));
    form->Hide();
}

TEST_F(TForm2Test, EveryValueEditLiesOnThePictureExceptSizeAndAdjustments)
{
    const QRect picture = form->ui.Image1->geometry();
    for (int n = 1; n <= 18; ++n) {
        SCOPED_TRACE(n);
        auto* edit = form->findChild<QWidget*>(QString("Edit%1").arg(n));
        ASSERT_NE(edit, nullptr);
        // These four are the check width, the check height and the two adjustments. The comparison
        // below works in both directions: these must not lie wholly on the picture, and the other
        // fourteen must.
        const bool aboveThePicture = n == 13 || n == 14 || n == 17 || n == 18;
        EXPECT_EQ(picture.contains(edit->geometry()), !aboveThePicture);
    }
    // QRect::bottom() is the last row inside the rectangle, so a label that ends directly above
    // the picture passes: top 100 and height 20 give 119, which is less than a picture top of 120.
    EXPECT_LT(form->ui.Label1->geometry().bottom(), picture.top());
}

TEST_F(TForm2Test, TabOrderFollowsTheDesign)
{
    const char* order[] = {"OK", "CANCEL", "Button2", "Button1", "RadioGroup1_0", "CheckBox1", "Edit17", "Edit18",
                           "Edit13", "Edit14", "Edit12", "Edit11", "Edit10", "Edit9", "Edit8", "Edit7", "Edit16",
                           "Edit15", "Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "ComboBox1", "CheckBox2"};
    // The test walks Qt's focus chain instead of sending Tab keys, so the dialog need not be shown
    // or active.
    QWidget* w = form->ui.OK;
    for (const char* name : order) {
        SCOPED_TRACE(name);
        // The second radio button of the group sits between, as one stop of the group.
        while (w->objectName() == "RadioGroup1_1") w = w->nextInFocusChain();
        EXPECT_EQ(w->objectName(), name);
        // The chain also holds labels and Qt's inner widgets, which take no focus or have no name,
        // and these are skipped. The chain is a ring, so after CheckBox2 the walk comes round
        // again instead of reaching a null pointer.
        do w = w->nextInFocusChain(); while (w->focusPolicy() == Qt::NoFocus || w->objectName().isEmpty());
    }
}

TEST_F(TForm2Test, CreationNamesTheBuiltInTypesAndWritesTheCheckTypeLine)
{
    // A copy of Wallet into Custom carries the name along; after a start it is empty again.
    Settings.CheckTypes[2].Name = "Wallet";
    for (int index : {0, 1, 2}) {
        SCOPED_TRACE(index);
        // Set before the creation, since the new dialog takes its selected entry and the text for
        // the main window from this index.
        Settings.CheckTypeIndex = index;
        std::unique_ptr<TForm2> created{Platform::CreateForm<TForm2>()};
        EXPECT_EQ(Settings.CheckTypes[0].Name, "Wallet");
        EXPECT_EQ(Settings.CheckTypes[1].Name, "Business Voucher");
        EXPECT_EQ(Settings.CheckTypes[2].Name, "");
        EXPECT_EQ(created->ui.ComboBox1->currentIndex(), index);
        // The line uses the text of the entry, not the Name of the type: for index 1 it ends in
        // "Business Checks 8.25" x 3.06"", not in "Business Voucher".
        EXPECT_EQ(mainWindow->ui.Label5->text(), "Check Type Selected: " + created->ui.ComboBox1->itemText(index));
    }
}

TEST_F(TForm2Test, EveryCloseWritesTheCheckTypeLineFromCheckTypeIndex)
{
    struct TCase {
        const char* Name;
        std::function<void(TForm2&)> Close;
        int Result;
    };
    const TCase cases[] = {
        {"OK", [](TForm2& f) { f.ui.OK->click(); }, QDialog::Accepted},
        {"CANCEL", [](TForm2& f) { f.ui.CANCEL->click(); }, QDialog::Rejected},
        {"close box", [](TForm2& f) { f.close(); }, QDialog::Rejected},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Put back before each pass, so that text left by the creation or by the previous close
        // cannot satisfy the check at the end.
        mainWindow->ui.Label5->setText("stale");
        Settings.CheckTypeIndex = 1;
        QWidget* focused = nullptr;
        EXPECT_EQ(ShowModal([&] {
                      // The dialog's own focusWidget() is known even when the window is not
                      // active, unlike QApplication::focusWidget(). It is read here because the
                      // dialog is closed by the time it is compared.
                      focused = form->focusWidget();
                      c.Close(*form);
                  }),
                  c.Result);
        // OK has the focus when the dialog first opens; later openings keep the user's last control.
        if (&c == &cases[0]) {
            EXPECT_EQ(focused, form->ui.OK) << "OK is not focused first";
        }
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(mainWindow->ui.Label5->text(), "Check Type Selected: Business Checks 8.25\" x 3.06\"");
    }
}

TEST_F(TForm2Test, CreatedBeforeTheMainWindowItLeavesTheLineAlone)
{
    WindowPorts().Main = nullptr;
    // With no main window to write to, creation must still finish and name the built-in types.
    std::unique_ptr<TForm2> created{Platform::CreateForm<TForm2>()};
    EXPECT_EQ(Settings.CheckTypes[0].Name, "Wallet");
}

TEST_F(TForm2Test, HelpOpensTheCheckSizeTopic)
{
    form->ui.Button2->click();
    // Comparing the whole list also proves that one click asks for help exactly once.
    EXPECT_EQ(services.Help.Topics, std::vector<std::string>{"Check Size"});
}

// Client sizes after ScaleForm, by its two passes: round-half-even of the
// size × s, then × (s × 1000) / 1000 rounded half away from zero.
TEST_F(TForm2Test, FirstShowingScalesWithTheCheckSizeFactorsAndLaterShowingsDoNot)
{
    struct TCase {
        int ScreenWidth;
        QSize Scaled;
    };
    // At 1024, 599 × 1.25 = 748.75 gives 749, and 749 × 1.25 = 936.25 gives 936; 425 goes by way
    // of 531 to 664. At 800 the height meets a tie: 467.5 goes to the even 468.
    const TCase cases[] = {
        {800, QSize(725, 515)},  // s = 1.1: 599 → 659 → 725, 425 → 468 → 515
        {1024, QSize(936, 664)}, // s = 1.25, where the main and preferences windows use 1.2
        {640, QSize(599, 425)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.ScreenWidth);
        services.Screen.width = c.ScreenWidth;
        // A form scales only once, so every screen width needs a new one, created after the width
        // is set.
        std::unique_ptr<TForm2> fresh{Platform::CreateForm<TForm2>()};
        ExpectScaledOnlyAtFirstShowing(*fresh, fresh->Form2Scaled, [&] { fresh->FormShow(); }, QSizeF(c.Scaled), 0,
                                       *fresh->ui.Label17);
    }
}

// ---- behaviour on the dialog as the user drives it ----

class TForm2Use : public TForm2Test {
protected:
    void SetUp() override
    {
        // The base has to run first, as it creates the dialog. The hook set after it matters to
        // the tests that read the application's focus widget after a warning, which is null while
        // no window is active.
        TForm2Test::SetUp();
        // A closed box activates the window on top, as the real application does.
        services.App.OnModalClosed = [] { Platform::ActivateTop(); };
    }
    // The user chooses an entry of the type box.
    void Choose(int index)
    {
        // Moving the focus first makes an edit lose it, as a real click on the box would.
        form->ui.ComboBox1->setFocus(Qt::MouseFocusReason);
        form->ui.ComboBox1->setCurrentIndex(index);
        // Qt emits activated only when the user picks an entry, not for setCurrentIndex, so the
        // signal is sent by hand. It also goes out when the index is already the current one.
        emit form->ui.ComboBox1->activated(index);
    }
    // The number here is the one in the control's name, while ValueEdit(n) counts by value number.
    // The two differ: value 1, the check width, is in Edit13, and value 5, DateVert, is in Edit3.
    QLineEdit* Edit(int n) { return form->findChild<QLineEdit*>(QString("Edit%1").arg(n)); }
    // The user types into an edit and leaves it with Tab.
    void TypeAndLeave(int n, const QString& text)
    {
        QLineEdit* edit = Edit(n);
        edit->setFocus(Qt::MouseFocusReason);
        edit->setText(text);
        // Tab moves the focus on, and it is the loss of focus that makes the dialog read its
        // edits. For that the window must be active, so callers run Activate() first.
        QTest::keyClick(edit, Qt::Key_Tab);
    }
    void Activate()
    {
        // activateWindow() only asks the window system; the next line makes the window active for
        // Qt at once, so that focus events are delivered without waiting.
        form->activateWindow();
        QApplication::setActiveWindow(form.get());
    }
    // The sixteen value edits are enabled for Custom only and must change together; one that
    // differs from the first is reported as a failure. Edit17 and Edit18 stay enabled for the
    // built-in types too, so false normally means that the sixteen are locked.
    bool CustomEditsEnabled()
    {
        for (int n = 1; n <= 16; ++n)
            if (form->ValueEdit(n)->isEnabled() != form->ValueEdit(1)->isEnabled()) ADD_FAILURE() << "edit " << n;
        return form->ValueEdit(1)->isEnabled() && form->ui.Edit17->isEnabled() && form->ui.Edit18->isEnabled();
    }
    static void ExpectSameValues(const TCheck& a, const TCheck& b)
    {
        // The comparison is exact, so a trip through the display would show up: 28.6 mm appears as
        // 1.13 inches, which would come back as 28.702 mm. Name is not compared.
        for (int n = 1; n <= 18; ++n) EXPECT_EQ(a.Value(n), b.Value(n)) << "value " << n;
    }
};

TEST_F(TForm2Use, OpeningShowsTheSelectedTypeInTheStoredUnits)
{
    Settings.CheckTypeIndex = 1;
    Settings.DimensionUnits = 0;
    ShowModal([&] {
        EXPECT_EQ(form->ui.ComboBox1->currentIndex(), 1);
        EXPECT_TRUE(form->ui.RadioGroup1_0->isChecked());
        EXPECT_EQ(form->ui.Edit13->text(), "8.35"); // 212 mm
        EXPECT_EQ(form->ui.Edit14->text(), "3.11"); // 79 mm
        EXPECT_EQ(form->ui.Edit3->text(), "1.13");  // 28.6 mm
        EXPECT_EQ(form->ui.Edit6->text(), "2.62");  // 66.6 mm
        EXPECT_FALSE(form->ui.Edit1->isEnabled());
        EXPECT_TRUE(form->ui.Edit17->isEnabled());
        // Switching the units changes the display only.
        const TCheck before = Settings.CheckTypes[1];
        form->ui.RadioGroup1_1->click();
        // The text must come from the value in memory. Converting the displayed 8.35 inches would
        // give 212.09 mm and show "212.1".
        EXPECT_EQ(form->ui.Edit13->text(), "212.0");
        EXPECT_EQ(form->ui.Edit3->text(), "28.6");
        ExpectSameValues(Settings.CheckTypes[1], before);
        // Clicking a unit changes only the display; the setting follows when OK is clicked.
        EXPECT_EQ(Settings.DimensionUnits, 0);
        form->ui.OK->click();
    });
    EXPECT_EQ(Settings.DimensionUnits, 1);
    EXPECT_EQ(Settings.CheckTypeIndex, 1);
}

TEST_F(TForm2Use, ChoosingCustomWithTheCopyBoxTakesTheTypeShownBefore)
{
    // Custom starts with the same value everywhere, and the two built-in types get adjustments of
    // their own, so a value that the copy leaves out is noticed, values 17 and 18 included.
    for (int i = 1; i <= 18; ++i) Settings.CheckTypes[2].Value(i) = 1.0f;
    Settings.CheckTypes[0].HorzAdjust = 0.5f;
    Settings.CheckTypes[1].VertAdjust = -1.5f;
    ShowModal([&] {
        // Wallet on opening; the label toggles the box.
        QTest::mouseClick(form->ui.Label17, Qt::LeftButton);
        EXPECT_TRUE(form->ui.CheckBox1->isChecked());
        Choose(2);
        EXPECT_EQ(Settings.CheckTypes[2].Name, "Wallet");
        ExpectSameValues(Settings.CheckTypes[2], Settings.CheckTypes[0]);
        // The copy clears the box. If it stayed ticked, the next choice of Custom would overwrite
        // the user's values again.
        EXPECT_FALSE(form->ui.CheckBox1->isChecked());
        EXPECT_TRUE(CustomEditsEnabled());
        EXPECT_EQ(form->ui.Edit17->text(), "0.02"); // 0.5 mm

        // Business Voucher, then Custom with the box ticked.
        Choose(1);
        EXPECT_FALSE(CustomEditsEnabled());
        form->ui.CheckBox1->setChecked(true);
        Choose(2);
        EXPECT_EQ(Settings.CheckTypes[2].Name, "Business Voucher");
        ExpectSameValues(Settings.CheckTypes[2], Settings.CheckTypes[1]);

        // Custom again without the box: Custom keeps its values.
        Settings.CheckTypes[2].PayToHorz = 33.0f;
        Choose(0);
        Choose(2);
        // An exact 33 shows that nothing was copied and that the value was not read back from the
        // display, where 33 mm is 1.30 inches, or 33.02 mm.
        EXPECT_EQ(Settings.CheckTypes[2].PayToHorz, 33.0f);
        form->ui.OK->click();
    });
    EXPECT_EQ(Settings.CheckTypeIndex, 2);
}

TEST_F(TForm2Use, CancelPutsTheCustomTypeAndTheSelectionBack)
{
    Settings.DimensionUnits = 1;
    Settings.CheckTypes[2].PayToHorz = 25.0f;
    Settings.CheckTypes[0].HorzAdjust = 0;
    ShowModal([&] {
        Activate();
        Choose(2);
        TypeAndLeave(8, "40"); // Pay to Text Horz.
        EXPECT_EQ(Settings.CheckTypes[2].PayToHorz, 40.0f);
        Choose(0);
        // Leaving the edit stores this in Wallet at once. CANCEL restores Custom and the selection
        // but not the built-in types, so 1.5 is still there afterwards.
        TypeAndLeave(17, "1.5"); // Wallet's horizontal adjustment
        form->ui.CANCEL->click();
    });
    EXPECT_EQ(Settings.CheckTypes[2].PayToHorz, 25.0f);
    EXPECT_EQ(form->ui.ComboBox1->currentIndex(), 0);
    EXPECT_FALSE(form->ui.Edit1->isEnabled());
    // The adjustments of a built-in type and its displayed roundings are kept.
    EXPECT_EQ(Settings.CheckTypes[0].HorzAdjust, 1.5f);
    EXPECT_EQ(Settings.CheckTypes[0].MonthHorz, 113.0f);
    EXPECT_EQ(Settings.CheckTypeIndex, 0);

    // Opened on Custom and restored to it, the sixteen edits are enabled.
    Settings.CheckTypeIndex = 2;
    // CANCEL returns to the entry the box held before the dialog opened, not to CheckTypeIndex.
    // The box still holds Wallet here, so one round with OK is needed to leave it on Custom.
    ShowModal([&] { form->ui.OK->click(); });
    ShowModal([&] {
        Choose(0);
        form->ui.CANCEL->click();
    });
    EXPECT_EQ(form->ui.ComboBox1->currentIndex(), 2);
    EXPECT_TRUE(CustomEditsEnabled());
}

TEST_F(TForm2Use, LeavingAWalletEditInMillimetresStoresTheDisplayedRoundings)
{
    Settings.DimensionUnits = 1;
    ShowModal([&] {
        Activate();
        EXPECT_EQ(form->ui.Edit7->text(), "113.0");
        // Leaving any one edit reads the others as well, which is why MonthHorz, shown in Edit7,
        // is checked although only Edit17 was typed into.
        TypeAndLeave(17, "1.25");
        EXPECT_EQ(Settings.CheckTypes[0].MonthHorz, 113.0f);
        EXPECT_EQ(Settings.CheckTypes[0].HorzAdjust, 1.25f);
        EXPECT_EQ(form->ui.Edit17->text(), "1.25") << "the display stays as typed until the next activation";
        form->ui.OK->click();
    });
    // In inches the rounding becomes 4.43 × 25.4 mm.
    FillBuiltInCheckTypes(Settings);
    Settings.DimensionUnits = 0;
    ShowModal([&] {
        Activate();
        TypeAndLeave(18, "0.1");
        // The products 4.43 × 25.4 and 0.1 × 25.4 are not exact in float, so these checks allow a
        // small error, unlike those in millimetres above.
        EXPECT_FLOAT_EQ(Settings.CheckTypes[0].MonthHorz, 112.522f);
        EXPECT_FLOAT_EQ(Settings.CheckTypes[0].VertAdjust, 2.54f);
    });
}

TEST_F(TForm2Use, ABadEntryWarnsStoresTheEntriesBeforeItAndGivesTheFocusBack)
{
    struct TCase {
        int Units;
        const char* Warning;
    };
    const TCase cases[] = {{0, "The entry: \"abc\" is not a correct number."}, {1, "The entry: \"abc\" must be an integer."}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Units);
        services.Boxes.Shown.clear();
        Settings.CheckTypeIndex = 2;
        Settings.DimensionUnits = c.Units;
        // Value i becomes 10 + i, so each is recognisable: DateVert, value 5 in Edit3, is 15 mm or
        // 0.59 inches, and MonthYearGap, value 6 in Edit4, is 16.
        for (int i = 1; i <= 18; ++i) Settings.CheckTypes[2].Value(i) = 10.0f + i;
        services.Boxes.Answer(Platform::mrOk);
        QWidget* focused = nullptr;
        ShowModal([&] {
            Activate();
            // Edit1 and Edit2 show new entries; Edit3 holds the bad one, Edit4 another new one.
            Edit(3)->setFocus(Qt::MouseFocusReason);
            // Both texts stand for the same length, 1 inch or 25.4 mm, so one expected value
            // serves both units.
            Edit(1)->setText(c.Units == 0 ? "1" : "25.4");
            Edit(2)->setText(c.Units == 0 ? "2" : "50.8");
            // This is a valid number behind the bad one. If the reading went on after the warning,
            // MonthYearGap would become 99 instead of staying 16.
            Edit(4)->setText("99");
            TypeAndLeave(3, "abc");
            focused = QApplication::focusWidget();
            EXPECT_EQ(Edit(3)->text(), c.Units == 0 ? "0.59" : "15.0") << "the value in memory is shown again";
        });
        ASSERT_EQ(services.Boxes.Shown.size(), 1u);
        EXPECT_EQ(services.Boxes.Shown[0].Text, c.Warning);
        EXPECT_EQ(services.Boxes.Shown[0].Kind, Platform::TMsgDlgType::Warning);
        EXPECT_EQ(services.Boxes.Shown[0].Buttons, unsigned(Platform::mbOK));
        EXPECT_EQ(focused, Edit(3));
        EXPECT_FLOAT_EQ(Settings.CheckTypes[2].AmountTextVert, 25.4f);
        EXPECT_FLOAT_EQ(Settings.CheckTypes[2].PayToVert, 50.8f);
        EXPECT_EQ(Settings.CheckTypes[2].DateVert, 15.0f);
        EXPECT_EQ(Settings.CheckTypes[2].MonthYearGap, 16.0f) << "entries after the bad one are not read";
    }
}

TEST_F(TForm2Use, TheWidthAndHeightAreReadAfterEdit1ToEdit12)
{
    Settings.CheckTypeIndex = 2;
    Settings.DimensionUnits = 1;
    for (int i = 1; i <= 18; ++i) Settings.CheckTypes[2].Value(i) = 10.0f + i;
    services.Boxes.Answer(Platform::mrOk);
    services.Boxes.Answer(Platform::mrOk);
    ShowModal([&] {
        Activate();
        // A bad Edit1 stops the reading before the width and height.
        form->ui.Edit13->setText("200");
        // After the warning the values in memory are shown again, so "abc" and the unread "200"
        // are both gone. Otherwise the second reading would stop at Edit1 and never reach Edit12.
        TypeAndLeave(1, "abc");
        // A bad height stops it only after Edit12.
        form->ui.Edit12->setText("9");
        TypeAndLeave(14, "x");
    });
    ASSERT_EQ(services.Boxes.Shown.size(), 2u);
    EXPECT_EQ(Settings.CheckTypes[2].CheckWidth, 11.0f) << "the width was read before Edit1";
    EXPECT_EQ(Settings.CheckTypes[2].SignatureHorz, 9.0f) << "Edit12 was not read before the height";
    EXPECT_EQ(Settings.CheckTypes[2].CheckHeight, 12.0f);
}

TEST_F(TForm2Use, AfterTheWarningTheDialogShowsCheckTypeIndexAgainAndCancelKeepsTheCustomValuesOfThatMoment)
{
    Settings.CheckTypeIndex = 0;
    Settings.DimensionUnits = 1;
    for (int i = 1; i <= 18; ++i) Settings.CheckTypes[2].Value(i) = 1.0f;
    services.Boxes.Answer(Platform::mrOk);
    ShowModal([&] {
        Activate();
        Choose(2);
        // This valid entry is stored when Edit2 is left, just before "abc" stops the reading. The
        // warning then returns the dialog to Wallet, and CANCEL goes back to the Custom values of
        // that moment, so 7 survives.
        Edit(1)->setText("7");
        TypeAndLeave(2, "abc");
        EXPECT_EQ(form->ui.ComboBox1->currentIndex(), 0);
        EXPECT_EQ(form->ui.Edit13->text(), "152.0");
        EXPECT_FALSE(form->ui.Edit1->isEnabled());
        form->ui.CANCEL->click();
    });
    EXPECT_EQ(Settings.CheckTypes[2].AmountTextVert, 7.0f) << "stored before the warning closed";
    EXPECT_EQ(Settings.CheckTypes[2].PayToVert, 1.0f);
}

TEST_F(TForm2Use, TheCloseBoxKeepsTheValuesButNotTheChoices)
{
    Settings.CheckTypeIndex = 0;
    Settings.DimensionUnits = 0;
    ShowModal([&] {
        Activate();
        Choose(2);
        TypeAndLeave(9, "1"); // Amt. Text Horz., 1 inch
        form->ui.RadioGroup1_1->click();
        form->close();
    });
    // A value is stored as soon as its edit is left, so closing by the box keeps it. The type and
    // the units are written by OK, so here both settings stay at 0.
    EXPECT_FLOAT_EQ(Settings.CheckTypes[2].AmountTextHorz, 25.4f);
    EXPECT_EQ(Settings.CheckTypeIndex, 0);
    EXPECT_EQ(Settings.DimensionUnits, 0);
    EXPECT_EQ(form->ui.ComboBox1->currentIndex(), 2);
    // The next opening starts from the user's last selection (for CANCEL) and shows CheckTypeIndex.
    ShowModal([&] {
        EXPECT_EQ(form->EntryTypeIndex, 2);
        EXPECT_EQ(form->ui.ComboBox1->currentIndex(), 0);
        form->ui.CANCEL->click();
    });
    EXPECT_EQ(form->ui.ComboBox1->currentIndex(), 2);
}

TEST_F(TForm2Use, ReturnInAValueEditTakesTheTypedValueBeforeOkAndABadOneKeepsTheDialogOpen)
{
    Settings.CheckTypeIndex = 0;
    Settings.DimensionUnits = 0;
    // Sends real key strokes, which mark the edit as modified and emit textEdited; the setText
    // used by TypeAndLeave does neither. The focus stays in the edit, so Return and the close box
    // meet an entry not yet read.
    const auto typeInto = [&](int n, const char* text) {
        QLineEdit* edit = Edit(n);
        edit->setFocus(Qt::MouseFocusReason);
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    };
    ShowModal([&] {
        Activate();
        Choose(2);
        // The units follow the radio button and not the setting, which is still 0 at this point:
        // the 40 typed next is 40 mm, where 40 inches would be stored as 1016.
        form->ui.RadioGroup1_1->click();
        typeInto(8, "40"); // Pay to Text Horz.
        QTest::keyClick(Edit(8), Qt::Key_Return);
        EXPECT_FALSE(form->isVisible()) << "Return is OK";
    });
    EXPECT_EQ(Settings.CheckTypes[2].PayToHorz, 40.0f);
    EXPECT_EQ(Settings.CheckTypeIndex, 2);
    EXPECT_EQ(Settings.DimensionUnits, 1);
    EXPECT_TRUE(services.Boxes.Shown.empty());

    // A bad entry warns as leaving the edit does; the dialog stays open, and so
    // it does for the close box; nothing is chosen.
    Settings.CheckTypeIndex = 0;
    services.Boxes.Answer(Platform::mrOk);
    services.Boxes.Answer(Platform::mrOk);
    ShowModal([&] {
        Activate();
        Choose(2);
        typeInto(8, "4x");
        QTest::keyClick(Edit(8), Qt::Key_Return);
        EXPECT_TRUE(form->isVisible());
        // The first warning has brought the dialog back to Wallet, but Edit17 is open to typing
        // for every type, so it can hold the second bad entry.
        typeInto(17, "1y");
        form->close();
        EXPECT_TRUE(form->isVisible());
        // The second warning has also put valid values back on display, so CANCEL raises no third
        // one; the list below must hold exactly two texts.
        form->ui.CANCEL->click();
    });
    std::vector<std::string> texts;
    for (const auto& box : services.Boxes.Shown) texts.push_back(box.Text);
    EXPECT_EQ(texts, (std::vector<std::string> {"The entry: \"4x\" must be an integer.", "The entry: \"1y\" must be an integer."}));
    EXPECT_EQ(Settings.CheckTypeIndex, 0);
    EXPECT_EQ(Settings.CheckTypes[2].PayToHorz, 40.0f);
}

TEST_F(TForm2Use, TypingIntoTheTypeBoxIsDiscardedAndTheYearBoxWritesAtOnce)
{
    ShowModal([&] {
        Activate();
        form->ui.ComboBox1->setFocus();
        // "Cu" is how "Custom" begins, so a box that searched its list by typed letters would jump
        // to entry 2.
        QTest::keyClicks(form->ui.ComboBox1, "Cu");
        EXPECT_EQ(form->ui.ComboBox1->currentIndex(), 0);
        QTest::keyClick(form->ui.ComboBox1, Qt::Key_Down);
        EXPECT_EQ(form->ui.ComboBox1->currentIndex(), 1) << "the list still works from the keyboard";
        EXPECT_EQ(form->ui.Edit13->text(), "8.35");
        form->ui.CheckBox2->click();
        EXPECT_TRUE(Settings.FourDigitYear);
        form->ui.CheckBox2->click();
        EXPECT_FALSE(Settings.FourDigitYear);
        // The third click leaves the box ticked, so the check after CANCEL can tell a kept value
        // from one put back to the start.
        form->ui.CheckBox2->click();
        form->ui.CANCEL->click();
    });
    EXPECT_TRUE(Settings.FourDigitYear) << "CANCEL keeps the year format";
}

TEST_F(TForm2Use, ThePrintTestPrintsTheTestCheckWithTheTypeShown)
{
    TRecordingPrinter printer;
    TInstalledPrinter installed(printer);
    Settings.ProgramDir = "/opt/pellory";
    // No such files need exist: the recording printer looks the paths up here and takes the given
    // sizes. The paths must match ProgramDir, set above.
    printer.BitmapFiles["/opt/pellory/testsig.bmp"] = {300, 80};
    printer.BitmapFiles["/opt/pellory/TestLogo.bmp"] = {120, 120};
    Settings.CheckTypeIndex = 0;
    Settings.DimensionUnits = 1;
    ShowModal([&] {
        Activate();
        Choose(1);
        // The 3 mm move the payee to the right: (21 + 2 + 3) × 600 / 25.4 is about 614.17, so the
        // last check expects X to be 614.
        TypeAndLeave(17, "3"); // Business Voucher's adjustment, stored by leaving the edit
        form->ui.Button1->click();
        form->ui.CANCEL->click();
    });
    ASSERT_EQ(printer.Finished, 1);
    // The test print must switch its mode off again, or the next real check would still count as a
    // test.
    EXPECT_FALSE(Settings.TestPrintMode);
    printer.TextOp("Jon Doe");
    printer.TextOp("This is a memo");
    printer.TextOp("$4,875.67");
    printer.TextOp("Four Thousand Eight Hundred Seventy Five & 67/100");
    printer.TextOp("April 13"); // the fake clock's today
    EXPECT_EQ(printer.OfKind(TPrintOp::BitmapDrawn).size(), 2u);
    // Business Voucher's geometry with the adjustment: the payee at 21 + 2 + 3 mm.
    EXPECT_EQ(printer.TextOp("Jon Doe").X, static_cast<int>(std::nearbyintl((21.0L + 2 + 3) * static_cast<float>(600 / 25.4L))));
}

// A custom type in millimetres: every value is in its own edit, open to change,
// and the dialog draws them (a picture of it is kept when PELLORY_SCREENSHOTS names a folder).
TEST_F(TForm2Use, ACustomTypeShowsEveryValueInItsOwnEdit)
{
    Settings.CheckTypeIndex = 2;
    Settings.DimensionUnits = 1;
    // Value n becomes 10 × n, from 10 to 180, so an edit wired to the wrong value shows a wrong
    // number. Millimetres are shown with one decimal, so these values appear without rounding.
    for (int i = 1; i <= 18; ++i) Settings.CheckTypes[2].Value(i) = 10.0f * i;
    ShowModal([&] {
        EXPECT_TRUE(CustomEditsEnabled());
        for (int n = 1; n <= 16; ++n)
            EXPECT_EQ(form->ValueEdit(n)->text().toStdString(), QString::number(10.0 * n, 'f', 1).toStdString())
                << "Edit" << n;
        const QImage picture = form->grab().toImage();
        // Stops the test here if the sizes differ, since the part cut out below uses the dialog's
        // own coordinates and would then show the wrong place.
        ASSERT_EQ(picture.size(), form->size());
        // The edits' texts are drawn: the picture of an edit is not one plain colour.
        const QRect edit(form->ValueEdit(1)->mapTo(form.get(), QPoint(0, 0)), form->ValueEdit(1)->size());
        const QImage inside = picture.copy(edit);
        bool twoColours = false;
        for (int y = 0; y < inside.height() && !twoColours; ++y)
            for (int x = 0; x < inside.width() && !twoColours; ++x) twoColours = inside.pixel(x, y) != inside.pixel(0, 0);
        EXPECT_TRUE(twoColours) << "the edit of value 1 is drawn blank";
        SaveScreenshot(form.get(), "TForm2-custom.png");
        form->ui.CANCEL->click();
    });
}

} // namespace
