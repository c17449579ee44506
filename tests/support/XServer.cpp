/*
 * Starts a virtual display, makes it this process's DISPLAY, and lets a test open a small client
 * window there and watch what reaches it. TXServer must come first, since the client connects to
 * whatever DISPLAY names. Events are read only in Pump, which files keys and bells in the object.
 * The waits call it repeatedly, so a key that arrives during one wait is still there for a later
 * call of Keys.
 */
#include "support/XServer.h"

#include "platform/x11/X11Display.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace PelloryTest {

namespace {

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}




} // namespace

TXServer::TXServer(bool windowManager)
{
    TDisplayOptions options;
    options.WindowManager = windowManager;
    display_ = std::make_unique<TVirtualDisplay>(options);
    name_ = display_->Name();
    if (!name_.empty()) setenv("DISPLAY", name_.c_str(), 1);
}

TXServer::~TXServer()
{
    // The services' connection goes first: Xlib ends a program whose server vanishes under it.
    Platform::CloseX11Display();
    display_.reset();
}

int TXServer::Run(const std::string& command) const
{
    // The result is the wait status from std::system, not the exit code: on Linux a command that
    // exits with 1 gives 256.
    return std::system(("DISPLAY=" + name_ + " " + command).c_str());
}

std::string DeadDisplay()
{
    for (int n = 900; n < 2000; ++n) {
        const std::string number = std::to_string(n);
        if (access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) != 0 && access(("/tmp/.X" + number + "-lock").c_str(), F_OK) != 0)
            return ":" + number;
    }
    return ":1999";
}

TClientWindow::TClientWindow(const std::string& title, bool netWmName, const std::string& wmNameLatin1, int width,
                             int height)
{
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    // The server assigns the extension's event number, so it is kept for Pump to compare with.
    if (XkbQueryExtension(display_, &opcode, &xkbEvent_, &error, &major, &minor))
        XkbSelectEvents(display_, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 10, 10, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 0, BlackPixel(display_, screen),
                                  WhitePixel(display_, screen));
    XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask | PropertyChangeMask);
    // The two titles are independent: a window can carry either, both or neither, and their texts
    // may differ.
    if (netWmName)
        XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False),
                        XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    if (!wmNameLatin1.empty())
        XChangeProperty(display_, window_, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(wmNameLatin1.data()), static_cast<int>(wmNameLatin1.size()));
    XWMHints* hints = XAllocWMHints();
    hints->flags = InputHint | StateHint;
    hints->input = True;
    hints->initial_state = NormalState;
    XSetWMHints(display_, window_, hints);
    XFree(hints);
    XSync(display_, False);
}

TClientWindow::~TClientWindow()
{
    if (!display_) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

bool TClientWindow::Map(bool managed, double seconds)
{
    // Set before the wait because the condition reads it. With managed true the window must also
    // have a normal WM_STATE, which a window manager sets, so without one Map times out and
    // answers false.
    managed_ = managed;
    XMapWindow(display_, window_);
    XSync(display_, False);
    return WaitFor(seconds, &TClientWindow::IsViewableAndManaged);
}

void TClientWindow::Unmap()
{
    XUnmapWindow(display_, window_);
    XSync(display_, False);
}

void TClientWindow::SetClass(const std::string& name, const std::string& className)
{
    XClassHint hint;
    hint.res_name = const_cast<char*>(name.c_str());
    hint.res_class = const_cast<char*>(className.c_str());
    XSetClassHint(display_, window_, &hint);
    XSync(display_, False);
}

bool TClientWindow::Iconify()
{
    // This only asks the window manager, hence the wait for WM_STATE to turn iconic.
    XIconifyWindow(display_, window_, DefaultScreen(display_));
    XSync(display_, False);
    return WaitFor(5, &TClientWindow::IsIconic);
}

bool TClientWindow::Viewable()
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window_, &attributes) && attributes.map_state == IsViewable;
}

long TClientWindow::WmState()
{
    const Atom wmState = XInternAtom(display_, "WM_STATE", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long state = -1;
    if (XGetWindowProperty(display_, window_, wmState, 0, 2, False, wmState, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        // Format 32 data comes as longs; the first is the state, 1 for normal and 3 for iconic. A
        // missing property leaves -1.
        if (count >= 1) state = reinterpret_cast<long*>(data)[0];
        XFree(data);
    }
    return state;
}

bool TClientWindow::IsViewableAndManaged() { return Viewable() && (!managed_ || WmState() == NormalState); }
bool TClientWindow::IsIconic() { return WmState() == IconicState; }

Window TClientWindow::Focus()
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus;
}

// Tests the condition before the clock, so one that already holds succeeds even with 0 seconds.
bool TClientWindow::WaitFor(double seconds, bool (TClientWindow::*condition)())
{
    const auto start = std::chrono::steady_clock::now();
    while (!(this->*condition)()) {
        if (Since(start) > seconds) return false;
        Pump(0.01);
    }
    return true;
}

void TClientWindow::Pump(double seconds)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // Xlib may already have read events into its own queue, where poll on the socket would not
        // see them, so the queue is emptied first. XPending also flushes requests still waiting to
        // be sent.
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == KeyPress || event.type == KeyRelease) {
                char text[16];
                KeySym sym = NoSymbol;
                XLookupString(&event.xkey, text, sizeof text, &sym, nullptr);
                // Keeps both the symbol with modifiers applied and the key's unshifted one: on a
                // US layout Shift with the A key gives XK_A and XK_a.
                keys_.push_back({event.type == KeyPress, event.xkey.keycode, event.xkey.state, sym,
                                 XkbKeycodeToKeysym(display_, static_cast<KeyCode>(event.xkey.keycode), 0, 0)});
            } else if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
            } else if (event.type == xkbEvent_ &&
                       reinterpret_cast<XkbEvent*>(&event)->any.xkb_type == XkbBellNotify) {
                ++bells_;
            }
        }
        const double left = seconds - Since(start);
        if (left <= 0) return;
        pollfd p {ConnectionNumber(display_), POLLIN, 0};
        // Rounded up: with 0.0004 s left the cast gives 0, and the added 1 ms keeps the loop from
        // spinning.
        poll(&p, 1, static_cast<int>(left * 1000) + 1);
    }
}

std::vector<TKeyEvent> TClientWindow::Keys(std::size_t count, double seconds)
{
    // Done when the count has come, or when the keys stopped coming for a while.
    const auto start = std::chrono::steady_clock::now();
    auto last = start;
    std::size_t seen = 0;
    while (keys_.size() < count && Since(start) < seconds) {
        // The 0.4 s gap counts only once a key has come; before that the full time is allowed.
        // Asked for 3 keys and given 2, the loop ends about 0.4 s after the second.
        if (!keys_.empty() && Since(last) > 0.4) break;
        Pump(0.02);
        if (keys_.size() != seen) seen = keys_.size(), last = std::chrono::steady_clock::now();
    }
    // Catches surplus keys, so the result can be longer than count.
    Pump(0.1);
    std::vector<TKeyEvent> out;
    out.swap(keys_);
    return out;
}

unsigned TClientWindow::Keycode(KeySym sym) { return XKeysymToKeycode(display_, sym); }

bool TClientWindow::BellRang(double seconds)
{
    const auto start = std::chrono::steady_clock::now();
    while (bells_ == 0 && Since(start) < seconds) Pump(0.02);
    // No method here resets bells_, so a bell counted during an earlier Pump answers at once.
    return bells_ > 0;
}

} // namespace PelloryTest
