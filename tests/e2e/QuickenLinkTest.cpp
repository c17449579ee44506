// End-to-end: the keystroke sender and the window service of the program,
// typing real keys through XTest into real Windows programs under Wine: Wine's
// own notepad (a program no one here wrote), without a window manager and under
// openbox; then the real program's "Print Checks" against the stand-in finance
// program: the export by keys, the extract, the checks as PDF files, the last
// check number in the settings file. In one run of the test program, one X
// server and one Wine prefix serve every test of this file.
#include <gtest/gtest.h> // before Xlib, whose macros (None, Bool) would clash

#include "core/Settings.h"
#include "platform/Services.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11Services.h"
#include "quicken/PrintChecks.h"
#include "quicken/SendKey.h"
#include "support/PdfText.h"
#include "support/ChildProcess.h"
#include "support/Doubles.h"
#include "support/TempDir.h"
#include "support/Wine.h"
#include "support/XServer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Pellory;
using namespace PelloryTest;
using Platform::HWND;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// openbox on the server of this file, started and stopped by its process id.
class TOpenbox {
public:
    TOpenbox()
    {
        pid_ = fork();
        if (pid_ == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Ready once a window mapped now gets managed (one mapped too early is dropped).
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (!ready_ && Clock::now() < end) {
            TClientWindow probe("probe");
            ready_ = probe.Map(true, 0.5);
        }
    }
    ~TOpenbox() { PelloryTest::StopChild(pid_); }
    bool Ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

// The top-level window whose title begins with the text, as the program's
// window service finds it (the same search the export driver makes); 0 for none.
HWND FindByTitle(const std::string& begins, double seconds)
{
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        HWND found = 0;
        Platform::Services().Windows->EnumWindows([&](HWND window) {
            char title[256] = {};
            Platform::Services().Windows->GetWindowTextA(window, title, sizeof title);
            if (std::strncmp(title, begins.c_str(), begins.size()) != 0) return true;
            found = window;
            return false;
        });
        if (found || Clock::now() >= end) return found;
        Pause(50);
    }
}


const std::string kBin = PELLORY_BIN_DIR;
const std::string kStandin = PELLORY_QUICKEN_STANDIN;
const std::string kXTool = std::string(PELLORY_BIN_DIR) + "/../tools/pellory_xtool";
// Screenshots of the runs, left for a person to look at.
const std::string kShots = std::string(PELLORY_BIN_DIR) + "/../tests/shots";

// The real program, installed in a directory of its own as a user installs it.
class TPellory {
public:
    TPellory(const std::string& dir, const std::string& display)
    {
        fs::create_directories(dir);
        for (const char* file : {"pellory", "PELLORY.HLP", "testsig.bmp", "TestLogo.bmp"})
            fs::copy_file(kBin + "/" + file, dir + "/" + file, fs::copy_options::overwrite_existing);
        const std::string exe = dir + "/pellory";
        pid_ = fork();
        if (pid_ == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            // No printer of a CUPS that another test may run: every check becomes a PDF file.
            setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
            execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~TPellory()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // The exit code, or -1 when it is still running after seconds.
    int Wait(double seconds)
    {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (Clock::now() >= end) return -1;
            Pause(50);
        }
    }

private:
    pid_t pid_ = -1;
};

// Asks a window to close, as its close box does (WM_DELETE_WINDOW).
bool Close(HWND window)
{
    if (!window) return false;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &e);
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

// A settings file for the program directory: the defaults with the test's changes.
void WriteSettings(const std::string& dir, void (*change)(TSettings&))
{
    TSettings settings;
    SetDefaultSettings(settings);
    settings.ProgramDir = dir;
    change(settings);
    const std::vector<std::uint8_t> bytes = SerializeSettings(settings);
    WriteAll(SettingsFilePath(dir), std::string(bytes.begin(), bytes.end()));
}

// LastCheckNumber as the settings file holds it: offset 0, 4 bytes, little-endian.
std::int32_t StoredLastCheckNumber(const std::string& dir)
{
    const std::string bytes = ReadAll(SettingsFilePath(dir));
    if (bytes.size() < 4) return -1;
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(value);
}

void Shot(const std::string& display, const std::string& name)
{
    fs::create_directories(kShots);
    const std::string command = "DISPLAY=" + display + " " + kXTool + " shot " + kShots + "/" + name + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "no screenshot " << name;
}

// The title of a message box of the program on the screen, "" when there is none.
std::string AnyBox()
{
    for (const char* title : {"Warning", "Error", "Information", "Confirm"})
        if (FindByTitle(title, 0)) return title;
    return "";
}

std::vector<std::string> PdfFiles(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".pdf") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end()); // the names sort in printing order
    return files;
}

