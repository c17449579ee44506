// One Pellory per program directory: a lock that the running program holds on
// its directory, released when it ends or dies.
#pragma once
#include <string>

namespace Pellory {

class TInstanceLock {
public:
    enum TResult {
        Taken,    // this process holds the directory now
        Held,     // another running process holds it
        Unlocked, // neither lock can be taken here (a file system without locks): the program runs unlocked
    };
    TInstanceLock() = default;
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // Takes the lock of the directory: an exclusive flock on the lock file
    // Pellory.lock in it (created empty when missing, never written) and on
    // the directory itself, which serves a directory where no file can be
    // created (read-only). Held when another process holds either.
    TResult Take(const std::string& directory);
    void Release();

private:
    int fileFd_ = -1;
    int dirFd_ = -1;
};

extern const char* const LockFileName;

// The box of a second start on a held directory.
std::string DirectoryHeldText(const std::string& directory);

} // namespace Pellory
