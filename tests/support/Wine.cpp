#include "Wine.h"
#include "tools/WindowTitle.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace PelloryTest {

const char* const kWineLoader = "/usr/lib/wine/wine64";
const char* const kWineServer = "/usr/lib/wine/wineserver";

namespace {

using Clock = std::chrono::steady_clock;

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The exit code of an ended child, or -1 when it is still running after seconds.
int Reap(pid_t pid, double seconds)
{
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0 && errno != EINTR) return 255; // not ours, or already reaped
        if (Clock::now() >= end) return -1;
        Pause(20);
    }
}

int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}


bool HasProperty(Display* d, Window w, Atom property)
{
    Atom type = None;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    const bool has = XGetWindowProperty(d, w, property, 0, 0, False, AnyPropertyType, &type, &format, &count, &after,
                                        &data) == Success &&
                     type != None;
    if (data) XFree(data);
    return has;
}

// Under a window manager the client is the descendant of the frame that carries WM_STATE.
Window Client(Display* d, Window w, Atom wmState, int depth)
{
    if (HasProperty(d, w, wmState)) return w;
    if (depth == 0) return None;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    Window found = None;
    if (XQueryTree(d, w, &root, &parent, &children, &n))
        for (unsigned i = 0; i < n && found == None; ++i) found = Client(d, children[i], wmState, depth - 1);
    if (children) XFree(children);
    return found;
}

std::vector<char*> CStrings(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

std::string WindowsPath(const std::string& linuxPath)
{
    std::string out = "Z:" + linuxPath;
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

unsigned long FindTopLevelWindow(const std::string& display, const std::string& title)
{
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return 0;
    const auto previous = XSetErrorHandler(IgnoreXErrors);
    const Atom wmState = XInternAtom(d, "WM_STATE", True);
    Window root = DefaultRootWindow(d), parent, *children = nullptr;
    unsigned n = 0;
    Window found = None;
    if (XQueryTree(d, root, &root, &parent, &children, &n)) {
        // Stacking order runs from the bottom up: the newest window is the last.
        for (unsigned i = n; i-- > 0 && found == None;) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
            if (a.width <= 1 || a.height <= 1) continue;
            Window client = wmState != None ? Client(d, children[i], wmState, 3) : None;
            if (client == None) client = children[i];
            if (PelloryTools::WindowTitle(d, client).rfind(title, 0) == 0) found = client;
        }
    }
    if (children) XFree(children);
    XSync(d, False);
    XSetErrorHandler(previous);
    XCloseDisplay(d);
    return found;
}

namespace {

// The folder of the prefix template: PELLORY_WINE_TEMPLATE in the environment, else
// the one of the build the tests belong to; "" for none (every session makes its own).
std::string TemplateFolder()
{
    if (const char* dir = std::getenv("PELLORY_WINE_TEMPLATE")) return dir;
#ifdef PELLORY_WINE_TEMPLATE_DIR
    return PELLORY_WINE_TEMPLATE_DIR;
#else
    return {};
#endif
}

// Files of a prefix that Wine's programs only read: they are linked into a copy
// rather than copied (they are most of its 700 MB). Everything else (the
// registry, the ini files, the user's folders) is copied.
bool ReadOnlyInPrefix(const std::filesystem::path& file)
{
    static const char* const kinds[] = {".dll", ".exe", ".drv", ".sys", ".nls", ".acm", ".ocx", ".cpl", ".tlb",
                                        ".ds",  ".msstyles", ".com", ".ax"};
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::find(std::begin(kinds), std::end(kinds), ext) != std::end(kinds);
}

bool CopyPrefix(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(to, ec);
    for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path target = to / it->path().lexically_relative(from);
        const fs::file_status st = it->symlink_status(ec);
        if (ec) break;
        if (fs::is_symlink(st)) {
            fs::copy_symlink(it->path(), target, ec);
        } else if (fs::is_directory(st)) {
            fs::create_directory(target, ec);
        } else if (fs::is_regular_file(st)) {
            if (!ReadOnlyInPrefix(it->path()) || (fs::create_hard_link(it->path(), target, ec), ec)) {
                ec.clear();
                fs::copy_file(it->path(), target, ec);
            }
        }
        if (ec) break;
    }
    if (ec) error = "cannot copy the Wine prefix template " + from.string() + ": " + ec.message();
    return !ec;
}

} // namespace