// The stand-in's register. Checks 101 and 102 were printed before; the run
// after the last printed check (102) takes 103, 105 and 106: 104 comes after
// 105 in the register, so it is no longer above the last printed number. EFT
// and DEP are no checks; the other accounts' checks are not exported.
const char* const kRegister = "[Checking]\n"
                              "today-20 | 101 |   -45.00 | Old Printed Check    |                  |         |\n"
                              "today-15 | 102 |   -60.00 | Also Printed         |                  |         |\n"
                              "today-10 | EFT |   -42.00 | Metro Transit        |                  | Transit |\n"
                              "today-9  | 103 | -1234.56 | Lakeside Auto Repair | Brakes and tires | Auto    |\n"
                              "today-8  | 105 |  -850.00 | Greenway Properties  | Rent             | Housing |\n"
                              "today-7  | 104 |   -19.99 | Corner Bookshop      |                  |         |\n"
                              "today-5  | DEP |  2500.00 | Payroll              |                  | Salary  |\n"
                              "today-3  | 106 |    -7.50 | City Parking         |                  |         |\n"
                              "[Savings]\n"
                              "today-4  | 900 |  -300.00 | Savings Withdrawal   |                  |         |\n"
                              "[Cash Box | Cash]\n"
                              "today-2  | 2001 |  -30.00 | Lawn Service         |                  |         |\n";

