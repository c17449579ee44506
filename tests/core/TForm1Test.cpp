/*
 * Runs the main window against fake platform services and a settings file in a temporary
 * directory, and checks what it reads, shows and saves. A test describes the previous run through
 * PrepareSettings, or writes no file to get a first start, then makes the window with Create and
 * works its menus and boxes. Answers for message boxes and file dialogs are queued before the step
 * that raises them, and the boxes are recorded. The global Settings is shared by test, window and
 * file, so it is reset between writing and reading. Destroying the window saves once more, so
 * files are prepared before Create.
 */
#include "core/Dates.h"
#include "core/Forms.h"
#include "core/ScaleForm.h"
#include "core/Settings.h"
#include "core/TForm1.h"
#include "dialogs/TForm9.h"
#include "platform/Files.h"
#include "platform/qt/QtScale.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/QtText.h"
#include "support/Doubles.h"
#include "support/Globals.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <memory>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Pellory;
using namespace PelloryTest;

namespace {

// Compared character for character with the box's text, so the \r that breaks the line and the
// spelling have to match the program's own string.
const std::string kFirstRunPrompt = "Since this is your first time running Pellory,\r"
                                    "the setup screen will initially appear to allow you to enter your prefernces";

// Takes the pictures from the source tree's resources directory, through a path set when the tests
// are built, so no test has to copy them into its temporary directory.
std::string TestBitmap(const char* name) { return std::string(PELLORY_SOURCE_DIR) + "/resources/" + name; }

// Tells whether a save put a new file in place of the old one: a file overwritten in place keeps
// its number, a replaced one gets another. A file that cannot be examined gives 0.
ino_t Inode(const std::string& path)
{
    // The word struct is needed here, because the function stat hides the type of the same name.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Closes each modal dialog that comes up, and counts them.
struct TDialogCloser {
    // A dialog shown modally keeps its caller waiting in a nested event loop, so the test cannot
    // close it in its next line. The timer fires inside that loop and does it instead. Make the
    // closer before the call that opens the dialog.
    TDialogCloser()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // With no modal dialog up the tick does nothing. The name is recorded before the
            // dialog is rejected, and a modal widget that is no QDialog would be recorded again at
            // each tick, because nothing closes it.
            if (QWidget* modal = QApplication::activeModalWidget()) {
                Opened.push_back(modal->objectName().toStdString());
                if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            }
        });
        timer.start();
    }
    QTimer timer;
    std::vector<std::string> Opened;
};

// Holds the services, the temporary program directory and the window of one test. TearDown runs
// before the members are destroyed, so the save made by the window's destruction still finds its
// directory and the fake message boxes. A test that deletes the window itself must set form to
// null, or TearDown would delete it twice.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window looks for Pellory.dat in this directory, so it has to be set before Create. A
        // test that wants another directory overrides it first.
        services.Location.Directory = dir.Path();
        // When a fake box closes, the top window is activated again.
        // FirstRunPromptsOnceThenOpensThePreferences relies on this to see a second activation.
        services.App.OnModalClosed = [] { Platform::ActivateTop(); };
    }
    void TearDown() override
    {
        // Null when the test has no window or has deleted it already, and deleting null does
        // nothing. Otherwise the destructor saves the settings here, while the services are still
        // in place.
        delete form;
        Form1 = nullptr;
        delete Form9;
        Form9 = nullptr;
    }
    // A settings file from a first start, changed by edit, for the next start.
    void PrepareSettings(const std::function<void(TSettings&)>& edit)
    {
        // Starts from fresh defaults, so nothing a former step left in Settings gets into the
        // file.
        Settings = TSettings();
        SetDefaultSettings(Settings);
        // SaveSettings writes into this directory, so it is set before the save. The edit runs
        // after it and sees the complete defaults.
        Settings.ProgramDir = dir.Path();
        edit(Settings);
        SaveSettings();
        // Forgets what was just written: values a test finds in Settings after Create were then
        // read from the file and not left over in memory.
        Settings = TSettings();
    }
    TForm1* Create()
    {
        // Form1 is set once creation has returned, so boxes raised during creation appear while
        // the global does not yet point to the new window.
        form = Platform::CreateForm<TForm1>();
        Form1 = form;
        return form;
    }
    TCleanGlobals globals;
    TTestServices services;
    // The name given here matters: PathTooLongSavesNothing uses a directory made with
    // "PROGRAMFILES", and there the settings report a path that is too long.
    TTempDir dir {"CHECKS"};
    TForm1* form = nullptr;
};

} // namespace

