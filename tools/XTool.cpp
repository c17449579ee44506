// A small X11 tool for the run command and the end-to-end tests: lists the
// top-level windows, waits for one by its title, types keys into it, and takes
// screenshots of the screen or of one window.
#include "tools/WindowTitle.h"

#include <QGuiApplication>
#include <QImage>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// One viewable child of the root window. Focus and messages go to id, while positions and
// screenshots use the frame, so the two must not be swapped.
struct TWin {
    Window id;    // the program's window
    std::string title;
    int x, y, w, h; // of frame
    Window frame; // the window manager's frame around it (the window itself without one)
};

// A window can vanish between being listed and being queried. Xlib's default handler would end the
// process on that error; with this one the failed call just reports failure to its caller.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }


// Only the presence of the property counts, not its value. XGetWindowProperty reports Success for
// a missing property too, and then sets type to None, so both are tested.
bool WM_STATE(Display* d, Window w)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    const Atom state = XInternAtom(d, "WM_STATE", False);
    const bool has = XGetWindowProperty(d, w, state, 0, 2, False, AnyPropertyType, &type, &format, &count, &after,
                                        &data) == Success && type != None;
    if (data) XFree(data);
    return has;
}

// Searches the tree below w depth first and answers the first window with WM_STATE, or 0 when
// there is none or the query fails. The loop stops at the first hit.
Window ClientInside(Display* d, Window w)
{
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) found = WM_STATE(d, children[i]) ? children[i] : ClientInside(d, children[i]);
    if (children) XFree(children);
    return found;
}

// Lists the children of the root in the server's stacking order, bottom to top; Find relies on
// that order. Windows that are not viewable are left out, so "gone" also holds for a window that
// is merely unmapped.
std::vector<TWin> TopLevels(Display* d)
{
    std::vector<TWin> out;
    Window root = DefaultRootWindow(d), parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &n)) return out;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        // Under a window manager the top level is its frame; the program's window,
        // the one with WM_STATE, lies inside it.
        const Window client = WM_STATE(d, children[i]) ? children[i] : ClientInside(d, children[i]);
        // Without any WM_STATE inside, as for a popup menu or on a server with no window manager,
        // the top-level window stands for itself.
        const Window id = client ? client : children[i];
        out.push_back({id, PelloryTools::WindowTitle(d, id), a.x, a.y, a.width, a.height, children[i]});
    }
    if (children) XFree(children);
    return out;
}

const TWin* Find(const std::vector<TWin>& wins, const std::string& title)
{
    // The newest window with the title is on top of the stacking order: the last.
    for (auto it = wins.rbegin(); it != wins.rend(); ++it)
        if (it->title.rfind(title, 0) == 0) return &*it;
    return nullptr;
}