TWineSession::TWineSession(const std::string& display) : display_(display)
{
    std::string pattern = "/tmp/pwXXXXXX";
    if (!mkdtemp(pattern.data())) {
        error_ = "cannot make a temporary folder";
        return;
    }
    root_ = pattern;
    prefix_ = root_ + "/prefix";
    log_ = root_ + "/wine.log";
    if (access(kWineLoader, X_OK) != 0) {
        error_ = std::string(kWineLoader) + " is missing: run scripts/install-deps (Debian's wine64)";
        return;
    }
    const std::string folder = TemplateFolder();
    if (folder.empty()) {
        ready_ = Boot(prefix_);
        return;
    }
    // One template for every test of the run: the first test that needs it makes it,
    // under a lock so that tests running beside it wait for it rather than make their own.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const int lock = open((folder + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        error_ = "cannot lock the Wine prefix template in " + folder;
        if (lock >= 0) close(lock);
        return;
    }
    const std::string made = folder + "/prefix";
    const std::string marker = folder + "/ready";
    bool ok = true;
    if (access(marker.c_str(), F_OK) != 0) {
        // Whatever an interrupted run left is made again.
        std::filesystem::remove_all(made, ec);
        ok = Boot(made);
        if (ok) std::ofstream(marker) << "wineboot -i\n";
    }
    if (ok) ok = CopyPrefix(made, prefix_, error_);
    close(lock);
    ready_ = ok;
}

bool TWineSession::Boot(const std::string& prefix)
{
    const std::string own = prefix_;
    prefix_ = prefix;
    const int code = Run({kWineLoader, "wineboot", "-i"}, 120);
    // The server of the new prefix lingers a few seconds after wineboot and then
    // ends; a program started just as it ends can hang with no window. Let it
    // end first: the first program then starts a server of its own.
    if (code == 0) Run({kWineServer, "-w"}, 60);
    prefix_ = own;
    if (code != 0) error_ = "wineboot -i answered " + std::to_string(code) + "; its output:\n" + Log();
    return code == 0;
}

TWineSession::~TWineSession()
{
    if (root_.empty()) return;
    StopPrograms();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

pid_t TWineSession::Spawn(const std::vector<std::string>& argv)
{
    // Everything the child needs is made before fork: the child only execs.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name == "WINEPREFIX" || name == "DISPLAY" || name == "WINEDLLOVERRIDES" || name == "WINEDEBUG" ||
            name == "WINESERVER")
            continue;
        env.push_back(entry);
    }
    env.push_back("WINEPREFIX=" + prefix_);
    env.push_back("DISPLAY=" + display_);
    // No prompts to install Mono or Gecko into a new prefix.
    env.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");
    env.push_back("WINEDEBUG=-all");
    std::vector<std::string> args = argv;
    std::vector<char*> cargs = CStrings(args);
    std::vector<char*> cenv = CStrings(env);
    const int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        if (in >= 0) dup2(in, 0);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        execve(cargs[0], cargs.data(), cenv.data());
        _exit(127);
    }
    if (out >= 0) close(out);
    if (in >= 0) close(in);
    return pid;
}

int TWineSession::Run(const std::vector<std::string>& argv, double seconds)
{
    const pid_t pid = Spawn(argv);
    if (pid < 0) return -1;
    const int code = Reap(pid, seconds);
    if (code == -1) {
        kill(pid, SIGKILL);
        Reap(pid, 10);
    }
    return code;
}

pid_t TWineSession::Start(const std::string& exe, const std::vector<std::string>& args)
{
    if (!ready_) return -1;
    std::vector<std::string> argv {kWineLoader, exe};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = Spawn(argv);
    if (pid > 0) started_.push_back(pid);
    return pid;
}

int TWineSession::Wait(pid_t pid, double seconds)
{
    const int code = Reap(pid, seconds);
    if (code != -1) started_.erase(std::remove(started_.begin(), started_.end(), pid), started_.end());
    return code;
}

unsigned long TWineSession::WaitForWindow(const std::string& title, double seconds) const
{
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (const unsigned long w = FindTopLevelWindow(display_, title)) return w;
        if (Clock::now() >= end) return 0;
        Pause(50);
    }
}

void TWineSession::StopPrograms()
{
    // wineserver -k ends the programs of this prefix only; then wait until the
    // server itself has gone, so that the folder can be removed.
    Run({kWineServer, "-k"}, 30);
    for (const pid_t pid : started_)
        if (Reap(pid, 10) == -1) {
            kill(pid, SIGKILL);
            Reap(pid, 10);
        }
    started_.clear();
    Run({kWineServer, "-w"}, 30);
}

std::string TWineSession::Log() const
{
    std::ifstream in(log_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace PelloryTest