// No settings file is prepared, which is what makes this a first run. Creation writes the file and
// shows no box; the prompt and the preferences wait for the first showing, which also clears
// FirstRun.
TEST_F(MainWindow, FirstRunPromptsOnceThenOpensThePreferences)
{
    // The first showing opens the preferences window, so that window has to exist before the main
    // one is shown.
    Form9 = Platform::CreateForm<TForm9>();
    Create();
    EXPECT_TRUE(Settings.FirstRun);
    EXPECT_TRUE(Platform::FileExists(dir.File("Pellory.dat")));
    EXPECT_TRUE(services.Boxes.Shown.empty()) << "no prompt before the window is shown";

    // Both the closer and the answer must be ready before Show, which does not return until the
    // prompt is answered and the preferences dialog is closed.
    TDialogCloser closer;
    services.Boxes.Answer(Platform::mrOk);
    form->Show();
    ASSERT_EQ(services.Boxes.Shown.size(), 1u);
    EXPECT_EQ(services.Boxes.Shown[0].Title, "Information");
    EXPECT_EQ(services.Boxes.Shown[0].Text, kFirstRunPrompt);
    EXPECT_EQ(services.Boxes.Shown[0].Buttons, Platform::mbOK);
    ASSERT_EQ(closer.Opened.size(), 1u);
    EXPECT_EQ(closer.Opened[0], "TForm9");
    EXPECT_FALSE(Settings.FirstRun);

    // Later activations, after a box or dialog of the program closes, do not repeat it.
    const int activations = form->Activations;
    // Any box will do: closing it activates the main window again. The count of boxes then reaches
    // two, the prompt and this one, and no second preferences dialog opens.
    services.Boxes.Answer(Platform::mrOk);
    Platform::MessageDlg("x", Platform::TMsgDlgType::Warning, Platform::mbOK);
    EXPECT_GT(form->Activations, activations);
    EXPECT_EQ(services.Boxes.Shown.size(), 2u);
    EXPECT_EQ(closer.Opened.size(), 1u);
}

TEST_F(MainWindow, NoPromptWhenTheSettingsFileExists)
{
    // The edit changes nothing, so the file holds plain defaults. Its presence is enough to make
    // this an ordinary start.
    PrepareSettings([](TSettings&) {});
    Create();
    form->Show();
    EXPECT_FALSE(Settings.FirstRun);
    EXPECT_TRUE(services.Boxes.Shown.empty());
}

TEST_F(MainWindow, CriterionLineByCode)
{
    // Dates are day numbers with the time of day as the fraction, so 0.5 is noon. The line for
    // code 1 takes its date from this clock, the line for code 2 from DateFrom and DateTo.
    services.Clock.SetNow(EncodeDate(1997, 4, 13) + 0.5);
    Settings.DateFrom = Settings.DateTo = EncodeDate(1997, 4, 13);
    Settings.LastCheckNumber = 101;
    Settings.StartNumber = 250;
    Settings.RangeStart = 300;
    Settings.RangeEnd = 320;
    struct Case {
        std::uint8_t code;
        const char* line;
    };
    // Each criterion is a single bit, and each number in Settings differs from the others, so a
    // line that took the wrong field would show it: 101 for code 4, 250 for code 8, 300 and 320
    // for code 16.
    const Case cases[] = {
        {1, "Print ALL Checks with Todays Date: 4/13/97"},
        {2, "Print Checks with Dates between: Apr 13, 97 and Apr 13, 97"},
        {4, "Print ALL Checks after 101, Last Check Printed"},
        {8, "Print All Checks from Number 250 to last check found"},
        {16, "Print All Checks between Numbers: 300 and 320"},
        {32, "Select Checks to Print from list"},
    };
    for (const Case& c : cases) {
        Settings.SetPrintCriteria(c.code);
        EXPECT_EQ(CriteriaLine(Settings).value_or("<none>"), c.line) << int(c.code);
    }
    // The date-range line leaves the program's dates in the long form.
    EXPECT_EQ(FormatDate(EncodeDate(1997, 4, 13)), "April 13, 1997");
    // 0x110 is 256 + 16. The low byte is 16, the number range, and the 256 lies in the next byte,
    // which is ignored.
    Settings.PrintCriteriaSlot = 0x110; // the slot's other bytes do not change the code
    EXPECT_EQ(CriteriaLine(Settings).value_or("<none>"), "Print All Checks between Numbers: 300 and 320");
    // The code is matched as a whole and not bit by bit: 3 is 1 + 2, yet it gives neither of their
    // lines. No criterion at all, 64 and 255 give none either.
    for (std::uint8_t code : {0, 3, 64, 255}) {
        Settings.SetPrintCriteria(code);
        EXPECT_FALSE(CriteriaLine(Settings).has_value()) << int(code);
    }
}

