// The "Print Checks" command and the export from Quicken, against a scripted list
// of windows, the recording keyboard, the clock double and recorded boxes.
#include "quicken/PrintChecks.h"

#include "core/Dates.h"
#include "platform/Files.h"
#include "support/Doubles.h"
#include "support/KeyboardDoubles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace Pellory;
using namespace PelloryTest;

namespace {

// The handle values matter beyond identity: the window double records calls as text, so
// expectations such as "SetForegroundWindow 100" spell these numbers out.
constexpr HWND QuickenMain = 100;
constexpr HWND QifDialog = 200;

// The library entry is a plain C function with no object to hang state on, so its log and its
// answers live at namespace level. The fixture's constructor empties both.
std::vector<std::string> LibraryScripts;
std::vector<std::int32_t> LibraryAnswers; // one per call, 0 when they run out

// Stands in for the export library. The script arrives with its length in the first byte and its
// text after it, without relying on a closing zero, so one call can carry at most 255 characters.
// Answers are used up from the front: with {3, 4} the first call returns 3, the second 4 and a
// third 0.
extern "C" std::int32_t ExportLibraryEntry(const unsigned char* script)
{
    LibraryScripts.emplace_back(reinterpret_cast<const char*>(script + 1), script[0]);
    if (LibraryAnswers.empty()) return 0;
    const std::int32_t answer = LibraryAnswers.front();
    LibraryAnswers.erase(LibraryAnswers.begin());
    return answer;
}

std::string Tabs(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += "{TAB}";
    return s;
}

// Makes a file that even root cannot delete; false where the file system can't.
bool MakeImmutable(const std::string& path, bool on)
{
    // Read-only access is enough, since the flags are changed through ioctl and not by writing to
    // the file.
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    // The present flags are read first so that only the immutable bit changes; setting a bare
    // value would drop the file's other attributes.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// Each test gets fresh doubles and settings from this fixture, but the window handles, key latches
// and library entry are globals that outlive a test, so the constructor resets them by hand. The
// default settings describe version 0, account "Checking" at index 2 and the fixed start date.
// Tests change only what they are about.
class ExportTest : public ::testing::Test {
protected:
    ExportTest()
    {
        QuickenWindow = ExportDialogWindow = 0;
        AltLatch = CtrlLatch = ShiftLatch = CtrlAltLatch = false;
        DllEntry = nullptr;
        LibraryScripts.clear();
        LibraryAnswers.clear();

        settings.ProgramDir = dir.Path();
        settings.AccountName = "Checking";
        // With "Checking" this makes the script type "CC": the account's first letter, once for
        // each step of the index.
        settings.AccountIndex = 2;
        settings.QuickenVersion = 0;
        settings.ExtractWithinDays = false;
        settings.ExtractDays = 30;

        // Other programs' windows around Quicken's, in the system's order.
        keys.Windows.Add(10, "Qui");
        // Windows 10, 11 and 12 are near misses placed ahead of the real ones: too short, wrong
        // case, too short. A search that ignored case or accepted a partial word would stop at one
        // of them.
        keys.Windows.Add(11, "quicken notes");
        keys.Windows.Add(QuickenMain, "Quicken 6 - HOME - [Account List]");
        keys.Windows.Add(12, "QI");
        keys.Windows.Add(QifDialog, "QIF Export");
        sender.UseDll = true; // as the main window's sender; the library is absent
    }
    ~ExportTest() override
    {
        DllEntry = nullptr;
        AltLatch = CtrlLatch = ShiftLatch = CtrlAltLatch = false;
    }

    // Makes the library present, with one answer queued per call; an empty list makes each call
    // return 0. It leaves DllEntry alone, so a test that starts over in a loop clears that itself.
    void UseLibrary(std::vector<std::int32_t> answers)
    {
        keys.Libraries.Present = true;
        keys.Libraries.Entry = reinterpret_cast<void*>(&ExportLibraryEntry);
        LibraryAnswers = std::move(answers);
    }

    // What each window received, as text.
    std::string TypedInto(HWND window) const
    {
        // The events are filtered by the window that had the focus when each was sent, then
        // rendered by a fresh recorder. Keys that went astray therefore show up under the window
        // that really got them.
        TRecordingKeyboard only;
        for (const TKeyEvent& e : keys.Keyboard.Events)
            if (e.Focus == window) only.Events.push_back(e);
        return only.Typed();
    }

    // The print run is replaced by a callback that notes the address of the settings it was given,
    // so a test can count the runs and check that the caller's own object was passed on.
    void PrintChecksNow() { PrintChecks(settings, sender, [this](TSettings& s) { runs.push_back(&s); }); }

    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const TMessageBox& box : services.Boxes.Shown) texts.push_back(box.Text);
        return texts;
    }

