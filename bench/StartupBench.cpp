// bench_startup: the start-up time of the real program, from the fork of its
// process to the map and to the first paint of its main window, less the
// splash's fixed 1.728 s.
//
// It starts an Xvfb of its own (-displayfd, black root), copies the program
// into a program directory whose path components are at most 8 characters
// (/tmp/pbXXXXXX) with a Pellory.dat already there (so that no first-run
// prompt comes), and for each run starts pellory, waits for the top-level
// window titled "Pellory!" to be mapped, then reads its pixels every
// millisecond until most of them are painted (the unpainted window shows the
// black root). Every process it started is stopped by its process id.
// In turns with each run it starts a bare Qt window of the main window's size
// (startup_bare_window, built beside it) the same way, empty and with one line
// of text, and prints the ratios of the start-up times, less the splash, to the
// map and to the first paint, and of the CPU times of the program and the empty
// window up to their first paint (user and system; the program's includes what
// it does while the splash stands).
//
//   bench_startup [--runs R] [--program PATH] [--shot FILE.ppm]
//     (7 runs; the pellory built beside it; FILE.ppm: the main window as it was
//     when it counted as painted, in the last run)
#include "core/Settings.h"
#include "tests/support/VirtualDisplay.h"
#include "tools/WindowTitle.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double SplashSeconds = 1.728;
const char* const MainCaption = "Pellory!";

double Now()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void StopProcess(pid_t& pid, int sig = SIGTERM)
{
    if (pid <= 0) return;
    kill(pid, sig);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}



int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

std::string shotFile;

void SaveShot(XImage* image, int width, int height)
{
    FILE* f = std::fopen(shotFile.c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    for (int y = 0; y < height; ++y)
        for (int xx = 0; xx < width; ++xx) {
            const unsigned long p = XGetPixel(image, xx, y);
            const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                          static_cast<unsigned char>(p)};
            std::fwrite(rgb, 1, 3, f);
        }
    std::fclose(f);
}

// The share of the window's pixels (one in 16 looked at) that are not black.
double PaintedShare(Display* x, Window w)
{
    XWindowAttributes a {};
    if (!XGetWindowAttributes(x, w, &a) || a.map_state != IsViewable || a.width <= 0) return 0;
    XImage* image = XGetImage(x, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image) return 0;
    long painted = 0, seen = 0;
    for (int y = 0; y < a.height; y += 4)
        for (int xx = 0; xx < a.width; xx += 4, ++seen)
            if ((XGetPixel(image, xx, y) & 0xFFFFFF) != 0) ++painted;
    const double share = seen ? static_cast<double>(painted) / seen : 0;
    if (share > 0.5 && !shotFile.empty()) SaveShot(image, a.width, a.height);
    XDestroyImage(image);
    return share;
}

struct TRun {
    double Mapped = -1, Painted = -1; // seconds after the fork
    double Cpu = -1;                  // CPU seconds of the process, stopped once painted
};