class QuickenLink : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new TXServer(false); // sets DISPLAY for the services and the test's own windows
        Platform::InstallX11Services();
    }
    static void TearDownTestSuite()
    {
        delete wine_;
        wine_ = nullptr;
        delete server_; // closes the services' connection first
        server_ = nullptr;
    }
    void SetUp() override { ASSERT_FALSE(server_->Name().empty()) << "Xvfb did not start"; }
    // The prefix is made when a test first needs it (it takes several seconds).
    static void NeedWine()
    {
        if (!wine_) wine_ = new TWineSession(server_->Name());
        ASSERT_TRUE(wine_->Ready()) << wine_->Error();
    }
    // Every program started in the prefix ends with the test; the prefix stays.
    void TearDown() override
    {
        if (wine_) wine_->StopPrograms();
    }

    // Notepad typed into by the sender: a line of text, then Alt+F, A for Save
    // As, a Windows path and Enter. Answers the bytes of the saved file.
    void TypeIntoNotepad(bool managed, const std::string& line, std::string& saved)
    {
        ASSERT_NO_FATAL_FAILURE(NeedWine());
        const std::string file = dir_.File(managed ? "wm.txt" : "nowm.txt");
        // A window of the test's own holds the focus first: it must get none of the keys.
        TClientWindow decoy("Decoy");
        ASSERT_TRUE(decoy.Map(managed));
        XSetInputFocus(decoy.Connection(), decoy.Id(), RevertToParent, CurrentTime);
        XSync(decoy.Connection(), False);

        ASSERT_GT(wine_->Start("notepad"), 0);
        const HWND notepad = FindByTitle("Untitled - Notepad", 30);
        ASSERT_NE(notepad, 0u) << "notepad did not show its window; Wine's output:\n" << wine_->Log();
        EXPECT_EQ(notepad, wine_->WaitForWindow("Untitled - Notepad", 1)) << "the client window, not a frame";
        EXPECT_TRUE(IsWineWindow(notepad)) << "class \"" << Platform::Services().Windows->GetWindowClassName(notepad)
                                           << "\"";
        // Notepad may have taken the focus when it came up; the test's window takes it back.
        XSetInputFocus(decoy.Connection(), decoy.Id(), RevertToParent, CurrentTime);
        XSync(decoy.Connection(), False);
        decoy.Keys(0, 0.2);

        TSendKey sender;
        sender.UseDll = true; // as the main window's sender; no outside library is installed here
        // The keyboard stays ready for all the scripts until notepad has taken their keys.
        TTypingSession session("");
        ASSERT_EQ(sender.SendKeysToWindow(line + "{ENTER}", notepad), 0);
        ASSERT_EQ(sender.SendKeysToWindow("@fa", notepad), 0);
        // Wine's first Save As dialog in a new prefix sets up the shell's folders:
        // with other tests' prefixes starting at the same time it has taken over 10 s.
        const HWND saveAs = FindByTitle("Save As", 40);
        ASSERT_NE(saveAs, 0u) << "Alt+F, A did not open the Save As dialog";
        ASSERT_EQ(sender.SendKeysToWindow(WinePath(file) + "{ENTER}", saveAs), 0);

        // Saved once the title names the file.
        const std::string name = fs::path(file).filename().string();
        EXPECT_NE(FindByTitle(name, 10), 0u) << "notepad's title does not name the saved file";
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (!fs::exists(file) && Clock::now() < end) Pause(20);
        ASSERT_TRUE(fs::exists(file)) << "nothing saved at " << file;
        saved = ReadAll(file);
        EXPECT_TRUE(decoy.Keys(0, 0.3).empty()) << "keys reached the window that held the focus before";
    }

    // "Print Checks" at start-up against the stand-in, with every real wait.
    // dialogShot: a screenshot taken the moment the extract appears, while the
    // export dialog still shows what was typed into it.
    void PrintChecksAtStartUp(bool managed, const std::string& shot = "", const std::string& dialogShot = "")
    {
        ASSERT_TRUE(fs::exists(kStandin)) << kStandin << " was not built: x86_64-w64-mingw32-gcc is missing";
        ASSERT_NO_FATAL_FAILURE(NeedWine());
        WriteAll(dir_.File("register.txt"), kRegister);
        ASSERT_GT(wine_->Start(kStandin, {"/version:6", "/register:" + WinePath(dir_.File("register.txt"))}), 0);
        ASSERT_NE(FindByTitle("Quicken 6", 30), 0u) << "the stand-in did not start; Wine's output:\n" << wine_->Log();

        const std::string dir = dir_.Path() + "/PELLORY";
        fs::create_directories(dir);
        WriteSettings(dir, [](TSettings& s) {
            s.SetPrintCriteria(4);
            s.LastCheckNumber = 102;
            s.SkipConfirmations = true;
            s.BypassMainMenu = true;
            s.QuickenVersion = 0;
            s.AccountName = "Checking";
            s.AccountIndex = 1;
        });
        const std::string extract = dir + "/Quickdat.QIF";
        // A window of the test's own holds the focus when the program starts: no key may reach it.
        TClientWindow decoy("Decoy");
        ASSERT_TRUE(decoy.Map(managed));
        XSetInputFocus(decoy.Connection(), decoy.Id(), RevertToParent, CurrentTime);
        XSync(decoy.Connection(), False);
        const auto started = Clock::now();
        TPellory pellory(dir, server_->Name());

        // The export dialog opens on the menu keys; the extract follows once the
        // pause and the export wait are over and the dialog script has been typed.
        // The program's main window comes back after the run.
        Clock::time_point dialogAt {}, extractAt {};
        bool extractSeen = false;
        std::string box;
        const auto end = started + std::chrono::seconds(60);
        while (Clock::now() < end) {
            if (dialogAt == Clock::time_point {} && FindByTitle("QIF Export", 0)) dialogAt = Clock::now();
            if (!extractSeen && fs::exists(extract)) {
                extractSeen = true, extractAt = Clock::now();
                if (!dialogShot.empty()) Shot(server_->Name(), dialogShot);
            }
            if (!(box = AnyBox()).empty()) break;
            if (extractSeen && !fs::exists(extract) && FindByTitle("Pellory!", 0)) break;
            Pause(20);
        }
        Shot(server_->Name(), !shot.empty() ? shot : managed ? "print-checks-openbox.png" : "print-checks.png");
        // The one box of the run comes after it: where the check files went.
        ASSERT_TRUE(box == "" || (box == "Information" && extractSeen && !fs::exists(extract)))
            << "a message box came up during the run: " << box;
        if (box.empty()) {
            const auto noteBy = Clock::now() + std::chrono::seconds(5);
            while ((box = AnyBox()).empty() && Clock::now() < noteBy) Pause(20);
        }
        ASSERT_EQ(box, "Information") << "nothing said where the checks went";
        Shot(server_->Name(), managed ? "check-files-note-openbox.png" : "check-files-note.png");
        ASSERT_TRUE(Close(FindByTitle("Information", 0)));
        const auto closedBy = Clock::now() + std::chrono::seconds(5);
        while (!AnyBox().empty() && Clock::now() < closedBy) Pause(20);
        EXPECT_EQ(AnyBox(), "") << "the note did not close, or another box followed it";
        // The criterion line names the last check number as the run left it.
        Shot(server_->Name(), managed ? "after-the-run-openbox.png" : "after-the-run.png");
        ASSERT_NE(dialogAt, Clock::time_point {}) << "Alt+F, F, E did not open the stand-in's export dialog";
        ASSERT_TRUE(extractSeen) << "the stand-in wrote no extract";
        // The pause and the export wait run from the menu keys, which come after
        // the start; the moment this loop sees the dialog lags behind under load,
        // so the lower bound counts from the start.
        const double sinceStart = std::chrono::duration<double>(extractAt - started).count();
        EXPECT_GE(sinceStart, 1.5552 + 8.64) << "the keys were typed before the pause and the export wait were over";
        const double waited = std::chrono::duration<double>(extractAt - dialogAt).count();
        EXPECT_LT(waited, 20.0);
        EXPECT_FALSE(fs::exists(extract)) << "the extract is deleted after the run";
        ASSERT_NE(FindByTitle("Pellory!", 5), 0u) << "the main window is shown after the run";

        // One PDF a check, in printing order, each with its payee and amount.
        const std::vector<std::string> files = PdfFiles(dir + "/Checks");
        const struct {
            const char* Payee;
            const char* Amount;
        } expected[] = {{"Lakeside Auto Repair", "$1,234.56"}, {"Greenway Properties", "$850.00"}, {"City Parking", "$7.50"}};
        ASSERT_EQ(files.size(), std::size(expected)) << "one PDF for each of the checks 103, 105 and 106";
        for (std::size_t i = 0; i < files.size(); ++i) {
            int code = 0;
            const std::string text = RunCommand("pdftotext -layout '" + files[i] + "' -", &code);
            ASSERT_EQ(code, 0) << files[i];
            EXPECT_NE(text.find(expected[i].Payee), std::string::npos) << files[i] << ":\n" << text;
            EXPECT_NE(text.find(expected[i].Amount), std::string::npos) << files[i] << ":\n" << text;
            for (const char* other : {"Old Printed Check", "Also Printed", "Corner Bookshop", "Metro Transit", "Payroll",
                                      "Savings Withdrawal", "Lawn Service"})
                EXPECT_EQ(text.find(other), std::string::npos) << other << " in " << files[i];
            if (i == 0) std::cout << "[ pdftotext ] " << files[i] << ":\n" << text.substr(0, text.find('\f')) << std::endl;
        }
        EXPECT_EQ(StoredLastCheckNumber(dir), 106) << "the last printed check number is stored";
        EXPECT_TRUE(decoy.Keys(0, 0.2).empty()) << "keys reached the window that held the focus before";

        // The program goes on; closing it keeps the number.
        ASSERT_TRUE(Close(FindByTitle("Pellory!", 0)));
        EXPECT_EQ(pellory.Wait(10), 0);
        EXPECT_EQ(StoredLastCheckNumber(dir), 106);
        // Wine closes the dialog a moment after the extract is released.
        const auto closed = Clock::now() + std::chrono::seconds(5);
        while (FindByTitle("QIF Export", 0) && Clock::now() < closed) Pause(50);
        EXPECT_EQ(FindByTitle("QIF Export", 0), 0u) << "the stand-in's dialog closed after the export";
        EXPECT_NE(FindByTitle("Quicken 6", 0), 0u);
    }

    // The stand-in's main window, found as the export driver finds it.
    void StartStandin()
    {
        ASSERT_TRUE(fs::exists(kStandin)) << kStandin << " was not built: x86_64-w64-mingw32-gcc is missing";
        ASSERT_NO_FATAL_FAILURE(NeedWine());
        WriteAll(dir_.File("register.txt"), kRegister);
        ASSERT_GT(wine_->Start(kStandin, {"/version:6", "/register:" + WinePath(dir_.File("register.txt"))}), 0);
        ASSERT_NE(FindByTitle("Quicken 6", 30), 0u) << "the stand-in did not start; Wine's output:\n" << wine_->Log();
    }

    static TXServer* server_;
    static TWineSession* wine_;
    TTempDir dir_;
};