    // The size check is fatal so that Shown[0] is not read from an empty list, but it ends only
    // this helper and the calling test carries on. Shown accumulates, so a test with several cases
    // clears it before each one.
    void ExpectOneBox(TMsgDlgType kind, const std::string& text)
    {
        ASSERT_EQ(services.Boxes.Shown.size(), 1u) << "boxes shown";
        const TMessageBox& box = services.Boxes.Shown[0];
        EXPECT_EQ(box.Kind, kind);
        EXPECT_EQ(box.Title, DialogTitle(kind));
        EXPECT_EQ(box.Buttons, static_cast<TMsgDlgButtons>(mbOK));
        EXPECT_EQ(box.Text, text);
    }

    TTestServices services;
    TKeyboardServices keys;
    TTempDir dir;
    TSettings settings;
    TSendKey sender;
    std::vector<TSettings*> runs;
};

} // namespace

TEST_F(ExportTest, QuickenNotRunning)
{
    // Relies on the constructor's order, where Quicken is the third window added. The near misses
    // stay in the list, so this also shows that none of them is taken for Quicken.
    keys.Windows.Windows.erase(keys.Windows.Windows.begin() + 2); // Quicken's own window
    services.Boxes.Answer(mrOk);
    PrintChecksNow();
    ExpectOneBox(TMsgDlgType::Warning, "Quicken must be running for this application to work!");
    EXPECT_TRUE(runs.empty());
    EXPECT_TRUE(keys.Keyboard.Events.empty());
    EXPECT_TRUE(keys.Main.Calls.empty()) << "the main window stays as it was";
}

TEST_F(ExportTest, MenuKeysDialogScriptAndWaitsByVersion)
{
    // Version 0 differs from the other two in three ways: one more menu letter, one more closing
    // tab and a longer wait. Versions 1 and 2 are expected to behave alike.
    const struct {
        int Version;
        std::string MenuTyped;
        int ClosingTabs;
        double Wait;
    } cases[] = {
        {0, "<Alt+F>fe", 8, 8.64},
        {1, "<Alt+F>e", 7, 3.456},
        {2, "<Alt+F>e", 7, 3.456},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("QuickenVersion " + std::to_string(c.Version));
        settings.QuickenVersion = c.Version;
        // All cases share one fixture, so the recordings of the previous version must go, or the
        // step positions and time differences below would mix two exports.
        keys.Keyboard.Clear();
        keys.Progress.Steps.clear();
        keys.App.PumpTimes.clear();
        keys.Main.Calls.clear();
        keys.Windows.Calls.clear();
        runs.clear();
        bool hiddenDuringRun = false;
        const double started = services.Clock.SteadySeconds();
        // This calls PrintChecks directly, since the window's visibility has to be sampled while
        // the print run is going on and not after it has returned.
        PrintChecks(settings, sender, [&](TSettings& s) {
            runs.push_back(&s);
            hiddenDuringRun = !keys.Main.Visible;
        });

        EXPECT_TRUE(services.Boxes.Shown.empty());
        ASSERT_EQ(runs, (std::vector<TSettings*>{&settings}));
        EXPECT_TRUE(hiddenDuringRun);
        EXPECT_EQ(keys.Main.Calls, (std::vector<std::string>{"hide"})) << "the print run shows it again";
        EXPECT_EQ(QuickenWindow, QuickenMain);
        EXPECT_EQ(ExportDialogWindow, QifDialog);

        EXPECT_EQ(TypedInto(QuickenMain), c.MenuTyped);
        EXPECT_EQ(TypedInto(QifDialog),
                  dir.Path() + "/Quickdat.QIF{TAB}CC{TAB}1/1/80" + Tabs(c.ClosingTabs) + " ");
        // The order is part of the check: Quicken is brought forward and focused for the menu
        // keys, and the dialog gets the same treatment before its own script.
        EXPECT_EQ(keys.Windows.Calls,
                  (std::vector<std::string>{"SetForegroundWindow 100", "SetFocus 100", "SetForegroundWindow 200",
                                            "SetFocus 200"}));

        // The pause: 1.5552 s after the menu keys without processing messages,
        // then the progress window for the export wait, then the dialog's keys.
        const auto& steps = keys.Progress.Steps;
        // The checks below index the first three steps and the last one, so at least show, front,
        // one gauge and close must exist.
        ASSERT_GE(steps.size(), 4u);
        EXPECT_EQ(steps.front().What, "show");
        EXPECT_EQ(steps[1].What, "front");
        EXPECT_EQ(steps.back().What, "close");
        // After the loop this holds the time of the last key Quicken received, which is where the
        // pause begins.
        double lastMenuKey = started;
        for (const TKeyEvent& e : keys.Keyboard.Events)
            if (e.Focus == QuickenMain) lastMenuKey = e.Time;
        EXPECT_NEAR(steps.front().Time - lastMenuKey, 1.5552, 1e-6);
        // A pump at either end of the pause is allowed. The small margins keep rounding in the
        // clock sums from counting such a pump as inside it.
        for (const double t : keys.App.PumpTimes)
            EXPECT_FALSE(t > lastMenuKey + 1e-9 && t < lastMenuKey + 1.5552 - 1e-9) << "a pump during the pause at " << t;

        const double waited = steps.back().Time - steps.front().Time;
        // The wait must run strictly past its nominal length but may overshoot by less than a
        // tenth of a second.
        EXPECT_GT(waited, c.Wait);
        EXPECT_LT(waited, c.Wait + 0.1);
        // Starting at -1 lets a first gauge of 0 pass the check that the percentage does not fall.
        int last = -1, gauges = 0;
        for (const TProgressStep& s : steps) {
            if (s.What != "gauge") continue;
            ++gauges;
            EXPECT_GE(s.Percent, last);
            // The percentage is cut off, not rounded. With a wait of 8.64 s, 4.32 s gives 50 and
            // 8.60 s gives 99.5, shown as 99, so 100 appears only once the whole wait is over. The
            // cap covers the overshoot: 3.50 s of 3.456 s would otherwise give 101.
            EXPECT_EQ(s.Percent, std::min(100, static_cast<int>((s.Time - steps.front().Time) / c.Wait * 100)));
            last = s.Percent;
        }
        EXPECT_GT(gauges, 10);
        // Step 2 is the first gauge, right after show and front, so the bar must start from zero.
        EXPECT_EQ(steps[2].Percent, 0);
        EXPECT_EQ(last, 100);
        EXPECT_GT(keys.App.PumpTimes.size(), static_cast<std::size_t>(gauges)) << "a pump on every pass of the wait";
        for (const TKeyEvent& e : keys.Keyboard.Events) {
            // No key may reach the dialog until the progress window has closed.
            if (e.Focus == QifDialog) {
                EXPECT_GE(e.Time, steps.back().Time);
            }
        }
        EXPECT_FALSE(keys.Progress.Visible);
    }
}

