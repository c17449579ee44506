// The window service against a real X server, without and with a window
// manager (openbox): windows found by title, titles converted and cut, the
// iconic state and its restoring, the input focus, the bell, and a clear error
// without a display.
#include <gtest/gtest.h> // before Xlib, whose macros (None, Bool) would clash

#include "platform/x11/X11Display.h"
#include "platform/x11/X11Windows.h"
#include "support/XServer.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

using namespace Platform;
using namespace PelloryTest;

namespace {

// Seconds as a fraction, so results compare directly with limits such as 1.9 or 5. The steady
// clock keeps a change of the system time from stretching or cutting a wait.
double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A window that takes the focus only itself, when offered WM_TAKE_FOCUS, as
// Wine's windows do (their input hint is False): a window that merely has the
// X focus set on it does not become active there, and keys typed are lost.
// The offers go to the connection that made the window, answered on a thread.
class TSelfFocusingWindow {
public:
    // Sets up and maps the window on a connection of its own, waits until it is ready, and only
    // then starts the thread. From there until the destructor has joined the thread, only Answer()
    // may use display_.
    explicit TSelfFocusingWindow(const std::string& title, bool managed)
    {
        display_ = XOpenDisplay(nullptr);
        const int screen = DefaultScreen(display_);
        window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 40, 40, 300, 200, 0,
                                      BlackPixel(display_, screen), WhitePixel(display_, screen));
        // Format 8 with the length in bytes: the title goes out as it is, without its terminating
        // null, so it must already be UTF-8.
        XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False),
                        XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
        XWMHints* hints = XAllocWMHints();
        // The input field counts only when its flag is set; without InputHint the False below
        // would be ignored.
        hints->flags = InputHint;
        hints->input = False;
        XSetWMHints(display_, window_, hints);
        XFree(hints);
        takeFocus_ = XInternAtom(display_, "WM_TAKE_FOCUS", False);
        Atom protocols[] = {takeFocus_};
        // An input hint of False together with WM_TAKE_FOCUS in WM_PROTOCOLS tells others to send
        // the offer and leave the setting of the focus to the window. Both are set before mapping,
        // so that a window manager finds them when it takes the window over.
        XSetWMProtocols(display_, window_, protocols, 1);
        XMapWindow(display_, window_);
        XSync(display_, False);
        // Mapped (and managed) before the thread owns the connection.
        const Atom wmState = XInternAtom(display_, "WM_STATE", False);
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            XWindowAttributes attributes;
            XGetWindowAttributes(display_, window_, &attributes);
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // Only a window manager writes WM_STATE, so count becomes positive once the window is
            // managed. Without a manager it stays 0, and being viewable is enough.
            XGetWindowProperty(display_, window_, wmState, 0, 2, False, wmState, &type, &format, &count, &after, &data);
            if (data) XFree(data);
            if (attributes.map_state == IsViewable && (!managed || count > 0)) break;
            // The wait is bounded, so a window that never gets ready cannot hang the test.
            if (Since(start) > 5) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        thread_ = std::thread([this] { Answer(); });
    }
    // The order matters: the thread must have ended before this thread uses the connection again
    // and closes it. Answer() looks at stop_ at least after each 20 ms poll, so the join is short.
    ~TSelfFocusingWindow()
    {
        stop_ = true;
        thread_.join();
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    Window Id() const { return window_; }
    int Offers() const { return offers_; }

private:
    void Answer()
    {
        while (!stop_) {
            // Xlib may already have read events into its own queue, where poll() on the socket
            // would not see them. So the queue is emptied first, and only then does the thread
            // sleep.
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                // The first data word of a WM_PROTOCOLS message names the protocol.
                if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == takeFocus_) {
                    // Counted before the focus is taken, so a test that sees the focus here also
                    // finds Offers() at 1 or more.
                    ++offers_;
                    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
                    XFlush(display_);
                }
            }
            pollfd p {ConnectionNumber(display_), POLLIN, 0};
            poll(&p, 1, 20);
        }
    }
    Display* display_;
    Window window_;
    Atom takeFocus_;
    std::thread thread_;
    // Written by one thread and read by the other, as is offers_, hence atomic.
    std::atomic<bool> stop_ {false};
    std::atomic<int> offers_ {0};
};