TXServer* QuickenLink::server_ = nullptr;
TWineSession* QuickenLink::wine_ = nullptr;

// Capitals, digits, punctuation that needs Shift, and a path.
const std::string kLine = "Pay ACME Corp. $1,234.56 (Check #1001) & 50% off; see Z:\\Tmp\\Checks\\Quickdat.QIF, \"ok\"!?";

} // namespace

TEST_F(QuickenLink, NotepadWithoutWindowManagerSavesExactlyTheTypedLine)
{
    std::string saved;
    ASSERT_NO_FATAL_FAILURE(TypeIntoNotepad(false, kLine, saved));
    // Wine's notepad saves a new text in the Windows code page, no byte-order mark, CR LF.
    EXPECT_EQ(saved, kLine + "\r\n");
}

TEST_F(QuickenLink, NotepadUnderOpenboxSavesExactlyTheTypedLine)
{
    TOpenbox wm;
    ASSERT_TRUE(wm.Ready()) << "openbox did not start";
    std::string saved;
    ASSERT_NO_FATAL_FAILURE(TypeIntoNotepad(true, kLine, saved));
    EXPECT_EQ(saved, kLine + "\r\n");
}



TEST_F(QuickenLink, PrintChecksAtStartUpExportsByKeysAndPrintsTheChecksAfterTheLastOne)
{
    PrintChecksAtStartUp(false);
}