TEST_F(ExportTest, AMinimisedQuickenIsRestoredFirst)
{
    keys.Windows.Find(QuickenMain)->Iconic = true;
    PrintChecksNow();
    ASSERT_GE(keys.Windows.Calls.size(), 2u);
    // 9 is SW_RESTORE in the Windows API. The restore has to come before the window is brought to
    // the front.
    EXPECT_EQ(keys.Windows.Calls[0], "ShowWindow 100 9");
    EXPECT_EQ(keys.Windows.Calls[1], "SetForegroundWindow 100");
    EXPECT_EQ(runs.size(), 1u);
}

TEST_F(ExportTest, DialogScriptPieces)
{
    // The account part is the first letter repeated Index times, in the name's own case: "Savings"
    // at 3 gives "SSS", "checking" at 1 gives "c". An index of zero or below, or an empty name,
    // gives no letter, yet the tab after the field stays, so the later fields keep their places.
    const struct {
        const char* Account;
        int Index;
        int Version;
        bool WithinDays;
        std::string Expected;
    } cases[] = {
        {"Savings", 3, 0, false, "P{TAB}SSS{TAB}1/1/80" + Tabs(8) + " "},
        {"Savings", 0, 0, false, "P{TAB}{TAB}1/1/80" + Tabs(8) + " "},
        {"Savings", -2, 1, false, "P{TAB}{TAB}1/1/80" + Tabs(7) + " "},
        {"", 2, 0, false, "P{TAB}{TAB}1/1/80" + Tabs(8) + " "},
        {"checking", 1, 2, true, "P{TAB}c{TAB}2/3/97" + Tabs(7) + " "},
    };
    // Six in the evening of 5 March 1997. Going back the fixture's 30 days gives 3 February, the
    // "2/3/97" of the last case; the time of day has no effect.
    services.Clock.SetNow(EncodeDate(1997, 3, 5) + 0.75);
    for (const auto& c : cases) {
        settings.AccountName = c.Account;
        settings.AccountIndex = c.Index;
        settings.QuickenVersion = c.Version;
        settings.ExtractWithinDays = c.WithinDays;
        // The path is handed in as a plain "P", which keeps the result free of the temporary
        // folder's name.
        EXPECT_EQ(DialogScript(settings, "P"), c.Expected) << c.Account << " " << c.Index;
    }
    // The example of the user's guide.
    settings.AccountName = "Checking";
    settings.AccountIndex = 2;
    settings.QuickenVersion = 0;
    settings.ExtractWithinDays = false;
    EXPECT_EQ(DialogScript(settings, "C:\\CHECKS\\Quickdat.QIF"),
              "C:\\CHECKS\\Quickdat.QIF{TAB}CC{TAB}1/1/80{TAB}{TAB}{TAB}{TAB}{TAB}{TAB}{TAB}{TAB} ");
}

