// End-to-end: the stand-in finance program under Wine, driven by real XTest keys
// as the export driver drives it: the menu keys open "QIF Export", the typed
// path, account letters and first date land in its controls, and the closing
// Tabs and Space press Export, which writes the account's register as a QIF
// extract, holds it open for about a second and releases it.
#include "platform/Files.h"
#include "support/TempDir.h"
#include "platform/x11/X11Windows.h"
#include "support/Wine.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
// Xlib's macros (None, Bool, Status) last, after every C++ header.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace PelloryTest;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kStandin = PELLORY_QUICKEN_STANDIN;

// An Xvfb of the test's own, on the display number it picks.
class TXvfb {
public:
    TXvfb()
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0",
                   "1024x768x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char buffer[32] = {};
        ssize_t n = 0;
        pollfd p {fds[0], POLLIN, 0};
        if (poll(&p, 1, 20000) == 1) n = read(fds[0], buffer, sizeof buffer - 1);
        close(fds[0]);
        if (n > 0) Name = ":" + std::string(buffer, static_cast<std::size_t>(n - (buffer[n - 1] == '\n')));
    }
    ~TXvfb()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    std::string Name;

private:
    pid_t pid_ = -1;
};

// The top-level window whose title begins with the text, as the program's own
// window service finds it; 0 when none comes within the time.
unsigned long FindByTitle(const std::string& begins, double seconds)
{
    static Platform::TX11Windows windows(10.0);
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        Platform::HWND found = 0;
        windows.EnumWindows([&](Platform::HWND window) {
            char title[256] = {};
            windows.GetWindowTextA(window, title, sizeof title);
            if (std::string(title).rfind(begins, 0) != 0) return true;
            found = window;
            return false;
        });
        if (found || Clock::now() >= end) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Real key events through XTest into the focused window.
class TKeys {
public:
    explicit TKeys(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
    ~TKeys()
    {
        if (d_) XCloseDisplay(d_);
    }
    bool Open() const { return d_ != nullptr; }

    // Through the program's own window service: a Wine window takes the focus
    // only when it is offered it (WM_TAKE_FOCUS); setting the X focus on it
    // alone may leave the keys dropped by Wine.
    bool Focus(unsigned long window)
    {
        static Platform::TX11Windows windows(10.0);
        return windows.SetForegroundWindow(window) && windows.SetFocus(window) == window;
    }
    void Alt(char c) { Press(XK_Alt_L, c); }
    void Tabs(int n)
    {
        for (int i = 0; i < n; ++i) Press(0, '\t');
    }
    // Printable ASCII, Tab and space; Shift where the keymap puts the character on level 2.
    void Type(const std::string& text)
    {
        for (const char c : text) Press(0, c);
    }

private:
    void Press(KeySym modifier, char c)
    {
        const KeySym sym = c == '\t' ? XK_Tab : static_cast<KeySym>(static_cast<unsigned char>(c));
        const KeyCode code = XKeysymToKeycode(d_, sym);
        ASSERT_NE(code, 0) << "no key for '" << c << "'";
        const bool shift = XkbKeycodeToKeysym(d_, code, 0, 0) != sym && XkbKeycodeToKeysym(d_, code, 0, 1) == sym;
        std::vector<KeyCode> mods;
        if (modifier) mods.push_back(XKeysymToKeycode(d_, modifier));
        if (shift) mods.push_back(XKeysymToKeycode(d_, XK_Shift_L));
        for (const KeyCode m : mods) XTestFakeKeyEvent(d_, m, True, 0);
        XTestFakeKeyEvent(d_, code, True, 0);
        XTestFakeKeyEvent(d_, code, False, 0);
        for (auto m = mods.rbegin(); m != mods.rend(); ++m) XTestFakeKeyEvent(d_, *m, False, 0);
        XSync(d_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    Display* d_;
};

// Accounts in the list: Checking, Savings, Cash Box. One letter "c" picks
// Checking, the second "c" Cash Box.
const char* const kRegister = "# test register\n"
                              "[Checking]\n"
                              "2025-01-03 | 1001 |  -850.00 | Greenway Properties  | Rent January | Housing:Rent | X\n"
                              "address | 12 Elm Street\n"
                              "2025-01-10 | 1002 | -1234.56 | Lakeside Auto Repair | Brakes and tires |     | *\n"
                              "address | 9 Lake Road\n"
                              "address | Springfield\n"
                              "split | Auto:Repair | Brakes | -834.56\n"
                              "split | Auto:Tires  |        | -400.00\n"
                              "2025-01-12 | EFT  |   -42.00 | Metro Transit |  | Transport |\n"
                              "2025-02-01 | DEP  |  2500.00 | Payroll       |  | Salary    |\n"
                              "[Savings]\n"
                              "2025-01-02 |      |  1000.00 | Transfer | | [Checking] |\n"
                              "[Cash Box | Cash]\n"
                              "1999-12-30 | 2000 |    -5.00 | Old Receipt | | |\n"
                              "2025-01-11 | 2001 |   -30.00 | Lawn Service | Receipt 12 | Household |\n"
                              "address | 4 Oak Lane\n";

class QuickenStandin : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        display_ = new TXvfb;
        // One prefix for the tests of this file: making one takes several seconds.
        if (!display_->Name.empty()) wine_ = new TWineSession(display_->Name);
        // The window service of the program connects to the display it is given.
        if (!display_->Name.empty()) setenv("DISPLAY", display_->Name.c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        delete wine_;
        wine_ = nullptr;
        delete display_;
        display_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_FALSE(display_->Name.empty()) << "Xvfb did not start";
        ASSERT_TRUE(wine_->Ready()) << wine_->Error();
        ASSERT_TRUE(fs::exists(kStandin)) << kStandin << " was not built: x86_64-w64-mingw32-gcc is missing "
                                          << "(scripts/install-deps installs it)";
        WriteAll(dir_.File("register.txt"), kRegister);
    }

    // Runs one export as the export driver types it and checks the extract's
    // life: it appears, stays held about a second, and is released.
    void Export(const std::string& version, const std::string& letters, const std::string& fromDate, int tabs,
                std::string& extract)
    {
        const pid_t pid = wine_->Start(kStandin, {"/version:" + version,
                                                  "/register:" + WindowsPath(dir_.File("register.txt"))});
        ASSERT_GT(pid, 0);
        const unsigned long main = FindByTitle("Quicken " + version, 90);
        ASSERT_NE(main, 0u) << "no main window (the stand-in " << (wine_->Wait(pid, 0) == -1 ? "still runs" : "has ended")
                            << "); Wine's output:\n" << wine_->Log();
        TKeys keys(wine_->Display());
        ASSERT_TRUE(keys.Open());
        ASSERT_TRUE(keys.Focus(main));
        keys.Alt('f');
        if (version == "6") keys.Type("f");
        keys.Type("e");
        const unsigned long dialog = wine_->WaitForWindow("QIF Export", 30);
        ASSERT_NE(dialog, 0u) << "the menu keys did not open the export dialog";
        ASSERT_TRUE(keys.Focus(dialog));

        const std::string path = dir_.File("Quickdat.QIF");
        keys.Type(WindowsPath(path) + "\t" + letters + "\t" + fromDate);
        keys.Tabs(tabs);
        keys.Type(" ");

        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!fs::exists(path) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(fs::exists(path)) << "Space on the focused control did not export";
        const auto created = Clock::now();
        EXPECT_FALSE(Platform::CanOpenUnshared(path)) << "the extract is held open after it appears";
        while (!Platform::CanOpenUnshared(path) && Clock::now() < created + std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const double held = std::chrono::duration<double>(Clock::now() - created).count();
        EXPECT_GE(held, 0.8);
        EXPECT_LE(held, 3.0);
        extract = ReadAll(path);

        // The dialog closes after releasing the file; File > Exit ends the program.
        const auto gone = Clock::now() + std::chrono::seconds(5);
        while (FindTopLevelWindow(wine_->Display(), "QIF Export") && Clock::now() < gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(FindTopLevelWindow(wine_->Display(), "QIF Export"), 0u);
        ASSERT_TRUE(keys.Focus(main));
        keys.Alt('f');
        keys.Type("x");
        EXPECT_EQ(wine_->Wait(pid, 10), 0);
    }

    static TXvfb* display_;
    static TWineSession* wine_;
    TTempDir dir_;
};

TXvfb* QuickenStandin::display_ = nullptr;
TWineSession* QuickenStandin::wine_ = nullptr;

} // namespace

TEST_F(QuickenStandin, Version6ExportsTheFirstAccountOfTheLetterFromTheTypedDateAfterEightTabs)
{
    std::string extract;
    ASSERT_NO_FATAL_FAILURE(Export("6", "c", "1/10/25", 8, extract));
    EXPECT_EQ(extract, "!Type:Bank\r\n"
                       "D1/10/25\r\nT-1,234.56\r\nC*\r\nN1002\r\nPLakeside Auto Repair\r\nMBrakes and tires\r\n"
                       "A9 Lake Road\r\nASpringfield\r\n"
                       "SAuto:Repair\r\nEBrakes\r\n$-834.56\r\nSAuto:Tires\r\n$-400.00\r\n^\r\n"
                       "D1/12/25\r\nT-42.00\r\nNEFT\r\nPMetro Transit\r\nLTransport\r\n^\r\n"
                       "D2/ 1/25\r\nT2,500.00\r\nNDEP\r\nPPayroll\r\nLSalary\r\n^\r\n");
}

TEST_F(QuickenStandin, Version5ExportsTheSecondAccountOfTheLetterFrom1980AfterSevenTabs)
{
    std::string extract;
    ASSERT_NO_FATAL_FAILURE(Export("5", "cc", "1/1/80", 7, extract));
    // Version 5 writes no addresses; a year of two digits from 50 on is of the 1900s.
    EXPECT_EQ(extract, "!Type:Cash\r\n"
                       "D12/30/99\r\nT-5.00\r\nN2000\r\nPOld Receipt\r\n^\r\n"
                       "D1/11/25\r\nT-30.00\r\nN2001\r\nPLawn Service\r\nMReceipt 12\r\nLHousehold\r\n^\r\n");
}