TEST_F(MainWindow, CreationSetsTheLinesSlotsAndBoxes)
{
    const std::string sig = TestBitmap("testsig.bmp");
    // The file asks for things that cannot all hold, two signatures at once and a logo without a
    // file, to show how creation settles them. LastCheckNumber is left alone, so the 101 in the
    // expected line comes from the defaults.
    PrepareSettings([&](TSettings& s) {
        s.SetPrintCriteria(CriterionAfterLast);
        s.HisSignatureFile = sig;
        s.HerSignatureFile = sig;
        s.PrintHisSignature = true;
        s.PrintHerSignature = true;
        s.PrintLogo = true; // ticked although no logo file is chosen
    });
    Create();
    EXPECT_EQ(form->ui.Label4->text(), "Print ALL Checks after 101, Last Check Printed");
    // The window has not been shown yet, so isVisible would be false for its children. isVisibleTo
    // asks whether the picture would appear once the window does.
    EXPECT_TRUE(form->ui.Image1->isVisibleTo(form));
    EXPECT_FALSE(form->ui.Image1->pixmap().isNull());
    EXPECT_TRUE(form->ui.Image2->isVisibleTo(form));
    // Both signatures ticked in the file: the first one wins.
    EXPECT_TRUE(form->ui.CheckBox1->isChecked());
    EXPECT_FALSE(form->ui.CheckBox3->isChecked());
    // The choice between the two signatures is written back to Settings as well, so the boxes and
    // the next save agree.
    EXPECT_TRUE(Settings.PrintHisSignature);
    EXPECT_FALSE(Settings.PrintHerSignature);
    // No logo file: the box is disabled and the picture stays empty.
    EXPECT_FALSE(form->ui.CheckBox2->isEnabled());
    // Disabling the box does not clear it: the tick from the file stays.
    EXPECT_TRUE(form->ui.CheckBox2->isChecked());
    EXPECT_FALSE(form->ui.Image3->isVisibleTo(form));
    EXPECT_TRUE(form->ui.Image3->pixmap().isNull());
    EXPECT_TRUE(form->StartupPending);
}

TEST_F(MainWindow, SignatureBoxesExcludeEachOther)
{
    // Both slots need a file, because a box without one is disabled and click() does nothing on a
    // disabled box.
    PrepareSettings([](TSettings& s) { s.HisSignatureFile = s.HerSignatureFile = TestBitmap("testsig.bmp"); });
    Create();
    form->ui.CheckBox3->click();
    EXPECT_TRUE(Settings.PrintHerSignature);
    // No logo file is chosen here, so the box is enabled by hand to let the click through.
    form->ui.CheckBox2->setEnabled(true);
    form->ui.CheckBox2->click();
    EXPECT_TRUE(Settings.PrintLogo);
    form->ui.CheckBox1->click();
    EXPECT_TRUE(Settings.PrintHisSignature);
    EXPECT_FALSE(Settings.PrintHerSignature);
    EXPECT_FALSE(form->ui.CheckBox3->isChecked());
    EXPECT_TRUE(Settings.PrintLogo) << "the logo is independent of the signatures";
    form->ui.CheckBox3->click();
    EXPECT_FALSE(Settings.PrintHisSignature);
    EXPECT_FALSE(form->ui.CheckBox1->isChecked());
    // A second click on a ticked box clears it and does not tick the other, so unlike radio
    // buttons the two may both be off.
    form->ui.CheckBox3->click();
    EXPECT_FALSE(Settings.PrintHerSignature);
    EXPECT_FALSE(Settings.PrintHisSignature);
}

TEST_F(MainWindow, ChoosingAndCancellingBitmapFiles)
{
    PrepareSettings([](TSettings&) {});
    Create();
    EXPECT_FALSE(form->ui.CheckBox1->isEnabled());
    const std::string sig = TestBitmap("testsig.bmp");
    // One answer for each of the four menu commands below, in this order: a file, a cancelled
    // dialog, an empty name and a file. Adding a command in between shifts the rest.
    services.FileDialogs.Answers = {sig, std::nullopt, std::string(), TestBitmap("TestLogo.bmp")};

    form->ui.G1->trigger();
    EXPECT_EQ(Settings.HisSignatureFile, sig);
    EXPECT_TRUE(form->ui.CheckBox1->isEnabled());
    EXPECT_FALSE(form->ui.CheckBox1->isChecked()) << "choosing a file does not tick its box";
    EXPECT_TRUE(form->ui.Image1->isVisibleTo(form));

    form->ui.GetHERSignature1->trigger(); // cancelled
    EXPECT_EQ(Settings.HerSignatureFile, "No File Selected");
    EXPECT_FALSE(form->ui.CheckBox3->isEnabled());
    form->ui.GetHERSignature1->trigger(); // an empty name
    EXPECT_EQ(Settings.HerSignatureFile, "No File Selected");

    form->ui.GetLogoFile1->trigger();
    EXPECT_EQ(Settings.LogoFile, TestBitmap("TestLogo.bmp"));
    EXPECT_TRUE(form->ui.CheckBox2->isEnabled());
    EXPECT_EQ(form->OpenDialog1.Title, "Select Signature File");
    EXPECT_EQ(form->OpenDialog1.Filter, "BitMap Files (*.BMP)");
    EXPECT_EQ(form->OpenDialog2.Title, "Select Logo File");
    EXPECT_EQ(form->OpenDialog2.Filter, "BitMap Files (*.bmp)");
    EXPECT_TRUE(services.Boxes.Shown.empty());
}

TEST_F(MainWindow, BitmapPathLongerThanTheSettingsFileHoldsIsRefused)
{
    PrepareSettings([](TSettings&) {});
    Create();
    // 1 + 250 + 6 = 257 characters, three more than the 254 allowed. No such file exists, yet the
    // box speaks of the length, so the length is judged before the file is opened.
    const std::string longPath = "/" + std::string(250, 'd') + "/s.bmp";
    services.FileDialogs.Answers = {longPath};
    services.Boxes.Answer(Platform::mrOk);
    form->ui.G1->trigger();
    ASSERT_EQ(services.Boxes.Shown.size(), 1u);
    EXPECT_EQ(services.Boxes.Shown[0].Title, "Warning");
    EXPECT_EQ(services.Boxes.Shown[0].Text,
              "The name of this file is longer than the 254 characters that can be kept, so it was not chosen. "
              "Move or rename the file and choose it again:\r" +
                  longPath);
    EXPECT_EQ(Settings.HisSignatureFile, "No File Selected");
    EXPECT_FALSE(form->ui.CheckBox1->isEnabled());
}