TEST_F(ExportTest, FirstDateOfTheExport)
{
    // Days count back from the clock's date, with the fraction ignored: 4 February 2000 less 30
    // days is 5 January. The year is typed as the remainder after 100 without padding, so 2000
    // becomes "0". Zero days means today, and with WithinDays off the day count is ignored in
    // favour of the fixed date.
    const struct {
        TDateTime Now;
        bool WithinDays;
        int Days;
        const char* Expected;
    } cases[] = {
        {EncodeDate(1997, 3, 5) + 0.5, true, 30, "2/3/97"},
        {EncodeDate(2000, 2, 4) + 0.99, true, 30, "1/5/0"},
        {EncodeDate(2024, 12, 31), true, 0, "12/31/24"},
        {EncodeDate(1997, 3, 5), false, 30, "1/1/80"},
    };
    for (const auto& c : cases) {
        services.Clock.SetNow(c.Now);
        settings.ExtractWithinDays = c.WithinDays;
        settings.ExtractDays = c.Days;
        EXPECT_EQ(FromDate(settings), c.Expected);
    }
}

TEST_F(ExportTest, ExtractPathsAsTyped)
{
    // Wine shows the Linux root as drive Z:, so the whole path can be rewritten by adding the
    // drive and turning the slashes round.
    EXPECT_EQ(WinePath("/home/u/pp/Quickdat.QIF"), "Z:\\home\\u\\pp\\Quickdat.QIF");
    // A program directory at the root: the root keeps its one "/".
    settings.ProgramDir = "/";
    EXPECT_EQ(ExtractPath(settings), "/Quickdat.QIF");
    EXPECT_EQ(WinePath(ExtractPath(settings)), "Z:\\Quickdat.QIF");
}

TEST_F(ExportTest, AWineProgramGetsTheWindowsFormOfThePath)
{
    // Both class names end in ".exe", in different case, and both must count as a Wine program;
    // plain "quicken" further down must not.
    for (const char* className : {"quicken.exe", "QW.EXE"}) {
        keys.Windows.Find(QuickenMain)->ClassName = className;
        LibraryScripts.clear();
        DllEntry = nullptr;
        UseLibrary({});
        PrintChecksNow();
        std::string expected = "Z:" + dir.Path() + "\\Quickdat.QIF";
        for (char& ch : expected)
            if (ch == '/') ch = '\\';
        // One export makes two library calls: script 0 holds the menu keys and script 1 the
        // dialog's keys.
        ASSERT_EQ(LibraryScripts.size(), 2u);
        EXPECT_EQ(LibraryScripts[1], expected + "{TAB}CC{TAB}1/1/80" + Tabs(8) + " ") << className;
    }
    // Any other program types the Linux path.
    keys.Windows.Find(QuickenMain)->ClassName = "quicken";
    LibraryScripts.clear();
    // DllEntry is still set from the loop and the answers have run out, so this export goes
    // through the library too, with each call returning 0.
    PrintChecksNow();
    ASSERT_EQ(LibraryScripts.size(), 2u);
    // 14 is the length of "/Quickdat.QIF{". Including the brace proves that the path ends there,
    // with the first tab straight after it.
    EXPECT_EQ(LibraryScripts[1].substr(0, dir.Path().size() + 14), dir.Path() + "/Quickdat.QIF{");
}

TEST_F(ExportTest, AFolderNameInUtf8IsTypedInTheProgramsCharacters)
{
    TTempDir accented("caf\xC3\xA9");
    settings.ProgramDir = accented.Path();
    // Without this entry the letter would count as one the keyboard cannot type, and the export
    // would be refused before any script was made.
    keys.Keyboard.Layout['\xE9'] = 0x00DE; // a layout that types it
    UseLibrary({});
    PrintChecksNow();
    ASSERT_EQ(LibraryScripts.size(), 2u);
    // In UTF-8 the accented letter takes two bytes, C3 A9; in Windows-1252 it is the single byte
    // E9. The expected folder therefore drops two bytes and gains one.
    const std::string ansiDir = accented.Path().substr(0, accented.Path().size() - 2) + "\xE9";
    EXPECT_EQ(LibraryScripts[1].substr(0, ansiDir.size() + 14), ansiDir + "/Quickdat.QIF{");
}