TEST_F(QuickenLink, PrintChecksAtStartUpUnderOpenbox)
{
    TOpenbox wm;
    ASSERT_TRUE(wm.Ready()) << "openbox did not start";
    PrintChecksAtStartUp(true);
}

TEST_F(QuickenLink, PrintChecksWithoutQuickenSaysItMustBeRunning)
{
    ASSERT_EQ(FindByTitle("Quicken", 0), 0u) << "a finance program's window is left from before";
    const std::string dir = dir_.Path() + "/PELLORY";
    fs::create_directories(dir);
    WriteSettings(dir, [](TSettings& s) {
        s.SetPrintCriteria(4);
        s.LastCheckNumber = 102;
        s.SkipConfirmations = true;
        s.AccountName = "Checking";
    });
    TPellory pellory(dir, server_->Name());
    const HWND main = FindByTitle("Pellory!", 20);
    ASSERT_NE(main, 0u) << "the main window did not come up";
    Pause(300);
    // "Print Checks" has the focus in the main window: Return presses it.
    TSendKey keys;
    ASSERT_EQ(keys.SendKeysToWindow("{ENTER}", main), 0);
    const HWND box = FindByTitle("Warning", 10);
    ASSERT_NE(box, 0u) << "no warning box";
    Pause(300);
    Shot(server_->Name(), "quicken-not-running.png");
    ASSERT_EQ(keys.SendKeysToWindow("{ENTER}", box), 0);
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (FindByTitle("Warning", 0) && Clock::now() < end) Pause(20);
    EXPECT_EQ(FindByTitle("Warning", 0), 0u) << "Return closes the box";
    EXPECT_NE(FindByTitle("Pellory!", 0), 0u) << "the main window stays";
    EXPECT_FALSE(fs::exists(dir + "/Quickdat.QIF"));
    EXPECT_FALSE(fs::exists(dir + "/Checks") && !PdfFiles(dir + "/Checks").empty()) << "nothing printed";
    ASSERT_TRUE(Close(FindByTitle("Pellory!", 0)));
    EXPECT_EQ(pellory.Wait(10), 0);
    EXPECT_EQ(StoredLastCheckNumber(dir), 102);
}

