/*
 * Brings up a virtual display, keeps one Xlib connection to it and answers questions about the
 * windows there by asking the X server afresh on each call. A lookup runs from the root's children
 * through their WM_STATE clients to a title match, and both waits poll that path. The display name
 * is filled only once the connection is open, so check that it is not empty before asking for
 * geometry, hints or atoms, which need the connection.
 */
#include "X11Session.h"
#include "VirtualDisplay.h"
#include "tools/WindowTitle.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace PelloryTest {

namespace {

// A window can vanish between being listed and being asked about. Xlib's default handler would end
// the test program on the resulting BadWindow; with this one the call just reports failure.
int IgnoreErrors(::Display*, XErrorEvent*) { return 0; }

::Display* Dpy(void* c) { return static_cast<::Display*>(c); }

bool HasProperty(::Display* d, Window w, const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool ok = XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, AnyPropertyType, &type, &format,
                                       &count, &after, &data) == Success && type != None;
    if (data) XFree(data);
    return ok;
}


Window ClientInside(::Display* d, Window w)
{
    if (HasProperty(d, w, "WM_STATE")) return w;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) found = ClientInside(d, children[i]);
    if (children) XFree(children);
    return found;
}

// The viewable clients, lowest in the stacking order first.
std::vector<Window> Clients(::Display* d)
{
    std::vector<Window> out;
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &n)) return out;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        const Window client = ClientInside(d, children[i]);
        out.push_back(client ? client : children[i]);
    }
    if (children) XFree(children);
    return out;
}

// Walks from the top of the stack down, so of two matches the upper one is answered. The title is
// a prefix: "Edit" finds "Editor", and an empty title finds the topmost viewable client.
Window FindByTitle(::Display* d, const std::string& title)
{
    const std::vector<Window> clients = Clients(d);
    for (auto it = clients.rbegin(); it != clients.rend(); ++it) {
        XWindowAttributes a;
        // Clients tested only the root's child; a client can be unmapped inside a mapped frame.
        if (XGetWindowAttributes(d, *it, &a) && a.map_state == IsViewable && PelloryTools::WindowTitle(d, *it).rfind(title, 0) == 0)
            return *it;
    }
    return 0;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace

TX11Session::TX11Session(bool withWindowManager)
{
    XSetErrorHandler(IgnoreErrors);
    TDisplayOptions options;
    options.WindowManager = withWindowManager;
    server = std::make_unique<TVirtualDisplay>(options);
    if (!server->Name().empty()) connection = XOpenDisplay(server->Name().c_str());
    if (connection) display = server->Name();
    else Stop();
}

TX11Session::~TX11Session() { Stop(); }

// The connection closes before the server goes, because Xlib ends the process when a server
// disappears under an open connection, whatever the error handler above. After a failed start this
// runs again from the destructor and finds nothing left to do.
void TX11Session::Stop()
{
    if (connection) XCloseDisplay(Dpy(connection));
    connection = nullptr;
    server.reset();
    display.clear();
}

unsigned long TX11Session::WaitForWindow(const std::string& title, double seconds)
{
    if (!connection) return 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        if (const Window w = FindByTitle(Dpy(connection), title)) return w;
        Sleep(50);
    } while (std::chrono::steady_clock::now() < end);
    return 0;
}

// Answers false without a connection, so a display that failed is not taken for a closed window. A
// window that is merely unmapped counts as gone.
bool TX11Session::WaitGone(const std::string& title, double seconds)
{
    if (!connection) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        if (!FindByTitle(Dpy(connection), title)) return true;
        Sleep(50);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

TX11Session::TGeometry TX11Session::Geometry(unsigned long window)
{
    TGeometry g;
    ::Display* d = Dpy(connection);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, window, &a)) return g;
    Window child = 0;
    // a.x and a.y are relative to the parent, which under a manager is often the frame, so the
    // window's own origin is translated to the root. A client at (1, 20) in a frame at (100, 50),
    // both borderless, gives X 101 and Y 70.
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &g.X, &g.Y, &child);
    g.Width = a.width;
    g.Height = a.height;
    return g;
}

TX11Session::TSizeHints TX11Session::NormalHints(unsigned long window)
{
    TSizeHints h;
    XSizeHints hints {};
    long supplied = 0;
    if (!XGetWMNormalHints(Dpy(connection), window, &hints, &supplied)) return h;
    h.HasMin = hints.flags & PMinSize;
    h.HasMax = hints.flags & PMaxSize;
    h.MinWidth = hints.min_width;
    h.MinHeight = hints.min_height;
    h.MaxWidth = hints.max_width;
    h.MaxHeight = hints.max_height;
    return h;
}

std::vector<std::string> TX11Session::AtomList(unsigned long window, const char* property)
{
    std::vector<std::string> names;
    ::Display* d = Dpy(connection);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, window, XInternAtom(d, property, False), 0, 1024, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success && data && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            if (char* name = XGetAtomName(d, atoms[i])) {
                names.emplace_back(name);
                XFree(name);
            }
        }
    }
    if (data) XFree(data);
    return names;
}

void TX11Session::RequestMaximise(unsigned long window)
{
    ::Display* d = Dpy(connection);
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1; // add
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    e.xclient.data.l[2] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    e.xclient.data.l[3] = 1; // from a normal application
    // Sent to the root with these masks because that is where a window manager listens. XSync only
    // ensures that the server has the message, so the new state must be waited for.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(d, False);
}

void TX11Session::RequestResize(unsigned long window, int width, int height)
{
    ::Display* d = Dpy(connection);
    // Under a manager the server turns this into a request to it, so the size may change later,
    // differently or not at all.
    XResizeWindow(d, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(d, False);
}

} // namespace PelloryTest