TEST_F(ExportTest, TheOldExtractIsDeletedBeforeAnyKey)
{
    const std::string extract = dir.File("Quickdat.QIF");
    WriteAll(extract, "!Type:Bank\r\n");
    // Starts as true so that the test also fails when no key is sent at all. The recorder stores
    // an event before it calls OnEvent, so a size of 1 means the first key.
    bool existedAtFirstKey = true;
    keys.Keyboard.OnEvent = [&](const TKeyEvent&) {
        if (keys.Keyboard.Events.size() == 1) existedAtFirstKey = Platform::FileExists(extract);
    };
    PrintChecksNow();
    EXPECT_FALSE(existedAtFirstKey);
    EXPECT_EQ(runs.size(), 1u);
}

TEST_F(ExportTest, AnOldExtractThatCannotBeDeleted)
{
    const std::string extract = dir.File("Quickdat.QIF");
    WriteAll(extract, "!Type:Bank\r\n");
    if (!MakeImmutable(extract, true)) GTEST_SKIP() << "the file system cannot make a file undeletable";
    services.Boxes.Answer(mrOk);
    PrintChecksNow();
    // The flag is taken off before any check is made, since the temporary folder could not be
    // removed while it holds an immutable file.
    MakeImmutable(extract, false);
    ExpectOneBox(TMsgDlgType::Error, "Error deleting Quicken Data File: " + extract);
    EXPECT_TRUE(keys.Main.Calls.empty()) << "the main window stays visible";
    EXPECT_TRUE(keys.Keyboard.Events.empty());
    EXPECT_TRUE(keys.Progress.Steps.empty());
    EXPECT_TRUE(runs.empty());
}

TEST_F(ExportTest, TheDialogTitleMustBeginWithQIFExactly)
{
    // The titles fail by case, by length, by case again and by a leading space. The dialog is
    // looked for only after the menu keys have gone out, so the main window is already hidden and
    // has to be shown again, unlike when Quicken itself is not found.
    for (const char* title : {"Qif Export", "QI", "qif export", " QIF Export"}) {
        keys.Windows.Find(QifDialog)->Title = title;
        keys.Main.Calls.clear();
        keys.Keyboard.Clear();
        services.Boxes.Shown.clear();
        services.Boxes.Answer(mrOk);
        runs.clear();
        PrintChecksNow();
        ExpectOneBox(TMsgDlgType::Warning, "Cannot find handle to QIF export");
        EXPECT_EQ(keys.Main.Calls, (std::vector<std::string>{"hide", "show"})) << title;
        EXPECT_EQ(TypedInto(QuickenMain), "<Alt+F>fe");
        EXPECT_EQ(TypedInto(QifDialog), "");
        EXPECT_TRUE(runs.empty());
        EXPECT_FALSE(keys.Progress.Visible);
    }
}

TEST_F(ExportTest, WindowSearchTakesTheFirstTitleThatBeginsWithTheWord)
{
    keys.Windows.Windows.clear();
    // Window 1 is one letter short and window 2 has the wrong case. Windows 3 and 4 both match, so
    // the lower place in the list decides. A title that is just the word, with nothing after it,
    // is enough.
    keys.Windows.Add(1, "Quicke");
    keys.Windows.Add(2, "QUICKEN");
    keys.Windows.Add(3, "Quicken");
    keys.Windows.Add(4, "Quicken 2");
    keys.Windows.Add(5, "QIF");
    EXPECT_TRUE(FindQuickenWindow());
    EXPECT_EQ(QuickenWindow, 3u);
    EXPECT_TRUE(FindExportDialog());
    EXPECT_EQ(ExportDialogWindow, 5u);

    // Without a match the search answers False and the windows found before stay.
    keys.Windows.Windows.clear();
    keys.Windows.Add(6, "Q");
    EXPECT_FALSE(FindQuickenWindow());
    EXPECT_FALSE(FindExportDialog());
    EXPECT_EQ(QuickenWindow, 3u);
    EXPECT_EQ(ExportDialogWindow, 5u);
}