// Amounts that a check cannot show: 999,999.99 prints as always; 1,000,000.00
// and 12,345,678.90 each get a warning (screenshots left in tests/shots) and
// print nothing; the check after them prints.
TEST_F(QuickenLink, AmountsACheckCannotShowAreWarnedOfAndPrintNothing)
{
    ASSERT_TRUE(fs::exists(kStandin)) << kStandin << " was not built: x86_64-w64-mingw32-gcc is missing";
    ASSERT_NO_FATAL_FAILURE(NeedWine());
    WriteAll(dir_.File("register.txt"), "[Checking]\n"
                                        "today-9  | 103 | -999999.99  | Largest Amount Co   |  |  |\n"
                                        "today-8  | 104 | -1000000.00 | Million Dollar Corp |  |  |\n"
                                        "today-7  | 105 | -12345678.90 | Way Too Much Inc   |  |  |\n"
                                        "today-3  | 106 | -7.50       | City Parking        |  |  |\n");
    ASSERT_GT(wine_->Start(kStandin, {"/version:6", "/register:" + WinePath(dir_.File("register.txt"))}), 0);
    ASSERT_NE(FindByTitle("Quicken 6", 30), 0u) << "the stand-in did not start; Wine's output:\n" << wine_->Log();
    const std::string dir = dir_.Path() + "/PELLORY";
    fs::create_directories(dir);
    WriteSettings(dir, [](TSettings& s) {
        s.SetPrintCriteria(4);
        s.LastCheckNumber = 102;
        s.SkipConfirmations = true;
        s.BypassMainMenu = true;
        s.AccountName = "Checking";
        s.AccountIndex = 1;
    });
    TPellory pellory(dir, server_->Name());
    TSendKey keys;
    for (const char* shot : {"amount-1000000.png", "amount-12345678.png"}) {
        const HWND box = FindByTitle("Warning", 60);
        ASSERT_NE(box, 0u) << "no warning for " << shot;
        Pause(300);
        Shot(server_->Name(), shot);
        ASSERT_EQ(keys.SendKeysToWindow("{ENTER}", box), 0);
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (FindByTitle("Warning", 0) == box && Clock::now() < end) Pause(20);
    }
    const auto end = Clock::now() + std::chrono::seconds(30);
    while ((fs::exists(dir + "/Quickdat.QIF") || !FindByTitle("Pellory!", 0)) && Clock::now() < end) Pause(20);
    // The one box after the run says where the check files went.
    const auto noteBy = Clock::now() + std::chrono::seconds(5);
    while (AnyBox().empty() && Clock::now() < noteBy) Pause(20);
    ASSERT_EQ(AnyBox(), "Information") << "nothing said where the checks went";
    ASSERT_TRUE(Close(FindByTitle("Information", 0)));
    const auto closedBy = Clock::now() + std::chrono::seconds(5);
    while (!AnyBox().empty() && Clock::now() < closedBy) Pause(20);
    EXPECT_EQ(AnyBox(), "") << "another box followed the note";
    const std::vector<std::string> files = PdfFiles(dir + "/Checks");
    ASSERT_EQ(files.size(), 2u) << "103 and 106 only";
    int code = 0;
    const std::string largest = RunCommand("pdftotext -raw '" + files[0] + "' -", &code);
    EXPECT_NE(largest.find("$999,999.99"), std::string::npos) << largest;
    EXPECT_NE(largest.find("Nine Hundred Ninety Nine Thousand Nine Hundred Ninety Nine & 99/100"), std::string::npos)
        << largest;
    std::cout << "[ pdftotext ] " << files[0] << ":\n" << largest << std::endl;
    EXPECT_NE(RunCommand("pdftotext -raw '" + files[1] + "' -", &code).find("City Parking"), std::string::npos);
    for (const std::string& file : files) {
        const std::string text = RunCommand("pdftotext -raw '" + file + "' -", &code);
        EXPECT_EQ(text.find("Million Dollar"), std::string::npos);
        EXPECT_EQ(text.find("Way Too Much"), std::string::npos);
    }
    EXPECT_EQ(StoredLastCheckNumber(dir), 106);
    const std::string journal = ReadAll(dir + "/Pellory-journal.csv");
    EXPECT_EQ(journal.find(",104,"), std::string::npos) << journal;
    EXPECT_EQ(journal.find(",105,"), std::string::npos) << journal;
    EXPECT_NE(journal.find(",103,"), std::string::npos) << journal;
    ASSERT_TRUE(Close(FindByTitle("Pellory!", 0)));
    EXPECT_EQ(pellory.Wait(10), 0);
}