// Each test runs once per parameter value: true with a window manager on the server, false without
// one.
class X11WindowsTest : public ::testing::TestWithParam<bool> {
protected:
    // A fatal failure here keeps the test body from running, so no test goes on without its server
    // or in the wrong mode.
    void SetUp() override
    {
        ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
        ASSERT_EQ(server.WindowManager(), GetParam()) << "openbox did not start";
    }
    bool Managed() const { return GetParam(); }
    // Keeps the order of the enumeration, so a smaller index means nearer the top.
    std::vector<HWND> All()
    {
        std::vector<HWND> out;
        windows.EnumWindows([&](HWND window) {
            out.push_back(window);
            return true;
        });
        return out;
    }
    // The buffer is filled with 'x' and is one byte longer than the size passed on. A null at the
    // returned length must therefore come from the call, and a length equal to size fails the
    // check without reading past the end.
    std::string Text(HWND window, int size = 256)
    {
        std::vector<char> buffer(static_cast<std::size_t>(size) + 1, 'x');
        const int length = windows.GetWindowTextA(window, buffer.data(), size);
        EXPECT_EQ(buffer[static_cast<std::size_t>(length)], '\0');
        return std::string(buffer.data(), static_cast<std::size_t>(length));
    }
    // An absent window gives -1, which is less than every real index. Check for presence before
    // comparing two positions.
    static long Index(const std::vector<HWND>& list, HWND window)
    {
        const auto it = std::find(list.begin(), list.end(), window);
        return it == list.end() ? -1 : it - list.begin();
    }

    // Declared before the window service, so it is constructed first and destroyed last.
    TXServer server {GetParam()};
    TX11Windows windows;
};

} // namespace

TEST_P(X11WindowsTest, FindsViewableTopLevelsByTitleTopmostFirst)
{
    TClientWindow quicken("Quicken Test \xC3\xA9");        // UTF-8 é in _NET_WM_NAME
    TClientWindow dialog("", false, "QIF Export \xFC");     // Latin-1 ü in WM_NAME only
    TClientWindow greek("Quicken \xCE\xA9");                // Ω: not in Windows-1252
    TClientWindow hidden("Quicken hidden");                 // never mapped
    TClientWindow helper("Default IME", true, "", 1, 1);    // a 1-by-1 helper
    ASSERT_TRUE(quicken.Map(Managed()));
    ASSERT_TRUE(greek.Map(Managed()));
    ASSERT_TRUE(dialog.Map(Managed()));
    ASSERT_TRUE(helper.Map(false));

    const std::vector<HWND> list = All();
    // Under a window manager the root's child is the frame around the client, so the enumeration
    // has to look inside it to give this id.
    EXPECT_GE(Index(list, quicken.Id()), 0) << "the client window itself, not a frame";
    EXPECT_GE(Index(list, dialog.Id()), 0);
    EXPECT_EQ(Index(list, hidden.Id()), -1);
    EXPECT_EQ(Index(list, helper.Id()), -1);
    EXPECT_LT(Index(list, dialog.Id()), Index(list, quicken.Id())) << "mapped last, so on top";

    // The two UTF-8 bytes C3 A9 come back as the single Windows-1252 byte E9.
    EXPECT_EQ(Text(quicken.Id()), "Quicken Test \xE9");
    EXPECT_EQ(Text(dialog.Id()), "QIF Export \xFC");
    EXPECT_EQ(Text(greek.Id()), "Quicken ?");
    // Cut to the buffer less one, as the window search reads them.
    EXPECT_EQ(Text(quicken.Id(), 8), "Quicken");
    EXPECT_EQ(Text(dialog.Id(), 4), "QIF");
    // A size of 1 has room for the null alone.
    EXPECT_EQ(Text(quicken.Id(), 1), "");
    EXPECT_EQ(windows.GetWindowTextA(quicken.Id(), nullptr, 0), 0);

    // The class of WM_CLASS, where a Wine program names its .exe.
    quicken.SetClass("qw.exe", "Qw.exe");
    // WM_CLASS holds an instance and a class name; the second one is the answer.
    EXPECT_EQ(windows.GetWindowClassName(quicken.Id()), "Qw.exe");
    EXPECT_EQ(windows.GetWindowClassName(dialog.Id()), "");

    // The search stops when the callback answers false.
    int calls = 0;
    // The first call gives 1 < 2 and goes on, the second gives 2 < 2 and stops. Three listed
    // windows are on the screen, so a search that ignored the answer would count past 2.
    windows.EnumWindows([&](HWND) { return ++calls < 2; });
    EXPECT_EQ(calls, 2);
}

