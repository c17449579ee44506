#include "X11Session.h"
#include "Xvfb.h"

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

std::string Title(::Display* d, Window w)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
    }
    if (data) XFree(data);
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(d, w, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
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

Window FindByTitle(::Display* d, const std::string& title)
{
    const std::vector<Window> clients = Clients(d);
    for (auto it = clients.rbegin(); it != clients.rend(); ++it) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, *it, &a) && a.map_state == IsViewable && Title(d, *it).rfind(title, 0) == 0)
            return *it;
    }
    return 0;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace

TX11Session::TX11Session(bool withWindowManager)
{
    // Two servers started at the same moment can race for a display number: one
    // that does not answer, or that already has a window manager (another
    // test's server won the race), is given up and another started.
    XSetErrorHandler(IgnoreErrors);
    for (int attempt = 0; attempt < 5 && !connection; ++attempt) {
        StartServer();
        if (!display.empty()) connection = XOpenDisplay(display.c_str());
        if (connection && withWindowManager && !StartWindowManager()) Stop();
        if (!connection) Stop();
    }
}

TX11Session::~TX11Session() { Stop(); }

void TX11Session::StartServer() { display = StartXvfb(serverPid); }

bool TX11Session::StartWindowManager()
{
    if (HasProperty(Dpy(connection), DefaultRootWindow(Dpy(connection)), "_NET_SUPPORTING_WM_CHECK")) return false;
    // A home of its own, so that no configuration of this machine's users counts.
    char pattern[] = "/tmp/pwmXXXXXX";
    if (!mkdtemp(pattern)) return false;
    home = pattern;
    managerPid = fork();
    if (managerPid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Ready once it has put up its check window (EWMH _NET_SUPPORTING_WM_CHECK);
    // a manager that ends first found the display taken.
    ::Display* d = Dpy(connection);
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    for (int i = 0; i < 200; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                               &data) == Success && data && count == 1) {
            XFree(data);
            return true;
        }
        if (data) XFree(data);
        if (waitpid(managerPid, nullptr, WNOHANG) == managerPid) {
            managerPid = -1;
            return false;
        }
        Sleep(50);
    }
    return false;
}

void TX11Session::Stop()
{
    if (connection) XCloseDisplay(Dpy(connection));
    connection = nullptr;
    for (int* pid : {&managerPid, &serverPid}) {
        if (*pid > 0) {
            kill(*pid, SIGTERM);
            waitpid(*pid, nullptr, 0);
        }
        *pid = -1;
    }
    if (!home.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
        home.clear();
    }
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
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(d, False);
}

void TX11Session::RequestResize(unsigned long window, int width, int height)
{
    ::Display* d = Dpy(connection);
    XResizeWindow(d, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(d, False);
}

} // namespace PelloryTest