namespace {

// The program's keyboard, with another window taking the focus after a number
// of key events: once the server has taken those events, the other window is
// given the focus, as a chat window popping up would take it.
class TFocusThief : public Platform::IKeyboard {
public:
    TFocusThief(Platform::IKeyboard& real, TClientWindow& thief, int after) : real_(real), thief_(thief), after_(after) {}
    std::int16_t VkKeyScanA(char ch) override { return real_.VkKeyScanA(ch); }
    unsigned MapVirtualKeyA(unsigned code, unsigned mapType) override { return real_.MapVirtualKeyA(code, mapType); }
    void BeginTyping(const std::string& characters) override { real_.BeginTyping(characters); }
    void EndTyping() override { real_.EndTyping(); }
    int CannotType(const std::string& text) override { return real_.CannotType(text); }
    void keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uintptr_t extra) override
    {
        real_.keybd_event(vk, scan, flags, extra);
        if (++events_ != after_) return;
        XSync(Platform::X11Display(), False);
        XSetInputFocus(thief_.Connection(), thief_.Id(), RevertToParent, CurrentTime);
        XSync(thief_.Connection(), False);
        stolen_ = true;
    }
    int Events() const { return events_; }
    bool Stolen() const { return stolen_; }

private:
    Platform::IKeyboard& real_;
    TClientWindow& thief_;
    int after_;
    int events_ = 0;
    bool stolen_ = false;
};

// The program's window service, counting the calls that move the focus or
// bring a window up once the thief has taken the focus.
class TFocusCalls : public Platform::IWindows {
public:
    TFocusCalls(Platform::IWindows& real, const TFocusThief& thief) : real_(real), thief_(thief) {}
    void EnumWindows(const std::function<bool(HWND)>& callback) override { real_.EnumWindows(callback); }
    int GetWindowTextA(HWND window, char* buffer, int size) override { return real_.GetWindowTextA(window, buffer, size); }
    bool IsIconic(HWND window) override { return real_.IsIconic(window); }
    bool ShowWindow(HWND window, int command) override { return Count(), real_.ShowWindow(window, command); }
    bool SetForegroundWindow(HWND window) override { return Count(), real_.SetForegroundWindow(window); }
    HWND SetFocus(HWND window) override { return Count(), real_.SetFocus(window); }
    std::string GetWindowClassName(HWND window) override { return real_.GetWindowClassName(window); }
    bool MessageBeep(unsigned type) override { return real_.MessageBeep(type); }
    HWND GetForegroundWindow() override { return real_.GetForegroundWindow(); }
    std::uint32_t GetWindowThreadProcessId(HWND window, std::uint32_t* processId) override
    {
        return real_.GetWindowThreadProcessId(window, processId);
    }
    int AfterTheft() const { return afterTheft_; }

private:
    void Count()
    {
        if (thief_.Stolen()) ++afterTheft_;
    }
    Platform::IWindows& real_;
    const TFocusThief& thief_;
    int afterTheft_ = 0;
};

std::size_t Presses(const std::vector<TKeyEvent>& events)
{
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [](const TKeyEvent& e) { return e.Press; }));
}

// Whether the X server holds any key down.
bool AnyKeyDown()
{
    char keys[32] = {};
    XQueryKeymap(Platform::X11Display(), keys);
    return std::any_of(std::begin(keys), std::end(keys), [](char byte) { return byte != 0; });
}

} // namespace

TEST_F(QuickenLink, KeysStopWhenAnotherWindowTakesTheFocusAfterAFewKeys)
{
    ASSERT_NO_FATAL_FAILURE(StartStandin());
    TClientWindow chat("Chat");
    ASSERT_TRUE(chat.Map(false));
    ASSERT_TRUE(FindQuickenWindow());
    EXPECT_TRUE(IsWineWindow(QuickenWindow));

    TSettings settings;
    SetDefaultSettings(settings);
    settings.ProgramDir = dir_.Path();
    settings.QuickenVersion = 0;
    settings.AccountName = "Checking";
    settings.AccountIndex = 1;
    TScriptedBoxes boxes;
    boxes.Answer(Platform::mrOk);
    Platform::IKeyboard* const keyboard = Platform::Services().Keyboard;
    // After Alt and F went down: F and Alt come up, no key goes down again.
    TFocusThief thief(*keyboard, chat, 2);
    Platform::IWindows* const windows = Platform::Services().Windows;
    TFocusCalls focusCalls(*windows, thief);
    Platform::Services().Keyboard = &thief;
    Platform::Services().Windows = &focusCalls;
    Platform::Services().Boxes = &boxes;
    TSendKey sender;
    const bool exported = ExportFromQuicken(settings, sender);
    Platform::Services().Keyboard = keyboard;
    Platform::Services().Windows = windows;
    Platform::Services().Boxes = nullptr;

    EXPECT_FALSE(exported);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Quicken's window did not take the keyboard focus, so no keys were typed into it. "
                                   "Bring Quicken to the front and try again.");
    EXPECT_EQ(thief.Events(), 4) << "Alt down, F down, then only F up and Alt up";
    EXPECT_FALSE(AnyKeyDown()) << "a key was left held down";
    const std::vector<TKeyEvent> received = chat.Keys(0, 0.5);
    EXPECT_EQ(Presses(received), 0u) << "key presses reached the window that took the focus";
    // The program leaves the focus where the other window put it. (Wine itself
    // may take it back for the menu that Alt+F, sent before the theft, opens:
    // that is why the focus is not asked of the server.)
    EXPECT_TRUE(thief.Stolen());
    EXPECT_EQ(focusCalls.AfterTheft(), 0) << "the program moved the focus or raised a window after losing it";
    EXPECT_EQ(FindByTitle("QIF Export", 1), 0u) << "the export dialog opened: the menu keys went on";
}

