#include "FileWaits.h"

#include "Services.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace Platform {

namespace {

class TPollingWait : public IFileWait {
public:
    explicit TPollingWait(double pause) : pause(pause) {}
    void Wait(double seconds) override { Sleep(std::min(pause, seconds)); }

private:
    double pause;
};

class TInotifyWait : public IFileWait {
public:
    TInotifyWait(int fd, std::string name, double safetyPoll) : fd(fd), name(std::move(name)), safetyPoll(safetyPoll) {}
    ~TInotifyWait() override { ::close(fd); }

    void Wait(double seconds) override
    {
        using Clock = std::chrono::steady_clock;
        const auto deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                               std::clamp(seconds, 0.0, safetyPoll)));
        // Opens and closes of the file seen during this wait. The caller's own
        // look at the file (an open and a close) is queued before the wait and
        // balances out; a close without its open is another program letting go.
        int opens = 0, closes = 0;
        for (;;) {
            if (ReadEvents(opens, closes) || closes > opens) return;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count() + 1;
            if (deadline <= Clock::now()) return;
            pollfd p {fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
                // Cannot wait on the events any more: the rest of the time is a plain pause.
                const auto rest = deadline - Clock::now();
                if (rest > Clock::duration::zero())
                    ::usleep(static_cast<useconds_t>(std::chrono::duration_cast<std::chrono::microseconds>(rest).count()));
                return;
            }
        }
    }

private:
    // Reads every event queued; answers True when one says the file appeared or
    // the watch itself changed (the folder went, the queue overflowed).
    bool ReadEvents(int& opens, int& closes)
    {
        alignas(inotify_event) char buffer[16 * 1024];
        bool wake = false;
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) return wake || (n < 0 && errno != EAGAIN && errno != EINTR);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                    wake = true;
                    continue;
                }
                if (event->len == 0 || name != event->name) continue;
                if (event->mask & (IN_CREATE | IN_MOVED_TO)) wake = true;
                if (event->mask & IN_OPEN) ++opens;
                if (event->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) ++closes;
            }
        }
    }

    int fd;
    std::string name;
    double safetyPoll;
};

} // namespace

std::unique_ptr<IFileWait> WatchFile(const std::string& path, double pollPause)
{
    if (IFileWaits* waits = Services().FileWaits)
        if (std::unique_ptr<IFileWait> wait = waits->Watch(path)) return wait;
    return std::make_unique<TPollingWait>(pollPause);
}

std::unique_ptr<IFileWait> TInotifyFileWaits::Watch(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return nullptr;
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    if (::inotify_add_watch(fd, folder.c_str(),
                            IN_CREATE | IN_MOVED_TO | IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_DELETE_SELF |
                                IN_MOVE_SELF) < 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<TInotifyWait>(fd, name, safetyPoll);
}

} // namespace Platform