TEST_F(ExportTest, AWineProgramsWindowComesFirstAndTheProgramsOwnNever)
{
    const std::uint32_t self = Platform::GetCurrentProcessId();
    keys.Windows.Windows.clear();
    keys.Windows.Add(1, "Quicken Help", "Pellory").Process = self;  // the program's own
    keys.Windows.Add(2, "Quicken \x96 Search - Browser", "Firefox"); // a browser page, topmost
    keys.Windows.Add(3, "Quicken 6 - HOME", "qw.exe");
    keys.Windows.Add(4, "Quicken 2000", "QW.EXE");
    EXPECT_TRUE(FindQuickenWindow());
    EXPECT_EQ(QuickenWindow, 3u) << "the first window of a Wine program";

    // Without a Wine program, the first other window; never the program's own.
    keys.Windows.Windows.erase(keys.Windows.Windows.begin() + 2, keys.Windows.Windows.end());
    EXPECT_TRUE(FindQuickenWindow());
    EXPECT_EQ(QuickenWindow, 2u);
    keys.Windows.Windows.erase(keys.Windows.Windows.begin() + 1);
    // A failed search leaves the old handle in place, so it is cleared here; otherwise the last
    // check would see the 2 found above.
    QuickenWindow = 0;
    EXPECT_FALSE(FindQuickenWindow()) << "only the program's own window is left";
    EXPECT_EQ(QuickenWindow, 0u);

    // The export dialog likewise.
    keys.Windows.Windows.clear();
    keys.Windows.Add(5, "QIF Viewer", "qifview");
    keys.Windows.Add(6, "QIF Export", "qw.exe");
    EXPECT_TRUE(FindExportDialog());
    EXPECT_EQ(ExportDialogWindow, 6u);
}

TEST_F(ExportTest, KeysStopTheMomentTheFocusMovesToAnotherProgram)
{
    // Another program takes the focus after Alt and F went down: no key more
    // goes down anywhere, Alt comes up, and the export ends with the focus error.
    keys.Windows.Add(77, "Chat", "chat");
    keys.Keyboard.OnEvent = [&](const TKeyEvent&) {
        // The second event is F going down while Alt is held, the worst moment to lose the focus:
        // two keys are down and both must still be released.
        if (keys.Keyboard.Events.size() == 2) keys.Windows.Focused = 77;
    };
    services.Boxes.Answer(mrOk);
    PrintChecksNow();
    ExpectOneBox(TMsgDlgType::Error, "Quicken's window did not take the keyboard focus, so no keys were typed into "
                                     "it. Bring Quicken to the front and try again.");
    EXPECT_EQ(keys.Keyboard.Keys(), (std::vector<std::string>{"Alt down", "F down", "F up", "Alt up"}))
        << "the F pressed is let go, then Alt; nothing else";
    EXPECT_EQ(keys.Main.Calls, (std::vector<std::string>{"hide", "show"}));
    EXPECT_TRUE(keys.Progress.Steps.empty());
    EXPECT_TRUE(runs.empty());
    EXPECT_FALSE(AltLatch || CtrlLatch || ShiftLatch || CtrlAltLatch);

    // Moving to the dialog's own program (a window of Quicken's process, or of
    // the same connection) is no move: the export goes on.
    keys.Windows.Find(QuickenMain)->Process = 4242;
    keys.Windows.Add(78, "Quicken menu").Process = 4242;
    keys.Windows.Find(QifDialog)->Thread = 9;
    keys.Windows.Add(79, "Quicken tool tip").Thread = 9;
    keys.Keyboard.Clear();
    keys.Keyboard.OnEvent = [&](const TKeyEvent&) {
        if (keys.Keyboard.Events.size() == 2) keys.Windows.Focused = 78;
        // The menu keys account for the first 8 events, so the 30th falls within the path being
        // typed into the dialog.
        if (keys.Keyboard.Events.size() == 30) keys.Windows.Focused = 79;
    };
    keys.Main.Calls.clear();
    services.Boxes.Shown.clear();
    PrintChecksNow();
    EXPECT_TRUE(services.Boxes.Shown.empty());
    EXPECT_EQ(runs.size(), 1u);
    // The whole recording is compared, not TypedInto, because the focus moved on the way and the
    // events are spread over several windows.
    EXPECT_EQ(keys.Keyboard.Typed(), "<Alt+F>fe" + dir.Path() + "/Quickdat.QIF{TAB}CC{TAB}1/1/80" + Tabs(8) + " ");
}

