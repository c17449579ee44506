// The window service against a real X server, without and with a window
// manager (openbox): windows found by title, titles converted and cut, the
// iconic state and its restoring, the input focus, the bell, and a clear error
// without a display.
#include <gtest/gtest.h> // before Xlib, whose macros (None, Bool) would clash

#include "platform/x11/X11Display.h"
#include "platform/x11/X11Windows.h"
#include "support/XServer.h"

#include <X11/Xutil.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Platform;
using namespace PelloryTest;

namespace {

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class X11WindowsTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
        ASSERT_EQ(server.WindowManager(), GetParam()) << "openbox did not start";
    }
    bool Managed() const { return GetParam(); }
    std::vector<HWND> All()
    {
        std::vector<HWND> out;
        windows.EnumWindows([&](HWND window) {
            out.push_back(window);
            return true;
        });
        return out;
    }
    std::string Text(HWND window, int size = 256)
    {
        std::vector<char> buffer(static_cast<std::size_t>(size) + 1, 'x');
        const int length = windows.GetWindowTextA(window, buffer.data(), size);
        EXPECT_EQ(buffer[static_cast<std::size_t>(length)], '\0');
        return std::string(buffer.data(), static_cast<std::size_t>(length));
    }
    static long Index(const std::vector<HWND>& list, HWND window)
    {
        const auto it = std::find(list.begin(), list.end(), window);
        return it == list.end() ? -1 : it - list.begin();
    }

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
    EXPECT_GE(Index(list, quicken.Id()), 0) << "the client window itself, not a frame";
    EXPECT_GE(Index(list, dialog.Id()), 0);
    EXPECT_EQ(Index(list, hidden.Id()), -1);
    EXPECT_EQ(Index(list, helper.Id()), -1);
    EXPECT_LT(Index(list, dialog.Id()), Index(list, quicken.Id())) << "mapped last, so on top";

    EXPECT_EQ(Text(quicken.Id()), "Quicken Test \xE9");
    EXPECT_EQ(Text(dialog.Id()), "QIF Export \xFC");
    EXPECT_EQ(Text(greek.Id()), "Quicken ?");
    // Cut to the buffer less one, as the window search reads them.
    EXPECT_EQ(Text(quicken.Id(), 8), "Quicken");
    EXPECT_EQ(Text(dialog.Id(), 4), "QIF");
    EXPECT_EQ(Text(quicken.Id(), 1), "");
    EXPECT_EQ(windows.GetWindowTextA(quicken.Id(), nullptr, 0), 0);

    // The search stops when the callback answers false.
    int calls = 0;
    windows.EnumWindows([&](HWND) { return ++calls < 2; });
    EXPECT_EQ(calls, 2);
}

TEST_P(X11WindowsTest, FocusArrivesBeforeTheCallsReturn)
{
    TClientWindow first("First"), second("Second");
    ASSERT_TRUE(first.Map(Managed()));
    ASSERT_TRUE(second.Map(Managed()));

    ASSERT_TRUE(windows.SetForegroundWindow(first.Id()));
    EXPECT_EQ(first.Focus(), first.Id());
    ASSERT_TRUE(windows.SetForegroundWindow(second.Id()));
    EXPECT_EQ(second.Focus(), second.Id());
    EXPECT_EQ(windows.SetFocus(first.Id()), second.Id()); // the window that had it
    EXPECT_EQ(first.Focus(), first.Id());
    EXPECT_EQ(windows.SetFocus(first.Id()), first.Id()); // holds it already
}

TEST_P(X11WindowsTest, WindowThatCannotTakeTheFocusFailsWithinTwoSeconds)
{
    TClientWindow shown("Shown"), unmapped("Unmapped");
    ASSERT_TRUE(shown.Map(Managed()));
    ASSERT_TRUE(windows.SetForegroundWindow(shown.Id()));

    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(windows.SetForegroundWindow(unmapped.Id()));
    double elapsed = Since(start);
    EXPECT_GE(elapsed, 1.9);
    EXPECT_LT(elapsed, 3.0);

    start = std::chrono::steady_clock::now();
    try {
        windows.SetFocus(unmapped.Id());
        ADD_FAILURE() << "no error";
    } catch (const EFocusError& error) {
        EXPECT_NE(error.Message().find("did not take the keyboard focus"), std::string::npos) << error.Message();
    }
    elapsed = Since(start);
    EXPECT_LT(elapsed, 3.0);
    EXPECT_EQ(shown.Focus(), shown.Id()) << "the focus stays where it was";

    // A window that no longer exists: no crash, no focus, no title.
    Window gone = 0;
    {
        TClientWindow vanished("Vanished");
        ASSERT_TRUE(vanished.Map(Managed()));
        gone = vanished.Id();
    }
    TX11Windows quick(0.3);
    EXPECT_FALSE(quick.SetForegroundWindow(gone));
    EXPECT_EQ(Text(gone), "");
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
    EXPECT_FALSE(windows.ShowWindow(hidden.Id(), SW_RESTORE)); // it was not visible
    EXPECT_TRUE(hidden.Viewable());
    EXPECT_THROW(windows.ShowWindow(shown.Id(), 6), Exception);
}

TEST_P(X11WindowsTest, MessageBeepRingsTheBell)
{
    TClientWindow listener("Listener");
    EXPECT_TRUE(windows.MessageBeep(0));
    EXPECT_TRUE(listener.BellRang(2));
}

INSTANTIATE_TEST_SUITE_P(WindowManager, X11WindowsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Openbox" : "NoWindowManager"; });

TEST(X11WindowsNoDisplayTest, EachRaisesAClearError)
{
    const char* old = std::getenv("DISPLAY");
    const std::string saved = old ? old : "";
    const std::string dead = DeadDisplay();
    setenv("DISPLAY", dead.c_str(), 1);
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
    expectError("EnumWindows", [&] { windows.EnumWindows([](HWND) { return true; }); });
    expectError("GetWindowTextA", [&] { windows.GetWindowTextA(1, buffer, sizeof buffer); });
    expectError("IsIconic", [&] { windows.IsIconic(1); });
    expectError("ShowWindow", [&] { windows.ShowWindow(1, SW_RESTORE); });
    expectError("SetForegroundWindow", [&] { windows.SetForegroundWindow(1); });
    expectError("SetFocus", [&] { windows.SetFocus(1); });
    expectError("MessageBeep", [&] { windows.MessageBeep(0); });
    if (old) setenv("DISPLAY", saved.c_str(), 1);
    else unsetenv("DISPLAY");
}
