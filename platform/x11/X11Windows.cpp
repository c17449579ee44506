#include "platform/x11/X11Windows.h"

#include "platform/Codepage.h"
#include "platform/x11/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace Platform {

namespace {

struct TAtoms {
    unsigned Connection = 0;
    Atom WmState, WmProtocols, WmTakeFocus, NetWmName, Utf8String, NetActiveWindow, NetSupportingWmCheck, NetSupported,
        NetWmPid;
};

const TAtoms& Atoms(Display* display)
{
    static TAtoms atoms;
    if (atoms.Connection != X11Connection()) {
        atoms.WmState = XInternAtom(display, "WM_STATE", False);
        atoms.WmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
        atoms.WmTakeFocus = XInternAtom(display, "WM_TAKE_FOCUS", False);
        atoms.NetWmName = XInternAtom(display, "_NET_WM_NAME", False);
        atoms.Utf8String = XInternAtom(display, "UTF8_STRING", False);
        atoms.NetActiveWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        atoms.NetSupportingWmCheck = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        atoms.NetSupported = XInternAtom(display, "_NET_SUPPORTED", False);
        atoms.NetWmPid = XInternAtom(display, "_NET_WM_PID", False);
        atoms.Connection = X11Connection();
    }
    return atoms;
}

// WM_STATE's state (NormalState, IconicState, WithdrawnState); -1 without one.
long WmState(Display* display, Window window)
{
    const Atom wmState = Atoms(display).WmState;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long state = -1;
    if (XGetWindowProperty(display, window, wmState, 0, 2, False, wmState, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        if (type == wmState && format == 32 && count >= 1) state = reinterpret_cast<long*>(data)[0];
        XFree(data);
    }
    return state;
}

std::vector<Window> Children(Display* display, Window window, Window* parentOut = nullptr)
{
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> out;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) out.assign(children, children + count);
    if (children) XFree(children);
    if (parentOut) *parentOut = parent;
    return out;
}

// The client window in a window manager's frame: the first window that carries WM_STATE.
Window FindClient(Display* display, Window window, int depth = 0)
{
    if (WmState(display, window) >= 0) return window;
    if (depth >= 4) return None;
    for (Window child : Children(display, window))
        if (Window client = FindClient(display, child, depth + 1)) return client;
    return None;
}

bool IsRoot(Display* display, Window window)
{
    for (int screen = 0; screen < ScreenCount(display); ++screen)
        if (RootWindow(display, screen) == window) return true;
    return false;
}

// The root's child that holds the window (a manager's frame, or the window itself).
Window TopOf(Display* display, Window window)
{
    for (int depth = 0; depth < 64 && window != None; ++depth) {
        Window parent = None;
        Children(display, window, &parent);
        if (parent == None || IsRoot(display, parent)) return window;
        window = parent;
    }
    return None;
}

bool Shown(Display* display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Whether the focus is on the window or on one of its descendants.
bool HoldsFocus(Display* display, Window window)
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    for (int depth = 0; depth < 64 && focus != None && focus != PointerRoot; ++depth) {
        if (focus == window) return true;
        if (IsRoot(display, focus)) return false;
        Window parent = None;
        Children(display, focus, &parent);
        focus = parent;
    }
    return false;
}

// A window named by a window property (XA_WINDOW); None without one.
Window WindowProperty(Display* display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window found = None;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        if (type == XA_WINDOW && format == 32 && count == 1) found = reinterpret_cast<unsigned long*>(data)[0];
        XFree(data);
    }
    return found;
}

bool HasWindowManager(Display* display)
{
    const Atom check = Atoms(display).NetSupportingWmCheck;
    // The manager's check window names itself; a stale property names a window gone or another.
    const Window announced = WindowProperty(display, DefaultRootWindow(display), check);
    return announced != None && WindowProperty(display, announced, check) == announced;
}

// Whether the window manager keeps _NET_ACTIVE_WINDOW, the window it has made active.
bool TracksActiveWindow(Display* display)
{
    const TAtoms& atoms = Atoms(display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool tracks = false;
    if (XGetWindowProperty(display, DefaultRootWindow(display), atoms.NetSupported, 0, 1024, False, XA_ATOM, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
        if (type == XA_ATOM && format == 32) {
            const auto* supported = reinterpret_cast<unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i)
                if (supported[i] == atoms.NetActiveWindow) tracks = true;
        }
        XFree(data);
    }
    return tracks;
}

std::string Latin1ToUtf8(const unsigned char* text, std::size_t length)
{
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] < 0x80) {
            out += static_cast<char>(text[i]);
        } else {
            out += static_cast<char>(0xC0 | (text[i] >> 6));
            out += static_cast<char>(0x80 | (text[i] & 0x3F));
        }
    }
    return out;
}