TEST_F(ExportTest, LibraryAnswersAreShownAndTheExportGoesOn)
{
    // The first answer belongs to the menu script, the second to the dialog script. Each nonzero
    // answer shows a warning but stops nothing. Only the second decides whether the main window
    // comes back before the print run: {5, 0} leaves it hidden, {0, -7} shows it.
    const struct {
        std::vector<std::int32_t> Answers;
        std::vector<std::string> Texts;
        std::vector<std::string> MainCalls;
    } cases[] = {
        {{5, 0}, {"Error loading quicken Data File, Returns = 5"}, {"hide"}},
        {{0, -7}, {"Error loading quicken Data File, Returns = -7"}, {"hide", "show"}},
        {{3, 4},
         {"Error loading quicken Data File, Returns = 3", "Error loading quicken Data File, Returns = 4"},
         {"hide", "show"}},
    };
    for (const auto& c : cases) {
        DllEntry = nullptr;
        LibraryScripts.clear();
        UseLibrary(c.Answers);
        services.Boxes.Shown.clear();
        // Each expected box needs its own queued answer.
        for (std::size_t i = 0; i < c.Texts.size(); ++i) services.Boxes.Answer(mrOk);
        keys.Main.Calls.clear();
        keys.Progress.Steps.clear();
        runs.clear();
        PrintChecksNow();
        EXPECT_EQ(BoxTexts(), c.Texts);
        for (const TMessageBox& box : services.Boxes.Shown) EXPECT_EQ(box.Kind, TMsgDlgType::Warning);
        EXPECT_EQ(keys.Main.Calls, c.MainCalls);
        // Both scripts went out, the wait ran, and the print run follows a True result.
        EXPECT_EQ(LibraryScripts.size(), 2u);
        EXPECT_FALSE(keys.Progress.Steps.empty());
        EXPECT_EQ(runs.size(), 1u);
    }
}

TEST_F(ExportTest, ADialogScriptLongerThan255IsCut)
{
    // A folder path that puts the cut just after a whole "{TAB}": what follows is not typed.
    const std::string head = dir.Path() + "/";
    // The tail is what must still fit after the folder: 13 characters of file name, 18 for the
    // account, date and two tabs between, and 10 for two closing tabs, 41 in all. The folder is
    // padded to 255 - 41 = 214, so the second closing tab ends exactly at character 255. The other
    // six tabs and the space fall away.
    const std::string tail = "/Quickdat.QIF{TAB}CC{TAB}1/1/80" + Tabs(2);
    settings.ProgramDir = head + std::string(255 - head.size() - tail.size(), 'd');
    const std::string full = DialogScript(settings, ExtractPath(settings));
    ASSERT_GT(full.size(), 255u);
    PrintChecksNow();
    EXPECT_EQ(TypedInto(QifDialog), full.substr(0, 255));
    EXPECT_TRUE(services.Boxes.Shown.empty());
    EXPECT_EQ(runs.size(), 1u);

    // A cut inside a key name is a script error: the error report shows it and
    // the main window comes back.
    settings.ProgramDir += "dd";
    keys.Main.Calls.clear();
    runs.clear();
    // The error has to pass out of PrintChecks to the caller, and the main window must have been
    // shown again on its way out.
    try {
        PrintChecksNow();
        ADD_FAILURE() << "no script error";
    } catch (const EInvalidToken& e) {
        EXPECT_EQ(e.Message(), "No closing brace");
    }
    EXPECT_EQ(keys.Main.Calls, (std::vector<std::string>{"hide", "show"}));
    EXPECT_TRUE(runs.empty());
}

TEST_F(ExportTest, KeysNeverGoToAWindowWithoutTheFocus)
{
    // Quicken's window does not take the focus: nothing is typed anywhere.
    keys.Windows.Find(QuickenMain)->TakesFocus = false;
    services.Boxes.Answer(mrOk);
    PrintChecksNow();
    ExpectOneBox(TMsgDlgType::Error, "Quicken's window did not take the keyboard focus, so no keys were typed into "
                                     "it. Bring Quicken to the front and try again.");
    EXPECT_TRUE(keys.Keyboard.Events.empty());
    EXPECT_EQ(keys.Main.Calls, (std::vector<std::string>{"hide", "show"}));
    EXPECT_TRUE(keys.Progress.Steps.empty());
    EXPECT_TRUE(runs.empty());

    // The dialog does not take it: the menu keys went to Quicken, nothing more.
    keys.Windows.Find(QuickenMain)->TakesFocus = true;
    keys.Windows.Find(QifDialog)->TakesFocus = false;
    keys.Main.Calls.clear();
    services.Boxes.Shown.clear();
    services.Boxes.Answer(mrOk);
    PrintChecksNow();
    ExpectOneBox(TMsgDlgType::Error, "Quicken's QIF export dialog did not take the keyboard focus, so nothing was "
                                     "typed into it. Close the dialog in Quicken and try again.");
    EXPECT_EQ(TypedInto(QuickenMain), "<Alt+F>fe");
    // The first half typed nothing, so this recording holds just the second export, and all of it
    // must have gone to Quicken.
    for (const TKeyEvent& e : keys.Keyboard.Events) EXPECT_EQ(e.Focus, QuickenMain);
    EXPECT_EQ(keys.Main.Calls, (std::vector<std::string>{"hide", "show"}));
    EXPECT_TRUE(runs.empty());
}

