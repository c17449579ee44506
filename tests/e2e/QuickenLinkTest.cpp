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
#include "platform/x11/X11Services.h"
#include "quicken/PrintChecks.h"
#include "quicken/SendKey.h"
#include "support/PdfText.h"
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
    ~TOpenbox()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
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
        ASSERT_EQ(sender.SendKeysToWindow(line + "{ENTER}", notepad), 0);
        ASSERT_EQ(sender.SendKeysToWindow("@fa", notepad), 0);
        const HWND saveAs = FindByTitle("Save As", 10);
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
    void PrintChecksAtStartUp(bool managed)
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
            if (!extractSeen && fs::exists(extract)) extractSeen = true, extractAt = Clock::now();
            if (!(box = AnyBox()).empty()) break;
            if (extractSeen && !fs::exists(extract) && FindByTitle("Pellory!", 0)) break;
            Pause(20);
        }
        Shot(server_->Name(), managed ? "print-checks-openbox.png" : "print-checks.png");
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
        const double waited = std::chrono::duration<double>(extractAt - dialogAt).count();
        EXPECT_GE(waited, 1.5552 + 8.64 - 0.5) << "the keys were typed before the pause and the export wait were over";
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
