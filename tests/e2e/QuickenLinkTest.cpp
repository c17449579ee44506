// End-to-end: the keystroke sender and the window service of the program,
// typing real keys through XTest into real Windows programs under Wine: Wine's
// own notepad (a program no one here wrote), without a window manager and under
// openbox. One X server and one Wine prefix serve every test of this file.
#include <gtest/gtest.h> // before Xlib, whose macros (None, Bool) would clash

#include "platform/Services.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11Services.h"
#include "quicken/PrintChecks.h"
#include "quicken/SendKey.h"
#include "support/TempDir.h"
#include "support/Wine.h"
#include "support/XServer.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

class QuickenLink : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new TXServer(false); // sets DISPLAY for the services and the test's own windows
        if (!server_->Name().empty()) wine_ = new TWineSession(server_->Name());
        Platform::InstallX11Services();
    }
    static void TearDownTestSuite()
    {
        delete wine_;
        wine_ = nullptr;
        delete server_; // closes the services' connection first
        server_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_FALSE(server_->Name().empty()) << "Xvfb did not start";
        ASSERT_TRUE(wine_ && wine_->Ready()) << (wine_ ? wine_->Error() : "");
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