// The title in UTF-8: _NET_WM_NAME, else WM_NAME in its own encoding.
std::string TitleUtf8(Display* display, Window window)
{
    const TAtoms& atoms = Atoms(display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, atoms.NetWmName, 0, 4096, False, atoms.Utf8String, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (type == atoms.Utf8String && format == 8) title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    if (!title.empty()) return title;
    XTextProperty name {};
    if (!XGetWMName(display, window, &name) || !name.value) return title;
    if (name.encoding == XA_STRING && name.format == 8) {
        title = Latin1ToUtf8(name.value, name.nitems);
    } else if (name.encoding == atoms.Utf8String && name.format == 8) {
        title.assign(reinterpret_cast<char*>(name.value), name.nitems);
    } else {
        char** list = nullptr;
        int items = 0;
        if (Xutf8TextPropertyToTextList(display, &name, &list, &items) >= Success && list) {
            if (items > 0 && list[0]) title = list[0];
            XFreeStringList(list);
        }
    }
    XFree(name.value);
    return title;
}

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

} // namespace

TX11Windows::TX11Windows(double focusTimeoutSeconds) : focusTimeout_(focusTimeoutSeconds) {}

void TX11Windows::EnumWindows(const std::function<bool(HWND)>& callback)
{
    Display* display = X11Display();
    std::vector<HWND> windows;
    for (int screen = 0; screen < ScreenCount(display); ++screen) {
        const std::vector<Window> tops = Children(display, RootWindow(display, screen));
        // The stacking order runs from the bottom up; Windows lists the topmost first.
        for (auto top = tops.rbegin(); top != tops.rend(); ++top) {
            XWindowAttributes frame;
            if (!XGetWindowAttributes(display, *top, &frame)) continue; // gone meanwhile
            Window client = FindClient(display, *top);
            XWindowAttributes attributes = frame;
            if (client == None)
                client = *top;
            else if (client != *top && !XGetWindowAttributes(display, client, &attributes))
                continue;
            const bool shown = frame.map_state == IsViewable && attributes.map_state == IsViewable;
            if (!shown && WmState(display, client) != IconicState) continue;
            if (attributes.width <= 1 || attributes.height <= 1) continue; // helper windows
            windows.push_back(client);
        }
    }
    // Called once the list is made: a callback may ask anything of the display.
    for (HWND window : windows)
        if (!callback(window)) break;
}

