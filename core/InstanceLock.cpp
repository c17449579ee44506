#include "InstanceLock.h"

#include "platform/Codepage.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Pellory {

const char* const LockFileName = "Pellory.lock";

namespace {

// 1: locked here, 0: another process holds it, -1: no lock on this descriptor.
int TryLock(int fd)
{
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
    return errno == EWOULDBLOCK ? 0 : -1;
}

void CloseFd(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

} // namespace

TInstanceLock::~TInstanceLock() { Release(); }

void TInstanceLock::Release()
{
    CloseFd(fileFd_);
    CloseFd(dirFd_);
}

TInstanceLock::TResult TInstanceLock::Take(const std::string& directory)
{
    Release();
    const std::string dir = directory.empty() ? std::string("/") : directory;
    const std::string file = dir.back() == '/' ? dir + LockFileName : dir + "/" + LockFileName;
    // The lock file is not removed at the end: a name that comes and goes
    // would let two processes lock two different files. Another user may only
    // be able to read it, which is enough for the lock.
    fileFd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fileFd_ < 0) fileFd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    dirFd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int onFile = TryLock(fileFd_);
    const int onDir = TryLock(dirFd_);
    if (onFile == 0 || onDir == 0) {
        Release();
        return Held;
    }
    if (onFile < 0) CloseFd(fileFd_);
    if (onDir < 0) CloseFd(dirFd_);
    return onFile > 0 || onDir > 0 ? Taken : Unlocked;
}

std::string DirectoryHeldText(const std::string& directory)
{
    return "Pellory is already running from the folder " + Platform::DisplayPath(directory) +
           ".\rOnly one Pellory can use a folder at a time.";
}

} // namespace Pellory