TEST_F(MainWindow, AFileThatIsNoPictureIsNotChosenAndTheMessageNamesItAndTheSlot)
{
    PrepareSettings([](TSettings& s) { s.HisSignatureFile = TestBitmap("testsig.bmp"); });
    Create();
    // The file begins with the letters BM, as a bitmap does, but no valid header follows, so it
    // fails while being read.
    WriteAll(dir.File("broken.bmp"), "BM this is not a bitmap");
    // The content does not matter here: the file is refused for its extension, as the expected
    // message shows.
    WriteAll(dir.File("picture.png"), "x");
    QAction* his = form->ui.G1;
    QAction* hers = form->ui.GetHERSignature1;
    QAction* logo = form->ui.GetLogoFile1;
    struct Case {
        QAction* command;
        std::string file;
        std::string text;
    };
    // Each slot gets a different failure: content that is no bitmap, a file that was never
    // written, and an extension that is not known. The HIS slot already has a picture, so its case
    // also shows that a former choice survives.
    const Case cases[] = {
        {logo, dir.File("broken.bmp"),
         "The file \"" + dir.File("broken.bmp") +
             "\" was not chosen as the logo, which stays as it was: "
             "Bitmap image is not valid."},
        {hers, dir.File("missing.bmp"),
         "The file \"" + dir.File("missing.bmp") +
             "\" was not chosen as the HERs signature, which stays as it was: "
             "Cannot open file " +
             dir.File("missing.bmp") + "."},
        {his, dir.File("picture.png"),
         "The file \"" + dir.File("picture.png") +
             "\" was not chosen as the HIS signature, which stays as it was: "
             "Unknown picture file extension (.png)."},
    };
    // Taken before the first refusal. The pictures are compared as QImage, whose comparison looks
    // at the pixels.
    const QImage hisPicture = form->ui.Image1->pixmap().toImage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Emptied for each case, so that the count of one below means one box for this choice.
        services.Boxes.Shown.clear();
        services.FileDialogs.Answers = {c.file};
        services.Boxes.Answer(Platform::mrOk);
        c.command->trigger();
        ASSERT_EQ(services.Boxes.Shown.size(), 1u);
        const auto& box = services.Boxes.Shown.back();
        EXPECT_EQ(box.Text, c.text);
        EXPECT_EQ(box.Kind, Platform::TMsgDlgType::Warning);
        // Each slot is as it was: no file and a disabled box, or its own picture.
        EXPECT_EQ(Settings.LogoFile, "No File Selected");
        EXPECT_FALSE(form->ui.CheckBox2->isEnabled());
        EXPECT_TRUE(form->ui.Image3->pixmap().isNull());
        EXPECT_EQ(Settings.HerSignatureFile, "No File Selected");
        EXPECT_FALSE(form->ui.CheckBox3->isEnabled());
        EXPECT_EQ(Settings.HisSignatureFile, TestBitmap("testsig.bmp"));
        EXPECT_TRUE(form->ui.CheckBox1->isEnabled());
        EXPECT_EQ(form->ui.Image1->pixmap().toImage(), hisPicture);
    }
    // The program goes on: the next choice works.
    services.FileDialogs.Answers = {TestBitmap("TestLogo.bmp")};
    // Uses the slot that was refused first, which shows that a refusal leaves its command usable.
    form->ui.GetLogoFile1->trigger();
    EXPECT_FALSE(form->ui.Image3->pixmap().isNull());
    EXPECT_TRUE(form->ui.CheckBox2->isEnabled());
}

