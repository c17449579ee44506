// Waits for another program to do something to a file (create it, let go of it)
// that wake when it happens instead of polling fast. Without an installed
// service a wait is a short pause on the installed clock, so that logic built on
// it runs under a clock double.
#pragma once
#include <memory>
#include <string>

namespace Platform {

// One file being watched, from its creation to its end.
class IFileWait {
public:
    virtual ~IFileWait() = default;
    // Returns after at most `seconds`, or earlier once something may have changed
    // for the file: it was created or moved into its folder, or another program
    // closed a handle on it. A wake-up says nothing for sure: the caller looks again.
    virtual void Wait(double seconds) = 0;
};

class IFileWaits {
public:
    virtual ~IFileWaits() = default;
    // Starts watching path (which need not exist yet); null when its folder cannot be watched.
    virtual std::unique_ptr<IFileWait> Watch(const std::string& path) = 0;
};

// The service when one is installed (Services().FileWaits) and it can watch the
// file; otherwise waits that pause for at most pollPause on the installed clock.
std::unique_ptr<IFileWait> WatchFile(const std::string& path, double pollPause);

// The real service on Linux: inotify on the file's folder, with a slow safety
// poll for file systems that send no events.
class TInotifyFileWaits : public IFileWaits {
public:
    // The longest single wait: how late a change is seen on a file system without events.
    static constexpr double DefaultSafetyPoll = 0.2;
    explicit TInotifyFileWaits(double safetyPoll = DefaultSafetyPoll) : safetyPoll(safetyPoll) {}
    std::unique_ptr<IFileWait> Watch(const std::string& path) override;

private:
    double safetyPoll;
};

} // namespace Platform