int TX11Windows::GetWindowTextA(HWND window, char* buffer, int size)
{
    Display* display = X11Display();
    if (!buffer || size <= 0) return 0;
    std::string title = Utf8ToAnsi(TitleUtf8(display, window));
    const std::size_t end = title.find('\0');
    if (end != std::string::npos) title.resize(end);
    const std::size_t length = std::min(title.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, title.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

bool TX11Windows::IsIconic(HWND window)
{
    Display* display = X11Display();
    return WmState(display, window) == IconicState;
}

bool TX11Windows::ShowWindow(HWND window, int command)
{
    Display* display = X11Display();
    if (command != SW_RESTORE) throw Exception("ShowWindow does not know the command " + std::to_string(command));
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false; // no such window
    const bool iconic = WmState(display, window) == IconicState;
    const bool wasVisible = attributes.map_state == IsViewable || iconic;
    if (!iconic && Shown(display, TopOf(display, window))) return wasVisible;
    // Mapping an iconified client asks its window manager to show it again.
    XMapRaised(display, window);
    XFlush(display);
    const auto start = std::chrono::steady_clock::now();
    while (Since(start) < focusTimeout_) {
        if (WmState(display, window) != IconicState && Shown(display, window)) break;
        Pause();
    }
    return wasVisible;
}

bool TX11Windows::Focus(HWND window, bool activate)
{
    Display* display = X11Display();
    if (window == None) return false;
    const TAtoms& atoms = Atoms(display);
    const bool manager = HasWindowManager(display);
    // Under a window manager the focus counts once the manager also names the
    // window active: it handles activation requests in their order, so an
    // earlier one still pending could otherwise move the focus away again
    // after this call has answered.
    const bool tracked = manager && TracksActiveWindow(display);
    const auto holds = [&] {
        return HoldsFocus(display, window) &&
               (!tracked || WindowProperty(display, DefaultRootWindow(display), atoms.NetActiveWindow) == window);
    };
    if (!activate && holds()) return true;
    // How the client takes the focus (ICCCM): set on it (input hint), or
    // taken by the client itself when offered WM_TAKE_FOCUS. Wine's windows
    // take it only that way: one that merely has the X focus set on it does not
    // become the active window, and the keys typed into it are lost.
    bool input = true, takeFocus = false;
    if (XWMHints* hints = XGetWMHints(display, window)) {
        if (hints->flags & InputHint) input = hints->input;
        XFree(hints);
    }
    Atom* protocols = nullptr;
    int count = 0;
    if (XGetWMProtocols(display, window, &protocols, &count) && protocols) {
        for (int i = 0; i < count; ++i)
            if (protocols[i] == atoms.WmTakeFocus) takeFocus = true;
        XFree(protocols);
    }
    const auto ask = [&] {
        // A window that cannot take the focus (unmapped, iconified, gone) is
        // not asked: it answers with an error at best, and a client offered
        // the focus for a window it cannot activate gives it to another.
        if (!Shown(display, window)) return;
        if (input) XSetInputFocus(display, window, RevertToParent, CurrentTime);
        if (takeFocus) {
            // Sent here as well as by a window manager: it then reaches the
            // client before any key typed after it.
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = atoms.WmProtocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(atoms.WmTakeFocus);
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, window, False, NoEventMask, &event);
        }
        XFlush(display);
    };
    if (manager) {
        // The manager raises its frame and focuses the client.
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atoms.NetActiveWindow;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // asked for by a pager: the manager does not refuse it
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    }
    if (activate) XRaiseWindow(display, window);
    ask();
    const auto start = std::chrono::steady_clock::now();
    double asked = 0;
    for (;;) {
        if (holds()) return true;
        const double elapsed = Since(start);
        if (elapsed >= focusTimeout_) return false;
        // Asked again now and then: the window may be mapped late, or the
        // manager may have given the focus elsewhere.
        if (elapsed - asked >= 0.1) {
            ask();
            asked = elapsed;
        }
        Pause();
    }
}

bool TX11Windows::SetForegroundWindow(HWND window) { return Focus(window, true); }

HWND TX11Windows::SetFocus(HWND window) { return Focus(window, false) ? window : 0; }

std::string TX11Windows::GetWindowClassName(HWND window)
{
    Display* display = X11Display();
    XClassHint hint {};
    std::string name;
    if (XGetClassHint(display, window, &hint)) {
        if (hint.res_class) name = hint.res_class;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    return name;
}

HWND TX11Windows::GetForegroundWindow()
{
    Display* display = X11Display();
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None || focus == PointerRoot || IsRoot(display, focus)) return 0;
    const Window top = TopOf(display, focus);
    if (top == None) return 0;
    // The client in a manager's frame; the focus may also rest on a window
    // inside the client, below the one that carries WM_STATE.
    for (Window window = focus; window != None && window != top;) {
        if (WmState(display, window) >= 0) return window;
        Window parent = None;
        Children(display, window, &parent);
        window = parent;
    }
    const Window client = FindClient(display, top);
    return client != None ? client : top;
}

std::uint32_t TX11Windows::GetWindowThreadProcessId(HWND window, std::uint32_t* processId)
{
    Display* display = X11Display();
    if (processId) *processId = 0;
    if (window == None) return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (processId &&
        XGetWindowProperty(display, window, Atoms(display).NetWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (type == XA_CARDINAL && format == 32 && count == 1)
            *processId = static_cast<std::uint32_t>(reinterpret_cast<unsigned long*>(data)[0]);
        XFree(data);
    }
    // A window's id carries the id of the client that made it in the bits
    // above the resource mask (the same mask for every client of a server).
    // (Xlib keeps the mask in a field that Xlib.h names private5; Xlibint.h calls it resource_mask.)
    const unsigned long mask = reinterpret_cast<_XPrivDisplay>(display)->private5;
    if (!mask) return 0;
    return static_cast<std::uint32_t>((window & ~mask) >> 16);
}

bool TX11Windows::MessageBeep(unsigned type)
{
    Display* display = X11Display();
    XBell(display, 0);
    XFlush(display);
    return true;
}

} // namespace Platform