// Paths are the file system's UTF-8; the boxes once showed "café" as "cafÃ©".
TEST_F(MainWindow, PathsInBoxesShowTheirOwnLetters)
{
    const auto NotChosen = [](const std::string& file) {
        return "The file \"" + file + "\" was not chosen as the logo, which stays as it was: ";
    };
    PrepareSettings([](TSettings&) {});
    Create();
    // On disk é is the two bytes C3 A9 and € the three bytes E2 82 AC; in the box's text they are
    // the single bytes E9 and 80 of Windows-1252. A hex escape takes in all hex digits after it,
    // so a name with a letter from a to f right behind one needs its literal split.
    const std::string missing = dir.File("caf\xC3\xA9 \xE2\x82\xAC.bmp"); // "café €.bmp"
    const std::string odd = dir.File("r\xC3\xA9sum\xC3\xA9.j\xC3\xA9");   // "résumé.jé"
    // With é as two bytes each this is 261 bytes, or 259 letters, so it is over the limit of 254
    // whichever way it is counted.
    const std::string longPath = "/" + std::string(250, 'd') + "/\xC3\xA9t\xC3\xA9.bmp";
    // The field text is what the program hands to the message box service, in single bytes; shown
    // is what the Qt box makes of it. Comparing both tells in which of the two steps a letter was
    // lost.
    struct Case {
        std::string file;
        std::string text;
        QString shown;
    };
    const Case cases[] = {
        {missing, NotChosen(dir.File("caf\xE9 \x80.bmp")) + "Cannot open file " + dir.File("caf\xE9 \x80.bmp") + ".",
         QString::fromUtf8(NotChosen(missing) + "Cannot open file " + missing + ".")},
        {odd, NotChosen(dir.File("r\xE9sum\xE9.j\xE9")) + "Unknown picture file extension (.j\xE9).",
         QString::fromUtf8(NotChosen(odd) + "Unknown picture file extension (.j\xC3\xA9).")},
        {longPath, std::string(BitmapPathTooLongText) + "/" + std::string(250, 'd') + "/\xE9t\xE9.bmp",
         Platform::DisplayText(BitmapPathTooLongText) + QString::fromUtf8(longPath)},
    };
    for (const Case& c : cases) {
        services.FileDialogs.Answers = {c.file};
        services.Boxes.Answer(Platform::mrOk);
        form->ui.GetLogoFile1->trigger();
        ASSERT_FALSE(services.Boxes.Shown.empty());
        // Boxes are not cleared between the cases, so the newest one is taken.
        const auto& box = services.Boxes.Shown.back();
        EXPECT_EQ(box.Text, c.text);
        // Built without a parent, so the test owns the box and frees it. It is never run; its text
        // is enough.
        std::unique_ptr<QMessageBox> shown(Platform::TQtMessageBoxes::Build(box, nullptr));
        EXPECT_EQ(shown->text(), c.shown);
    }
}

// An empty bitmap name once showed "Unknown picture file extension (.)." at every start.
TEST_F(MainWindow, EmptyBitmapNameIsNoFileSelected)
{
    // The logo is ticked as well, so an empty name that was taken for a file would be loaded and
    // would raise a box.
    PrepareSettings([](TSettings& s) {
        s.HisSignatureFile = "";
        s.LogoFile = "";
        s.PrintLogo = true;
    });
    services.Boxes.AnswerUnexpected = true;
    Create();
    // The text after << is evaluated when the expectation fails, that is when there is at least
    // one box, so Shown[0] is not read from an empty list.
    EXPECT_TRUE(services.Boxes.Shown.empty()) << services.Boxes.Shown[0].Text;
    // Creation replaces the empty name in Settings by the usual text for no file, so the next save
    // writes that text.
    EXPECT_EQ(Settings.HisSignatureFile, "No File Selected");
    EXPECT_EQ(Settings.LogoFile, "No File Selected");
    EXPECT_FALSE(form->ui.CheckBox1->isEnabled());
    EXPECT_FALSE(form->ui.CheckBox2->isEnabled());
    EXPECT_TRUE(form->ui.Image3->pixmap().isNull());
}

TEST_F(MainWindow, BadPictureAtStartIsReportedAndStartGoesOn)
{
    WriteAll(dir.File("broken.bmp"), "BM not a bitmap");
    PrepareSettings([&](TSettings& s) {
        s.HisSignatureFile = dir.File("broken.bmp");
        s.BypassMainMenu = true;
    });
    // The box comes during creation, so its answer has to be queued before Create.
    services.Boxes.Answer(Platform::mrOk);
    Create();
    ASSERT_EQ(services.Boxes.Shown.size(), 1u);
    EXPECT_EQ(services.Boxes.Shown[0].Text, "Bitmap image is not valid.");
    EXPECT_TRUE(form->StartupPending) << "the settings loaded, so the start-up print still runs";
}

TEST_F(MainWindow, FailedSettingsLoadIsReportedAndACompleteFileIsWrittenAtTheEnd)
{
    PrepareSettings([](TSettings& s) {
        s.LastCheckNumber = 777;
        s.AccountName = "Savings";
        s.BypassMainMenu = true;
    });
    const std::string path = dir.File("Pellory.dat");
    const std::string bytes = ReadAll(path);
    // The file is 205 bytes plus a part that varies with the settings, and s is the size of that
    // part. It lies before the cut, so the offset below has to include it.
    const std::size_t s = bytes.size() - 205;
    // Keeps 83 + s of the 205 + s bytes, so the last 122 are missing.
    WriteAll(path, bytes.substr(0, 81 + s + 2)); // ends inside field 20
    services.Boxes.Answer(Platform::mrOk);
    Create();
    ASSERT_EQ(services.Boxes.Shown.size(), 1u);
    EXPECT_EQ(services.Boxes.Shown[0].Title, "Pellory");
    EXPECT_EQ(services.Boxes.Shown[0].Text, "Read beyond end of file.");
    // Fields read before the end was met keep their values from the file; a failed load does not
    // throw them away.
    EXPECT_EQ(Settings.LastCheckNumber, 777);
    EXPECT_EQ(Settings.AccountName, "Savings");
    EXPECT_FALSE(Settings.BypassMainMenu) << "field 20 and later keep their start-up values";
    EXPECT_FALSE(form->StartupPending);
    // Called directly, because the flag alone would not prove that the print run stays away after
    // a failed load.
    form->StartupPrint(); // would show a box of the print run: none may come
    EXPECT_EQ(services.Boxes.Shown.size(), 1u);

    // The destruction saves although the load failed, and it writes all the fields: those that
    // were read and the start-up values of the others. The length is the same 205 + s as before
    // the cut.
    delete form;
    form = nullptr;
    Form1 = nullptr;
    ASSERT_EQ(ReadAll(path).size(), 205 + s) << "a complete file at the end";
    // Reset first, so that the 777 below can come only from the file.
    Settings = TSettings();
    ReadSettingsFile(path, Settings);
    EXPECT_EQ(Settings.LastCheckNumber, 777);
    EXPECT_EQ(Settings.AccountIndex, 0);
}

