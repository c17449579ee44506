#include "VirtualDisplay.h"
#include "Xvfb.h"
#include "ChildProcess.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace PelloryTest {

namespace {

using Clock = std::chrono::steady_clock;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int Quiet(Display*, XErrorEvent*) { return 0; }

bool Running(pid_t pid)
{
    int status = 0;
    return pid > 0 && waitpid(pid, &status, WNOHANG) == 0;
}

// The window that a window manager announces on the root (EWMH), if it is there.
Window AnnouncedManager(Display* d)
{
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    const auto read = [&](Window window) -> Window {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        Window found = None;
        if (XGetWindowProperty(d, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
                Success &&
            data) {
            if (count == 1) found = reinterpret_cast<unsigned long*>(data)[0];
            XFree(data);
        }
        return found;
    };
    const Window announced = read(DefaultRootWindow(d));
    return announced != None && read(announced) == announced ? announced : None;
}

bool HasWmState(Display* d, Window w)
{
    Atom type = None;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    const bool has = XGetWindowProperty(d, w, XInternAtom(d, "WM_STATE", False), 0, 2, False, AnyPropertyType, &type,
                                        &format, &count, &after, &data) == Success &&
                     type != None;
    if (data) XFree(data);
    return has;
}

} // namespace


TVirtualDisplay::TVirtualDisplay(const TDisplayOptions& options)
{
    // Servers started at the same moment can race for one display number: the
    // loser ends, does not answer, or answers with another test's window manager. It is given up, and another started after a pause of
    // its own length, so that the racers part.
    for (int attempt = 0; attempt < 20 && name_.empty(); ++attempt) {
        if (attempt > 0) Pause(20 + static_cast<int>((getpid() * 7 + attempt * 31) % 150));
        if (!StartServer(options)) continue;
        if (options.WindowManager && !StartWindowManager()) Stop();
    }
}

TVirtualDisplay::~TVirtualDisplay() { Stop(); }

bool TVirtualDisplay::StartServer(const TDisplayOptions& options)
{
    name_ = StartXvfb(serverPid_, options.Screen, options.BlackBackground);
    bool ours = !name_.empty() && Running(serverPid_);
    if (ours) {
        const auto previous = XSetErrorHandler(Quiet);
        Display* probe = XOpenDisplay(name_.c_str());
        // A new server has no window manager yet: one that has is another's.
        ours = probe && AnnouncedManager(probe) == None && Running(serverPid_);
        if (probe) XCloseDisplay(probe);
        XSetErrorHandler(previous);
    }
    if (!ours) Stop();
    return ours;
}

bool TVirtualDisplay::StartWindowManager()
{
    // A home of its own, so that no configuration of this machine's users counts.
    char pattern[] = "/tmp/pwmXXXXXX";
    if (!mkdtemp(pattern)) return false;
    home_ = pattern;
    managerPid_ = fork();
    if (managerPid_ == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        setenv("DISPLAY", name_.c_str(), 1);
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_ + "/.config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home_ + "/.cache").c_str(), 1);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto previous = XSetErrorHandler(Quiet);
    Display* d = XOpenDisplay(name_.c_str());
    bool ready = false;
    const auto end = Clock::now() + std::chrono::seconds(15);
    // openbox announces itself before it manages windows: it is ready once a
    // window mapped here gets its WM_STATE (one mapped too early is not managed).
    while (d && !ready && Clock::now() < end && Running(managerPid_)) {
        if (AnnouncedManager(d) == None) {
            Pause(20);
            continue;
        }
        const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(d, probe);
        XSync(d, False);
        const auto until = Clock::now() + std::chrono::milliseconds(500);
        while (!(ready = HasWmState(d, probe)) && Clock::now() < until) Pause(20);
        XDestroyWindow(d, probe);
        XSync(d, False);
    }
    if (d) XCloseDisplay(d);
    XSetErrorHandler(previous);
    if (!ready) StopChild(managerPid_);
    return ready;
}

void TVirtualDisplay::Stop()
{
    StopChild(managerPid_);
    StopChild(serverPid_);
    if (!home_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
        home_.clear();
    }
    name_.clear();
}

} // namespace PelloryTest