TEST_F(QuickenLink, AWindowTitledQuickenOfAnotherProgramGetsNoKeys)
{
    ASSERT_NO_FATAL_FAILURE(StartStandin());
    // A browser's page about Quicken, on top of the stand-in.
    TClientWindow browser("Quicken \xE2\x80\x93 Search");
    browser.SetClass("Navigator", "firefox-esr");
    ASSERT_TRUE(browser.Map(false));
    EXPECT_EQ(FindByTitle("Quicken", 0), browser.Id()) << "the browser window is the topmost";

    ASSERT_TRUE(FindQuickenWindow());
    EXPECT_NE(QuickenWindow, browser.Id());
    EXPECT_TRUE(IsWineWindow(QuickenWindow));
    TSendKey sender;
    ASSERT_EQ(sender.SendKeysToWindow(MenuScript(0), QuickenWindow), 0);
    EXPECT_NE(FindByTitle("QIF Export", 10), 0u) << "Alt+F, F, E did not reach the stand-in";
    EXPECT_EQ(Presses(browser.Keys(0, 0.3)), 0u);
}

namespace {

struct TLayout {
    const char* Name;      // as the shots are named
    const char* Setxkbmap; // the arguments
    bool Notepad;          // notepad is typed into on it as well
};

void PrintTo(const TLayout& layout, std::ostream* out) { *out << "setxkbmap " << layout.Setxkbmap; }

const TLayout kLayouts[] = {
    {"us", "-layout us", false},
    {"de", "-layout de", true},
    {"fr", "-layout fr", true},
    {"ch-fr", "-layout ch -variant fr", false},
    {"be", "-layout be", false},
    {"dvorak", "-layout us -variant dvorak", false},
    {"us-intl", "-layout us -variant intl", false},
    {"ru-us", "-layout ru,us", true},
};

// One X server and one Wine prefix for every layout; the layout is set before
// each test starts its programs.
class QuickenLayouts : public QuickenLink, public ::testing::WithParamInterface<TLayout> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(QuickenLink::SetUp());
        ASSERT_EQ(server_->Run(std::string("setxkbmap ") + GetParam().Setxkbmap), 0) << GetParam().Setxkbmap;
    }
};

std::string LayoutName(const ::testing::TestParamInfo<TLayout>& info)
{
    std::string name = info.param.Name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

} // namespace

TEST_P(QuickenLayouts, PrintChecksTypesTheExportExactly)
{
    const std::string name = GetParam().Name;
    PrintChecksAtStartUp(false, "print-checks-" + name + ".png", "export-dialog-" + name + ".png");
}

TEST_P(QuickenLayouts, NotepadGetsAccentedLettersAndSignsExactly)
{
    if (!GetParam().Notepad) GTEST_SKIP() << "notepad is typed into on de, fr and ru,us";
    // Windows-1252: e acute, u diaeresis, sharp s, euro, pound.
    const std::string letters = "Z:\\tmp\\\xE9 \xFC \xDF \x80 \xA3";
    std::string saved;
    ASSERT_NO_FATAL_FAILURE(TypeIntoNotepad(false, kLine + "{ENTER}" + letters, saved));
    EXPECT_EQ(saved, kLine + "\r\n" + letters + "\r\n");

}

INSTANTIATE_TEST_SUITE_P(Layout, QuickenLayouts, ::testing::ValuesIn(kLayouts), LayoutName);