TEST_F(MainWindow, ExitSavesTwiceWithTheSameContent)
{
    PrepareSettings([](TSettings&) {});
    Create();
    form->Show();
    // Changed in memory after the load, so this number gets into the file only through a save.
    Settings.LastCheckNumber = 4321;
    const std::string path = dir.File("Pellory.dat");
    const ino_t before = Inode(path);
    form->ui.Exit1->trigger();
    EXPECT_FALSE(form->isVisible());
    const ino_t afterExit = Inode(path);
    const std::string atExit = ReadAll(path);
    // A save puts a new file in place of the old one, so the inode changes even when the content
    // would be the same.
    EXPECT_NE(afterExit, before) << "Exit writes the file";
    delete form;
    form = nullptr;
    Form1 = nullptr;
    // Compared with the number after Exit and not with the first one: a file system may give out a
    // freed number again, so only neighbouring saves can be told apart this way.
    EXPECT_NE(Inode(path), afterExit) << "the destruction writes it again";
    EXPECT_EQ(ReadAll(path), atExit);
    Settings = TSettings();
    ReadSettingsFile(path, Settings);
    EXPECT_EQ(Settings.LastCheckNumber, 4321);
}

TEST_F(MainWindow, FailedSaveAtExitKeepsTheWindowOpen)
{
    PrepareSettings([](TSettings&) {});
    Create();
    form->Show();
    // This directory is never made, so the save has nowhere to write and fails.
    Settings.ProgramDir = dir.File("gone");
    services.Boxes.Answer(Platform::mrOk);
    form->ui.Exit1->trigger();
    ASSERT_EQ(services.Boxes.Shown.size(), 1u);
    EXPECT_EQ(services.Boxes.Shown[0].Text, "Invalid filename.");
    // Exit saves before it closes, and a failed save stops the closing, so the user can still act
    // on the settings in memory.
    EXPECT_TRUE(form->isVisible());
    // The destruction's failed save is reported too, and the end goes on.
    services.Boxes.Answer(Platform::mrOk);
    // The second answer is queued before the delete, because the destructor tries to save again
    // and raises its own box. The error must not leave the destructor.
    delete form;
    form = nullptr;
    Form1 = nullptr;
    EXPECT_EQ(services.Boxes.Shown.size(), 2u);
}

TEST_F(MainWindow, PathTooLongSavesNothing)
{
    // Local to the test, so it is gone before TearDown runs. The window is therefore deleted in
    // the test body, while the directory still exists and can be looked into.
    TTempDir longDir {"PROGRAMFILES"};
    services.Location.Directory = longDir.Path();
    services.Boxes.Answer(Platform::mrOk);
    Create();
    EXPECT_TRUE(Settings.PathTooLong);
    EXPECT_FALSE(form->StartupPending);
    delete form;
    form = nullptr;
    Form1 = nullptr;
    EXPECT_FALSE(Platform::FileExists(longDir.File("Pellory.dat")));
    // The one box comes at creation. The destruction skips the save without a further message.
    EXPECT_EQ(services.Boxes.Shown.size(), 1u);
}

TEST_F(MainWindow, HelpTopicsAndF1)
{
    PrepareSettings([](TSettings&) {});
    Create();
    form->ui.HelpTopics1->trigger();
    // The menu item asks for its topic by name, and the fake help service records the name;
    // HelpContext is the number the window itself carries.
    EXPECT_EQ(services.Help.Topics, std::vector<std::string> {"Main Menu"});
    EXPECT_EQ(form->HelpContext, 501);
}