TEST_F(ExportTest, CharactersTheScriptWouldChangeAreRefusedBeforeAnything)
{
    const std::string extract = dir.File("Quickdat.QIF");
    // These four characters have a meaning of their own in a key script, so a path containing one
    // would be typed as something else.
    for (const char c : {'@', '^', '~', '{'}) {
        TTempDir odd(std::string("a") + c + "b");
        settings.ProgramDir = odd.Path();
        WriteAll(odd.File("Quickdat.QIF"), "old");
        services.Boxes.Shown.clear();
        services.Boxes.Answer(mrOk);
        PrintChecksNow();
        ExpectOneBox(TMsgDlgType::Warning, "Pellory's folder \"" + odd.Path() + "\" holds the character \"" +
                                               std::string(1, c) +
                                               "\", which cannot be typed into Quicken's export dialog. Move "
                                               "Pellory to a folder whose path has none of the characters @ ^ ~ {.");
        EXPECT_TRUE(Platform::FileExists(odd.File("Quickdat.QIF"))) << "nothing is done, not even the deletion";
    }
    // The recordings were not cleared between the four folders, so these checks cover all of them
    // at once.
    EXPECT_TRUE(keys.Keyboard.Events.empty());
    EXPECT_TRUE(keys.Main.Calls.empty());
    EXPECT_TRUE(runs.empty());

    // A folder name with a character the program's character set lacks.
    TTempDir far("\xE6\x97\xA5");
    settings.ProgramDir = far.Path();
    services.Boxes.Shown.clear();
    services.Boxes.Answer(mrOk);
    PrintChecksNow();
    ExpectOneBox(TMsgDlgType::Warning,
                 "Pellory's folder \"" + far.Path().substr(0, far.Path().size() - 3) +
                     "?\" holds a character outside the Windows-1252 character set, which cannot be typed into "
                     "Quicken's export dialog. Move Pellory to a folder whose path has only Western European "
                     "letters.");

    // A letter that the keyboard cannot type, in the path or as the account's
    // first letter, is named before any key.
    TTempDir euro("\xE2\x82\xAC"); // the euro sign
    settings.ProgramDir = euro.Path();
    services.Boxes.Shown.clear();
    services.Boxes.Answer(mrOk);
    PrintChecksNow();
    ExpectOneBox(TMsgDlgType::Warning,
                 "Pellory's folder \"" + euro.Path().substr(0, euro.Path().size() - 3) +
                     "\x80\" holds the character \"\x80\", which the keyboard cannot type into Quicken's export "
                     "dialog. Move Pellory to a folder whose path has only letters, digits and common punctuation.");
    settings.ProgramDir = dir.Path();
    // The literal is split because a hex escape takes in all hex digits that follow, and "be"
    // would be read as part of the number.
    settings.AccountName = "\xDC" "berweisung";
    // The index must be at least 1 here, since the letter is checked only when it is going to be
    // typed.
    settings.AccountIndex = 1;
    services.Boxes.Shown.clear();
    services.Boxes.Answer(mrOk);
    PrintChecksNow();
    ExpectOneBox(TMsgDlgType::Warning, "The Quicken account name \"\xDC" "berweisung\" begins with the character "
                                       "\"\xDC\", which cannot be typed into Quicken's account list. Change the "
                                       "account name under Setup, Preferences.");
    EXPECT_TRUE(keys.Keyboard.Events.empty());

    // The account letter.
    settings.ProgramDir = dir.Path();
    settings.AccountName = "^Home";
    settings.AccountIndex = 1;
    services.Boxes.Shown.clear();
    services.Boxes.Answer(mrOk);
    PrintChecksNow();
    ExpectOneBox(TMsgDlgType::Warning, "The Quicken account name \"^Home\" begins with the character \"^\", which "
                                       "cannot be typed into Quicken's account list. Change the account name "
                                       "under Setup, Preferences.");
    EXPECT_TRUE(keys.Keyboard.Events.empty());
    EXPECT_TRUE(runs.empty());

    // No letter is typed when AccountIndex is 0: nothing to refuse.
    settings.AccountIndex = 0;
    services.Boxes.Shown.clear();
    PrintChecksNow();
    EXPECT_TRUE(services.Boxes.Shown.empty());
    EXPECT_EQ(TypedInto(QifDialog), dir.Path() + "/Quickdat.QIF{TAB}{TAB}1/1/80" + Tabs(8) + " ");
    EXPECT_EQ(runs.size(), 1u);
}