TRun RunOnce(Display* x, const std::string& display, const std::string& exe, const char* caption,
             const std::vector<std::string>& args = {})
{
    TRun r;
    const Window root = DefaultRootWindow(x);
    XSync(x, True); // drops the events of the runs before
    const double t0 = Now();
    pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv {const_cast<char*>(exe.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    Window main = 0;
    std::vector<Window> mapped;
    while (Now() - t0 < 30) {
        while (XPending(x)) {
            XEvent e;
            XNextEvent(x, &e);
            if (e.type == MapNotify && e.xmap.event == root) mapped.push_back(e.xmap.window);
        }
        if (!main) {
            for (const Window w : mapped)
                if (PelloryTools::WindowTitle(x, w) == caption) {
                    main = w;
                    r.Mapped = Now() - t0;
                }
        }
        if (main) {
            const double share = PaintedShare(x, main);
            if (share > 0.5) {
                r.Painted = Now() - t0;
                break;
            }
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            break;
        }
        pollfd p {ConnectionNumber(x), POLLIN, 0};
        poll(&p, 1, 1);
    }
    if (pid > 0) {
        kill(pid, SIGKILL);
        int status = 0;
        rusage usage {};
        if (wait4(pid, &status, 0, &usage) == pid)
            r.Cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    }
    return r;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string SelfDirectory()
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    const std::string exe(buffer, static_cast<std::size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 7;
    std::string program = SelfDirectory() + "/../bin/pellory";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--program") program = argv[i + 1];
        else if (a == "--shot") shotFile = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: bench_startup [--runs R] [--program PATH] [--shot FILE.ppm]\n");
            return 2;
        }
    }
    if (access(program.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "bench_startup: %s is not there\n", program.c_str());
        return 2;
    }

    // The program directory: the program and its files, and a settings file naming it.
    char pattern[] = "/tmp/pbXXXXXX";
    if (!mkdtemp(pattern)) return 2;
    const std::string dir = pattern;
    struct TRemove {
        std::string dir;
        ~TRemove()
        {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } remove {dir};
    const std::string from = fs::path(program).parent_path().string();
    for (const char* file : {"pellory", "PELLORY.HLP", "testsig.bmp", "TestLogo.bmp"}) {
        std::error_code ec;
        fs::copy_file(from + "/" + file, dir + "/" + file, fs::copy_options::overwrite_existing, ec);
        if (ec && std::string(file) == "pellory") {
            std::fprintf(stderr, "bench_startup: cannot copy the program: %s\n", ec.message().c_str());
            return 2;
        }
    }
    Pellory::TSettings settings;
    Pellory::SetDefaultSettings(settings);
    settings.ProgramDir = dir;
    const std::vector<std::uint8_t> bytes = Pellory::SerializeSettings(settings);
    const std::string settingsFile = Pellory::SettingsFilePath(dir);

    PelloryTest::TDisplayOptions screen;
    screen.BlackBackground = true;
    const PelloryTest::TVirtualDisplay xvfb(screen);
    if (xvfb.Name().empty()) {
        std::fprintf(stderr, "bench_startup: Xvfb did not start\n");
        return 2;
    }
    Display* x = XOpenDisplay(xvfb.Name().c_str());
    if (!x) {
        std::fprintf(stderr, "bench_startup: cannot open display %s\n", xvfb.Name().c_str());
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);

    std::printf("start-up of %s/pellory on Xvfb %s, %d runs: fork to the first paint of \"%s\", less the splash's %.3f s\n",
                dir.c_str(), xvfb.Name().c_str(), runs, MainCaption, SplashSeconds);
    const std::string bare = SelfDirectory() + "/startup_bare_window";
    const bool withBare = access(bare.c_str(), X_OK) == 0;
    if (!withBare) std::printf("  (no %s: the program alone)\n", bare.c_str());
    std::vector<double> times, cpus, bareTimes, bareCpus, ratios, cpuRatios;
    std::vector<double> mapTimes, bareMapTimes, mapRatios; // to the map
    std::vector<double> textMapTimes, textPaintTimes, textPaintRatios; // the window with a line of text
    for (int i = 0; i < runs; ++i) {
        // The same settings file each time (a killed run saves nothing, but to be sure).
        FILE* f = std::fopen(settingsFile.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) return 2;
        std::fclose(f);
        // The two take turns, the first of each pair changing, so that the load falls on both alike.
        TRun r, b, t;
        const auto runBare = [&] {
            if (withBare) b = RunOnce(x, xvfb.Name(), bare, "Bare Qt window", {"456", "330"});
        };
        // The bare window with one line of text: what the font set-up alone costs.
        const auto runText = [&] {
            if (withBare) t = RunOnce(x, xvfb.Name(), bare, "Bare Qt window", {"456", "330", "text"});
        };
        const auto runProgram = [&] { r = RunOnce(x, xvfb.Name(), dir + "/pellory", MainCaption); };
        // Each of the three goes first, second and third in turn.
        const std::function<void()> order[3] = {runBare, runProgram, runText};
        for (int k = 0; k < 3; ++k) order[(i + k) % 3]();
        if (r.Painted < 0) {
            std::printf("  run %d: the main window was %s\n", i + 1, r.Mapped < 0 ? "never mapped" : "never painted");
            continue;
        }
        times.push_back(r.Painted - SplashSeconds);
        cpus.push_back(r.Cpu);
        std::printf("  run %d: mapped after %.1f ms, painted after %.1f ms: start-up %.1f ms, CPU %.1f ms", i + 1,
                    r.Mapped * 1000, r.Painted * 1000, (r.Painted - SplashSeconds) * 1000, r.Cpu * 1000);
        if (withBare && b.Painted > 0) {
            bareTimes.push_back(b.Painted);
            bareCpus.push_back(b.Cpu);
            ratios.push_back((r.Painted - SplashSeconds) / b.Painted);
            cpuRatios.push_back(r.Cpu / b.Cpu);
            mapTimes.push_back(r.Mapped - SplashSeconds);
            bareMapTimes.push_back(b.Mapped);
            mapRatios.push_back((r.Mapped - SplashSeconds) / b.Mapped);
            std::printf("; bare Qt window mapped after %.1f ms, painted after %.1f ms, CPU %.1f ms; ratios: map %.2f, "
                        "paint %.2f, CPU %.2f",
                        b.Mapped * 1000, b.Painted * 1000, b.Cpu * 1000, mapRatios.back(), ratios.back(),
                        cpuRatios.back());
            if (t.Painted > 0) {
                textMapTimes.push_back(t.Mapped);
                textPaintTimes.push_back(t.Painted);
                textPaintRatios.push_back((r.Painted - SplashSeconds) / t.Painted);
                std::printf("; with a line of text mapped after %.1f ms, painted after %.1f ms, paint ratio %.2f",
                            t.Mapped * 1000, t.Painted * 1000, textPaintRatios.back());
            }
        }
        std::printf("\n");
    }
    XCloseDisplay(x);
    if (times.empty()) return 1;
    std::sort(times.begin(), times.end());
    std::printf("  start-up less the splash: best %.1f ms, median %.1f ms, worst %.1f ms (target < 300 ms); CPU median %.1f ms\n",
                times.front() * 1000, times[times.size() / 2] * 1000, times.back() * 1000, Median(cpus) * 1000);
    if (!ratios.empty()) {
        std::printf("  bare Qt window: painted after best %.1f ms, median %.1f ms; CPU median %.1f ms\n",
                    *std::min_element(bareTimes.begin(), bareTimes.end()) * 1000, Median(bareTimes) * 1000,
                    Median(bareCpus) * 1000);
        std::printf("  to the main window's map, less the splash: median %.1f ms; the bare window's map: median %.1f ms\n",
                    Median(mapTimes) * 1000, Median(bareMapTimes) * 1000);
        std::printf("  start-up ratio to a bare Qt window (pairs), to the map: median %.2f, best %.2f, worst %.2f "
                    "(target <= 1.5)\n",
                    Median(mapRatios), *std::min_element(mapRatios.begin(), mapRatios.end()),
                    *std::max_element(mapRatios.begin(), mapRatios.end()));
        std::printf("  start-up ratio to a bare Qt window (pairs), to the first paint: median %.2f, best %.2f, worst %.2f; "
                    "CPU ratio median %.2f, best %.2f\n",
                    Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()), Median(cpuRatios),
                    *std::min_element(cpuRatios.begin(), cpuRatios.end()));
        if (!textPaintRatios.empty())
            std::printf("  the bare window with one line of text: mapped after median %.1f ms, painted after median %.1f ms; "
                        "ratio of the first paints: median %.2f, best %.2f\n",
                        Median(textMapTimes) * 1000, Median(textPaintTimes) * 1000, Median(textPaintRatios),
                        *std::min_element(textPaintRatios.begin(), textPaintRatios.end()));
    }
    return times.size() == static_cast<std::size_t>(runs) ? 0 : 1;
}