// Copies the pixels one by one into a Qt image, or answers a null image when the server refuses
// the request, for instance because the window has gone.
QImage Grab(Display* d, Window w, int width, int height)
{
    XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!img) return {};
    QImage out(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Red is taken from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: 0x336699
            // gives 0x33, 0x66 and 0x99.
            const unsigned long p = XGetPixel(img, x, y);
            out.setPixel(x, y, qRgb((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
        }
    // This frees the pixel data together with the XImage.
    XDestroyImage(img);
    return out;
}

// Raises the window and asks for the focus, then polls until the server reports it. Faked keys go
// to whichever window has the focus, so typing too early would reach another one. After 100 tries
// of 5 ms, about half a second, it returns without the focus.
void Focus(Display* d, Window w)
{
    XRaiseWindow(d, w);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    for (int i = 0; i < 100; ++i) {
        Window f;
        int r;
        XGetInputFocus(d, &f, &r);
        if (f == w) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Key(Display* d, const char* name)
{
    // "shift+Tab", "alt+f", "Return", "Escape", "a"
    std::string keys = name;
    // Each round cuts one modifier off the front: "ctrl+shift+Tab" leaves Control and Shift in
    // mods and "Tab" in keys.
    std::vector<KeyCode> mods;
    for (;;) {
        const auto plus = keys.find('+');
        // A plus at either end splits nothing, so neither the modifier nor the key can become
        // empty here.
        if (plus == std::string::npos || plus == 0 || plus + 1 == keys.size()) break;
        const std::string mod = keys.substr(0, plus);
        keys = keys.substr(plus + 1);
        KeySym sym = mod == "shift" ? XK_Shift_L : mod == "ctrl" ? XK_Control_L : XK_Alt_L;
        mods.push_back(XKeysymToKeycode(d, sym));
    }
    const KeySym sym = XStringToKeysym(keys.c_str());
    const KeyCode code = XKeysymToKeycode(d, sym);
    // Modifiers go down before the key and come up after it in reverse order, as a hand would do
    // it. One left down would change every later key on this display.
    for (KeyCode m : mods) XTestFakeKeyEvent(d, m, True, 0);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    for (auto it = mods.rbegin(); it != mods.rend(); ++it) XTestFakeKeyEvent(d, *it, False, 0);
    XSync(d, False);
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: pellory_xtool list\n"
                 "       pellory_xtool wait TITLE [SECONDS]\n"
                 "       pellory_xtool gone TITLE [SECONDS]\n"
                 "       pellory_xtool keys TITLE KEY...\n"
                 "       pellory_xtool close TITLE\n"
                 "       pellory_xtool click TITLE X Y\n"
                 "       pellory_xtool shot OUT.png [TITLE]   (no title: the whole screen)\n"
                 "       pellory_xtool zoom IN.png OUT.png FACTOR [X Y W H]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    // Handled before the display is opened, because enlarging a picture file needs no X server.
    if (std::string(argv[1]) == "zoom" && argc >= 5) {
        // A screenshot enlarged, to look at the details of a title bar.
        int gargc = 1;
        char* gargv[] = {argv[0], nullptr};
        // This must be set before the QGuiApplication is made, which picks its platform then. The
        // cut-down argument list keeps Qt from reading the tool's own arguments.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(gargc, gargv);
        QImage image(QString::fromLocal8Bit(argv[2]));
        if (image.isNull()) return 1;
        // The crop comes before the scaling, so X Y W H count pixels of the input: a part of 100
        // by 20 with factor 3 gives 300 by 60.
        if (argc >= 9) image = image.copy(std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]), std::atoi(argv[8]));
        const int factor = std::max(1, std::atoi(argv[4]));
        image = image.scaled(image.size() * factor);
        return image.save(QString::fromLocal8Bit(argv[3])) ? 0 : 1;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "pellory_xtool: no display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    const std::string cmd = argv[1];
    if (cmd == "list") {
        for (const TWin& w : TopLevels(d)) std::printf("0x%lx %dx%d+%d+%d %s\n", w.id, w.w, w.h, w.x, w.y, w.title.c_str());
        return 0;
    }
    if ((cmd == "wait" || cmd == "gone") && argc >= 3) {
        const double seconds = argc >= 4 ? std::atof(argv[3]) : 10.0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            // Each round takes a fresh list. One comparison serves both commands: "wait" ends when
            // the window is there, "gone" when it is not.
            const bool there = Find(TopLevels(d), argv[2]) != nullptr;
            if (there == (cmd == "wait")) return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::fprintf(stderr, "pellory_xtool: timed out waiting for \"%s\"\n", argv[2]);
        return 1;
    }
    if (cmd == "keys" && argc >= 4) {
        const auto wins = TopLevels(d);
        const TWin* w = Find(wins, argv[2]);
        if (!w) {
            std::fprintf(stderr, "pellory_xtool: no window \"%s\"\n", argv[2]);
            return 1;
        }
        Focus(d, w->id);
        for (int i = 3; i < argc; ++i) {
            Key(d, argv[i]);
            // Gives the program time to act on one key, such as opening a menu, before the next
            // one arrives.
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        return 0;
    }
    if (cmd == "click" && argc >= 5) {
        // A left click at a point of the window (from its top-left corner), after focusing it.
        const auto wins = TopLevels(d);
        const TWin* w = Find(wins, argv[2]);
        if (!w) {
            std::fprintf(stderr, "pellory_xtool: no window \"%s\"\n", argv[2]);
            return 1;
        }
        Focus(d, w->id);
        // The motion is in screen coordinates, so the frame's origin is added: the point 10 20 of
        // a frame at 40,40 is 50,60. Screen -1 means the one the pointer is on.
        XTestFakeMotionEvent(d, -1, w->x + std::atoi(argv[3]), w->y + std::atoi(argv[4]), 0);
        XSync(d, False);
        // The pause lets the program see the pointer arrive before the button goes down.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        XTestFakeButtonEvent(d, 1, True, 0);
        XTestFakeButtonEvent(d, 1, False, 0);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        return 0;
    }
    if (cmd == "close" && argc >= 3) {
        // As the window's close box does: the window manager's delete request.
        const auto wins = TopLevels(d);
        const TWin* w = Find(wins, argv[2]);
        if (!w) {
            std::fprintf(stderr, "pellory_xtool: no window \"%s\"\n", argv[2]);
            return 1;
        }
        // The message goes to the program's window and not to the frame, since the program answers
        // it. The program may ask the user first, and the tool does not wait for the window to
        // close; "gone" does that.
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = w->id;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w->id, False, NoEventMask, &e);
        XSync(d, False);
        return 0;
    }
    if (cmd == "shot" && argc >= 3) {
        int gargc = 1;
        char* gargv[] = {argv[0], nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(gargc, gargv);
        QImage image;
        // No title, or an empty one, takes the whole screen.
        if (argc >= 4 && argv[3][0] != '\0') {
            const auto wins = TopLevels(d);
            const TWin* w = Find(wins, argv[3]);
            if (!w) {
                std::fprintf(stderr, "pellory_xtool: no window \"%s\"\n", argv[3]);
                return 1;
            }
            // Grabbing the frame brings the window manager's title bar into the picture. The width
            // and height are the frame's as well.
            image = Grab(d, w->frame, w->w, w->h);
        } else {
            Screen* s = DefaultScreenOfDisplay(d);
            image = Grab(d, DefaultRootWindow(d), s->width, s->height);
        }
        if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[2]))) return 1;
        return 0;
    }
    return Usage();
}