TEST_F(MainWindow, ControlsAndMenus)
{
    PrepareSettings([](TSettings&) {});
    Create();
    EXPECT_EQ(form->windowTitle(), "Pellory!");
    EXPECT_EQ(form->ui.Button1->text(), "Print Checks");
    EXPECT_TRUE(form->ui.Button1->font().bold());
    EXPECT_EQ(form->ui.Button2->text(), "Adjust Check Coordinates");
    EXPECT_EQ(form->ui.Button3->text(), "Set Print Criteria");
    EXPECT_EQ(form->ui.Label7->text(), "HIS");
    EXPECT_EQ(form->ui.Label9->text(), "or");
    EXPECT_EQ(form->ui.Label8->text(), "HERs");
    EXPECT_EQ(form->ui.CheckBox1->text(), "Print Signature:");
    EXPECT_EQ(form->ui.CheckBox3->text(), "Print Signature:");
    EXPECT_EQ(form->ui.CheckBox2->text(), "Print Logo:");
    // The & marks the letter underlined for the Alt key and is part of the text Qt returns. It is
    // no shortcut, so the shortcuts are empty even for the items that have one.
    const std::vector<std::pair<QAction*, const char*>> items = {
        {form->ui.Print1, "&Print..."},
        {form->ui.PrintSetup1, "P&rint Setup..."},
        {form->ui.PrintQif1, "Print Checks from QIF File..."},
        {form->ui.G1, "Get HIS Signature File"},
        {form->ui.GetHERSignature1, "Get HER Signature File"},
        {form->ui.GetLogoFile1, "Get Logo File"},
        {form->ui.Exit1, "E&xit"},
        {form->ui.CheckSize1, "Check Size"},
        {form->ui.CheckstoPrint1, "Print Criteria"},
        {form->ui.Preferences1, "Preferences"},
        {form->ui.HelpTopics1, "Help Topics"},
        {form->ui.About2, "About"},
    };
    for (const auto& [action, text] : items) {
        EXPECT_EQ(action->text(), text);
        EXPECT_TRUE(action->shortcut().isEmpty()) << text;
    }
    EXPECT_EQ(form->ui.File1->title(), "File");
    EXPECT_EQ(form->ui.Setup1->title(), "Setup");
    EXPECT_EQ(form->ui.About1->title(), "Help");
}

TEST_F(MainWindow, ScalesOnceAtItsFirstShowing)
{
    // An 800-pixel screen: the main window's factor is 1.1. Print Checks is 134
    // wide at left 16: step 4 gives left 18 and width 147, step 6 the edges
    // 19.8 -> 20 and 181.5 -> 182, so 162 wide.
    services.Screen.width = 800;
    PrepareSettings([](TSettings&) {});
    Create();
    // Creation leaves the design size; the scaling waits for the first showing.
    EXPECT_EQ(form->ui.Button1->width(), 134);
    form->Show();
    EXPECT_TRUE(form->Form1Scaled);
    // The height goes the same way as the width: top 14 and height 45 become 15 and 50 in step 4,
    // then the edges 16.5 -> 17 and 71.5 -> 72 in step 6, so 55 high.
    EXPECT_EQ(form->ui.Button1->geometry(), QRect(20, 17, 162, 55));
    // Fixed at its scaled size: the window manager can neither resize nor maximise it.
    EXPECT_GT(form->width(), 500);
    EXPECT_EQ(form->minimumSize(), form->size());
    EXPECT_EQ(form->maximumSize(), form->size());
    // Without the Form1Scaled mark the second showing would multiply the sizes by 1.1 again.
    form->Hide();
    form->Show();
    EXPECT_EQ(form->ui.Button1->width(), 162) << "a second showing keeps the size";
}

