// For the tests of the X11 services: an X server of the test's own (Xvfb, with
// openbox when a window manager matters), started and stopped by process id,
// and plain Xlib windows of the test that record the keys they receive.
#pragma once
#include "support/VirtualDisplay.h"

#include <X11/Xlib.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace PelloryTest {

class TXServer {
public:
    // Starts a virtual display (TVirtualDisplay), with openbox when asked; sets DISPLAY.
    explicit TXServer(bool windowManager);
    ~TXServer();
    TXServer(const TXServer&) = delete;
    TXServer& operator=(const TXServer&) = delete;
    const std::string& Name() const { return name_; } // ":N"; empty when the server did not start
    bool WindowManager() const { return display_ && display_->HasWindowManager(); }
    // Runs a command with DISPLAY set to this server; answers its exit status.
    int Run(const std::string& command) const;

private:
    std::unique_ptr<TVirtualDisplay> display_;
    std::string name_;
};

// A display name on which no server runs.
std::string DeadDisplay();

struct TKeyEvent {
    bool Press = false;
    unsigned Keycode = 0;
    unsigned State = 0;  // the modifiers held
    KeySym Sym = 0;      // as typed, with the modifiers
    KeySym BaseSym = 0;  // the key's first level
    // Events compare by press or release and key.
    bool operator==(const TKeyEvent& other) const { return Press == other.Press && Keycode == other.Keycode; }
};
inline void PrintTo(const TKeyEvent& event, std::ostream* out)
{
    *out << (event.Press ? "press " : "release ") << event.Keycode << " (keysym 0x" << std::hex << event.Sym
         << ", state 0x" << event.State << std::dec << ")";
}
inline TKeyEvent Event(bool press, unsigned keycode)
{
    TKeyEvent event;
    event.Press = press;
    event.Keycode = keycode;
    return event;
}

// A top-level window of the test's own, on a connection of its own.
class TClientWindow {
public:
    // netWmName: set _NET_WM_NAME (UTF-8) from the title; wmName: WM_NAME as Latin-1 (STRING).
    TClientWindow(const std::string& title, bool netWmName = true, const std::string& wmNameLatin1 = "",
                  int width = 300, int height = 200);
    ~TClientWindow();
    TClientWindow(const TClientWindow&) = delete;
    TClientWindow& operator=(const TClientWindow&) = delete;
    Window Id() const { return window_; }
    Display* Connection() const { return display_; }
    // Maps the window; returns once it is viewable (and managed under a window manager).
    bool Map(bool managed, double seconds = 5);
    void Unmap();
    void SetClass(const std::string& name, const std::string& className); // WM_CLASS
    bool Iconify();
    bool Viewable();
    long WmState();
    Window Focus(); // the window that holds the input focus now
    // The key events received until count have come, no more came for a
    // moment, or the time is up; and any that follow within a short time after.
    std::vector<TKeyEvent> Keys(std::size_t count, double seconds = 3.0);
    // The keycode of a keysym on the current keymap.
    unsigned Keycode(KeySym sym);
    // Whether the bell rang within the time.
    bool BellRang(double seconds);

private:
    bool WaitFor(double seconds, bool (TClientWindow::*condition)());
    bool IsViewableAndManaged();
    bool IsIconic();
    void Pump(double seconds);
    Display* display_ = nullptr;
    Window window_ = 0;
    int xkbEvent_ = 0;
    bool managed_ = false;
    std::vector<TKeyEvent> keys_;
    int bells_ = 0;
};

} // namespace PelloryTest