TEST_P(X11WindowsTest, FocusArrivesBeforeTheCallsReturn)
{
    TClientWindow first("First"), second("Second");
    ASSERT_TRUE(first.Map(Managed()));
    ASSERT_TRUE(second.Map(Managed()));

    // The focus is read right after each call with no wait between, so a call that returned before
    // the focus had moved would fail here.
    ASSERT_TRUE(windows.SetForegroundWindow(first.Id()));
    EXPECT_EQ(first.Focus(), first.Id());
    ASSERT_TRUE(windows.SetForegroundWindow(second.Id()));
    EXPECT_EQ(second.Focus(), second.Id());
    // The result is the window that now has the focus, not the one that had it before, which was
    // the second.
    EXPECT_EQ(windows.SetFocus(first.Id()), first.Id());
    EXPECT_EQ(first.Focus(), first.Id());
    EXPECT_EQ(windows.SetFocus(first.Id()), first.Id()); // holds it already
}

TEST_P(X11WindowsTest, WindowThatTakesTheFocusItselfIsOfferedIt)
{
    TClientWindow other("Other");
    ASSERT_TRUE(other.Map(Managed()));
    TSelfFocusingWindow wine("Untitled - Notepad", Managed());
    // Moves the focus away first, so that finding it on the other window below proves the next
    // call worked.
    ASSERT_TRUE(windows.SetForegroundWindow(other.Id()));

    ASSERT_TRUE(windows.SetForegroundWindow(wine.Id()));
    EXPECT_EQ(other.Focus(), wine.Id());
    EXPECT_GE(wine.Offers(), 1);

    // Holding the X focus already is not enough for such a window to be the
    // active one (after it was iconified, say): it is offered the focus again.
    const int before = wine.Offers();
    ASSERT_TRUE(windows.SetForegroundWindow(wine.Id()));
    // The window already has the X focus, so the call may return before the thread has counted the
    // new offer. Hence the wait of up to two seconds.
    const auto start = std::chrono::steady_clock::now();
    while (wine.Offers() == before && Since(start) < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(wine.Offers(), before);
}

TEST_P(X11WindowsTest, WindowThatCannotTakeTheFocusFailsWithinTwoSeconds)
{
    TClientWindow shown("Shown"), unmapped("Unmapped");
    ASSERT_TRUE(shown.Map(Managed()));
    ASSERT_TRUE(windows.SetForegroundWindow(shown.Id()));

    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(windows.SetForegroundWindow(unmapped.Id()));
    double elapsed = Since(start);
    // The lower bound shows that the call keeps waiting for the focus instead of giving up at
    // once; the upper one leaves room for a slow machine.
    EXPECT_GE(elapsed, 1.9);
    EXPECT_LT(elapsed, 3.0);

    start = std::chrono::steady_clock::now();
    EXPECT_EQ(windows.SetFocus(unmapped.Id()), 0u);
    elapsed = Since(start);
    EXPECT_GE(elapsed, 1.9);
    EXPECT_LT(elapsed, 3.0);
    EXPECT_EQ(shown.Focus(), shown.Id()) << "the focus stays where it was";

    // A window that no longer exists: no crash, no focus, no title.
    Window gone = 0;
    {
        // The inner scope destroys the window and leaves only its id.
        TClientWindow vanished("Vanished");
        ASSERT_TRUE(vanished.Map(Managed()));
        gone = vanished.Id();
    }
    TX11Windows quick(0.3);
    EXPECT_FALSE(quick.SetForegroundWindow(gone));
    // Xlib's default error handler ends the process on a BadWindow error, so these calls must deal
    // with it themselves.
    EXPECT_EQ(Text(gone), "");
    EXPECT_EQ(windows.GetWindowClassName(gone), "");
    EXPECT_FALSE(windows.IsIconic(gone));
    EXPECT_FALSE(windows.ShowWindow(gone, SW_RESTORE));
}

TEST_P(X11WindowsTest, IconifiedWindowIsListedIconicAndRestored)
{
    if (!Managed()) GTEST_SKIP() << "iconifying takes a window manager";
    TClientWindow quicken("Quicken Deluxe");
    ASSERT_TRUE(quicken.Map(true));
    EXPECT_FALSE(windows.IsIconic(quicken.Id()));
    ASSERT_TRUE(quicken.Iconify());

    EXPECT_TRUE(windows.IsIconic(quicken.Id()));
    // An iconified window is not viewable, yet it must be listed, unlike one that was never
    // mapped.
    EXPECT_GE(Index(All(), quicken.Id()), 0) << "an iconified window is still found";
    EXPECT_TRUE(windows.ShowWindow(quicken.Id(), SW_RESTORE));
    EXPECT_FALSE(windows.IsIconic(quicken.Id()));
    EXPECT_TRUE(quicken.Viewable());
    EXPECT_TRUE(windows.SetForegroundWindow(quicken.Id()));
    EXPECT_EQ(quicken.Focus(), quicken.Id());
}

TEST_P(X11WindowsTest, RestoringAVisibleWindowChangesNothingAndAHiddenOneShowsIt)
{
    TClientWindow shown("Shown"), hidden("Hidden");
    ASSERT_TRUE(shown.Map(Managed()));
    EXPECT_TRUE(windows.ShowWindow(shown.Id(), SW_RESTORE));
    EXPECT_TRUE(shown.Viewable());
    // The result tells whether the window was visible before, not whether showing it worked: here
    // it is false although the window appears. An iconified window counts as visible.
    EXPECT_FALSE(windows.ShowWindow(hidden.Id(), SW_RESTORE)); // it was not visible
    EXPECT_TRUE(hidden.Viewable());
    // A show command that is not supported raises an exception instead of answering false.
    EXPECT_THROW(windows.ShowWindow(shown.Id(), 6), Exception);
}

TEST_P(X11WindowsTest, MessageBeepRingsTheBell)
{
    // Made before the bell rings, since X sends an event only to clients that have already asked
    // for it.
    TClientWindow listener("Listener");
    EXPECT_TRUE(windows.MessageBeep(0));
    EXPECT_TRUE(listener.BellRang(2));
}

INSTANTIATE_TEST_SUITE_P(WindowManager, X11WindowsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Openbox" : "NoWindowManager"; });

TEST(X11WindowsNoDisplayTest, EachRaisesAClearError)
{
    const char* old = std::getenv("DISPLAY");
    // Copied because setenv may invalidate the pointer that getenv returned; old itself is later
    // only compared with null.
    const std::string saved = old ? old : "";
    const std::string dead = DeadDisplay();
    setenv("DISPLAY", dead.c_str(), 1);
    // Drops a connection left open by earlier calls, so that the next call has to open the display
    // named now.
    CloseX11Display();
    TX11Windows windows;
    char buffer[8];
    const std::string expected = "Cannot open the X display \"" + dead + "\"";
    const auto expectError = [&](const char* call, const std::function<void()>& f) {
        try {
            f();
            ADD_FAILURE() << call << ": no error";
        } catch (const EX11Error& error) {
            EXPECT_EQ(error.Message(), expected) << call;
        }
    };
    // Each call has to fail on opening the display, before its window id matters, so 1 need not be
    // a real window.
    expectError("EnumWindows", [&] { windows.EnumWindows([](HWND) { return true; }); });
    expectError("GetWindowTextA", [&] { windows.GetWindowTextA(1, buffer, sizeof buffer); });
    expectError("IsIconic", [&] { windows.IsIconic(1); });
    expectError("ShowWindow", [&] { windows.ShowWindow(1, SW_RESTORE); });
    expectError("SetForegroundWindow", [&] { windows.SetForegroundWindow(1); });
    expectError("SetFocus", [&] { windows.SetFocus(1); });
    expectError("GetWindowClassName", [&] { windows.GetWindowClassName(1); });
    expectError("MessageBeep", [&] { windows.MessageBeep(0); });
    if (old) setenv("DISPLAY", saved.c_str(), 1);
    else unsetenv("DISPLAY");
}