// The preparation of the first showing during the splash draws a stand-in: the
// window itself, its controls, fonts and texts stay as they were, and its first
// showing scales it as it would have without.
// The start-up makes the main window's controls once the splash is up: the
// settings file and the pictures are still read at creation, with their boxes,
// and the controls then show what a window made at once shows.
TEST_F(MainWindow, ControlsMadeAfterTheSplashShowWhatCreationRead)
{
    const std::string sig = TestBitmap("testsig.bmp");
    const std::string logo = TestBitmap("TestLogo.bmp");
    const std::string broken = dir.File("broken.bmp");
    WriteAll(broken, "BM not a bitmap");
    struct TCase {
        const char* name;
        int ppi;
        std::function<void(TSettings&)> edit;
        bool truncate; // the settings file ends too early
    };
    // Each case is built twice and the two windows are compared, so no expected values are listed
    // here. The cases cover what creation has to remember for later: settled ticks, pictures at
    // another density, a failed picture and a failed load.
    const TCase cases[] = {
        {"both signatures ticked, no logo file", 96,
         [&](TSettings& s) {
             s.SetPrintCriteria(CriterionAfterLast);
             s.HisSignatureFile = sig;
             s.HerSignatureFile = sig;
             s.PrintHisSignature = s.PrintHerSignature = s.PrintLogo = true;
         },
         false},
        {"every slot, at 120 pixels per inch", 120,
         [&](TSettings& s) {
             s.SetPrintCriteria(CriterionNumberRange);
             s.HerSignatureFile = sig;
             s.LogoFile = logo;
             s.PrintHerSignature = s.PrintLogo = true;
         },
         false},
        {"a picture that cannot be read", 96,
         [&](TSettings& s) {
             s.HisSignatureFile = sig;
             s.HerSignatureFile = broken;
             s.LogoFile = logo;
             s.PrintLogo = true;
         },
         false},
        {"a settings file that cannot be read", 96, [&](TSettings& s) { s.HisSignatureFile = sig; }, true},
    };
    // Run before each of the two creations, because deleting the first window saves over the file;
    // without this the second would start from other settings, and in the last case from a
    // complete file.
    auto prepare = [&](const TCase& c) {
        services.Screen.ppi = c.ppi;
        PrepareSettings(c.edit);
        if (c.truncate) {
            const std::string path = dir.File("Pellory.dat");
            const std::string bytes = ReadAll(path);
            WriteAll(path, bytes.substr(0, bytes.size() / 2));
        }
        services.Boxes.Shown.clear();
        services.Boxes.AnswerUnexpected = true;
    };
    // Writes down what a user could see of the window and its children, as text, so that a
    // difference can be read in the failure message. Pictures go in by their size and a hash of
    // their bits; an empty one counts as 0x0.
    auto snapshot = [this] {
        QStringList state {
            QStringLiteral("%1x%2 at %3,%4").arg(form->width()).arg(form->height()).arg(form->x()).arg(form->y()),
            form->font().toString(), QString::number(form->StartupPending)};
        for (QWidget* w : form->findChildren<QWidget*>()) {
            const QRect g = w->geometry();
            state << w->objectName() +
                         QStringLiteral(" %1,%2 %3x%4 ").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()) +
                         w->font().toString() +
                         QStringLiteral(" shown %1 enabled %2").arg(w->isVisibleTo(form)).arg(w->isEnabled());
            if (auto* label = qobject_cast<QLabel*>(w)) {
                const QImage image = label->pixmap().toImage();
                state << label->text() +
                             QStringLiteral(" picture %1x%2 %3")
                                 .arg(image.width())
                                 .arg(image.height())
                                 .arg(qHashBits(image.constBits(), static_cast<size_t>(image.sizeInBytes())));
            }
            // Check boxes are abstract buttons too, so this records their ticks.
            if (auto* box = qobject_cast<QAbstractButton*>(w)) state << QString::number(box->isChecked());
        }
        return state.join('\n').toStdString();
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        prepare(c);
        Create();
        const std::string atOnce = snapshot();
        // Boxes and settings are copied now, because the next prepare clears the one and resets
        // the other.
        const std::vector<Platform::TMessageBox> boxesAtOnce = services.Boxes.Shown;
        const TSettings settingsAtOnce = Settings;
        delete form;
        form = nullptr;

        prepare(c);
        form = Platform::CreateForm<TForm1>(TForm1::TControls::AfterSplash);
        Form1 = form;
        // Stops the test when the counts differ, since the loop below uses the same index in both
        // lists.
        ASSERT_EQ(services.Boxes.Shown.size(), boxesAtOnce.size()) << "the boxes come at creation";
        for (std::size_t i = 0; i < boxesAtOnce.size(); ++i)
            EXPECT_EQ(services.Boxes.Shown[i].Text, boxesAtOnce[i].Text);
        EXPECT_EQ(form->ui.Button1, nullptr) << "no controls before the splash";
        // Runs the work that creation left for later, which makes the controls. In the program the
        // splash does this once it is painted.
        Platform::RunWorkAfterSplashShown();
        ASSERT_NE(form->ui.Button1, nullptr);
        EXPECT_EQ(snapshot(), atOnce);
        // Compared in the form in which they are saved, which covers each field that goes into the
        // file.
        EXPECT_EQ(SerializeSettings(Settings), SerializeSettings(settingsAtOnce));
        EXPECT_EQ(services.Boxes.Shown.size(), boxesAtOnce.size()) << "no box while the controls are made";
        delete form;
        form = nullptr;
    }
}

TEST_F(MainWindow, PreparingTheFirstShowingAheadLeavesTheWindowAsItWas)
{
    services.Screen.width = 1024;
    PrepareSettings([](TSettings& s) {
        s.SetPrintCriteria(CriterionAfterLast);
        s.LastCheckNumber = 101;
    });
    Create();
    // The mark Form1Scaled is part of the state, so a preparation that scaled the real window, or
    // just marked it as scaled, would show.
    auto snapshot = [this] {
        QStringList state {QString::number(form->width()), QString::number(form->height()),
                           QString::number(form->Form1Scaled)};
        for (QWidget* w : form->findChildren<QWidget*>()) {
            const QRect g = w->geometry();
            state << w->objectName() +
                         QStringLiteral(" %1,%2 %3x%4 ").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()) +
                         w->font().toString() + QString::number(w->isVisible());
            if (auto* label = qobject_cast<QLabel*>(w)) state << label->text();
        }
        return state;
    };
    const QStringList before = snapshot();
    // Counted because the preparation makes a top-level window of its own, which must not be left
    // behind.
    const int windows = QApplication::topLevelWidgets().size();
    Platform::PreparePendingFirstShows(Platform::SteadySeconds() + 60);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows) << "the stand-in is gone";
    form->Show();
    EXPECT_TRUE(form->Form1Scaled);
    // 1024 pixels: factor 1.2, as ScalesOnceAtItsFirstShowing works it out for 1.1.
    EXPECT_EQ(form->ui.Button1->width(), Platform::MulDiv(RoundHalfEven(134 * 1.2f), 1200, 1000));
}

TEST_F(MainWindow, NoScalingOnADesignSizedScreen)
{
    // 640 pixels is the width the design was made for, so the factor is 1 and the button keeps its
    // design place and size. The window is marked as scaled all the same.
    services.Screen.width = 640;
    PrepareSettings([](TSettings&) {});
    Create();
    form->Show();
    EXPECT_TRUE(form->Form1Scaled);
    EXPECT_EQ(form->ui.Button1->geometry(), QRect(16, 14, 134, 45));
}
