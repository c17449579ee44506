// The window service on X11: the desktop's top-level windows, their titles and
// states, and the input focus, with or without a window manager.
//
// A window (HWND) is the X window of a client: the root's child itself without
// a window manager; with one, the window inside the manager's frame that carries
// WM_STATE. EnumWindows lists the topmost first; windows that are not mapped
// (unless iconified, as a minimised window is still listed on Windows) and
// 1-by-1 helper windows are left out. Titles are _NET_WM_NAME (UTF-8) or WM_NAME, converted
// to Windows-1252 ("?" for characters it lacks).
#pragma once
#include "platform/WindowsApi.h"

namespace Platform {

class TX11Windows : public IWindows {
public:
    // How long SetForegroundWindow and SetFocus wait for the focus to arrive.
    explicit TX11Windows(double focusTimeoutSeconds = 2.0);
    // Each raises EX11Error when there is no display.
    void EnumWindows(const std::function<bool(HWND)>& callback) override;
    int GetWindowTextA(HWND window, char* buffer, int size) override;
    bool IsIconic(HWND window) override;
    // SW_RESTORE maps an iconified window again and returns once it shows (or
    // after the focus timeout); any other command raises an error.
    bool ShowWindow(HWND window, int command) override;
    // Both return only once the window holds the input focus (or one of its
    // descendants does); when it has not taken it within the timeout,
    // SetForegroundWindow answers false and SetFocus 0.
    // Windows that take the focus themselves (ICCCM's WM_TAKE_FOCUS, as Wine's
    // do) are offered it; the others have it set on them. With a window manager
    // the manager is asked to activate the window (_NET_ACTIVE_WINDOW) as well.
    bool SetForegroundWindow(HWND window) override;
    HWND SetFocus(HWND window) override;
    std::string GetWindowClassName(HWND window) override;
    // The X bell.
    bool MessageBeep(unsigned type) override;
    // The client window (as EnumWindows lists it) that holds the input focus
    // or has a descendant that holds it.
    HWND GetForegroundWindow() override;
    // _NET_WM_PID as the process, the X client that made the window as the thread.
    std::uint32_t GetWindowThreadProcessId(HWND window, std::uint32_t* processId) override;

private:
    bool Focus(HWND window, bool activate);
    double focusTimeout_;
};

} // namespace Platform
