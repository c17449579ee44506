#include "Files.h"

#include "Errors.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool CanOpenUnshared(const std::string& path)
{
    // Without blocking: a named pipe in place of the file must not hold the caller up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    // A write lease is granted only while nobody else has the file open.
    // It is released at once: holding it would make other openers wait.
    const bool alone = ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
    if (alone) ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    return alone;
}

TReadFile::TReadFile(const std::string& path) : path_(path)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) RaiseIoErrno(errno, path);
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        RaiseIoError(IoAccessDenied);
    }
}

TReadFile::~TReadFile()
{
    if (fd_ >= 0) ::close(fd_);
}

std::size_t TReadFile::ReadSome(void* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) RaiseIoErrno(errno, path_);
    }
}

void TReadFile::ReadExact(void* buffer, std::size_t size)
{
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        const std::size_t n = ReadSome(p, size);
        if (n == 0) RaiseIoError(IoReadBeyondEnd);
        p += n;
        size -= n;
    }
}

namespace {
// Removes the temporary file unless the replacement went through.
struct TTempFile {
    std::string path;
    int fd = -1;
    bool keep = false;
    ~TTempFile()
    {
        if (fd >= 0) ::close(fd);
        if (!keep && !path.empty()) ::unlink(path.c_str());
    }
};
} // namespace

void ReplaceFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // An existing file that may not be written is refused, as a rewrite in place would be.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
        RaiseIoError(IoAccessDenied);
    if (DirectoryExists(path)) RaiseIoError(IoAccessDenied);

    TTempFile temp;
    std::string pattern = path + ".XXXXXX";
    temp.fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (temp.fd < 0) RaiseIoErrno(errno, path);
    temp.path = pattern;
    ::fchmod(temp.fd, 0644);

    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(temp.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseIoErrno(errno, path);
        }
        if (n == 0) RaiseIoError(IoDiskFull);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(temp.fd) != 0) RaiseIoErrno(errno, path);
    const int fd = temp.fd;
    temp.fd = -1;
    if (::close(fd) != 0) RaiseIoErrno(errno, path);
    if (::rename(temp.path.c_str(), path.c_str()) != 0) RaiseIoErrno(errno, path);
    temp.keep = true;
}

std::string ProcessExecutableDirectory()
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    std::string exe(buffer, static_cast<std::size_t>(n));
    const auto slash = exe.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return exe.substr(0, slash);
}

} // namespace Platform
