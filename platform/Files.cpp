#include "Files.h"

#include "Errors.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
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

std::string DirName(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path names once every symbolic link on its last component is
// followed (a link to a file that does not exist yet included).
std::string FollowLinks(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), buffer, sizeof buffer);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return current;
        const std::string link(buffer, static_cast<std::size_t>(n));
        current = link[0] == '/' ? link : DirName(current) + "/" + link;
    }
    RaiseIoErrno(ELOOP, path);
}

// The temporary names of a save: the file's name, ".saving." and six letters or digits.
constexpr const char* TempMarker = ".saving.";
constexpr std::size_t TempSuffixLength = 6;

std::string TempName(const std::string& name)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[TempSuffixLength];
    if (::getentropy(random, sizeof random) != 0)
        for (std::size_t i = 0; i < sizeof random; ++i)
            random[i] = static_cast<unsigned char>(::rand());
    std::string out = name + TempMarker;
    for (const unsigned char r : random) out += letters[r % (sizeof letters - 1)];
    return out;
}

bool IsTempName(const std::string& entry, const std::string& name)
{
    const std::string prefix = name + TempMarker;
    if (entry.size() != prefix.size() + TempSuffixLength || entry.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// A descriptor closed when it goes out of scope; Close reports the failure.
struct TFd {
    int fd = -1;
    TFd() = default;
    explicit TFd(int f) : fd(f) {}
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    ~TFd()
    {
        if (fd >= 0) ::close(fd);
    }
    int Close()
    {
        const int f = fd;
        fd = -1;
        return ::close(f);
    }
};

void WriteAllBytes(int fd, const std::vector<std::uint8_t>& bytes, const std::string& path)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseIoErrno(errno, path);
        }
        if (n == 0) RaiseIoError(IoDiskFull);
        done += static_cast<std::size_t>(n);
    }
}

// Where no second file can take the file's place: rewritten in place. The room
// for the new bytes is taken first, so that a full disk or a file size limit
// fails before a byte of the file has changed; then the bytes go over the old
// ones from the start, the rest is cut off, and the file is flushed and closed.
// It keeps its owner and mode. Only a failure while writing (or a crash) leaves
// it incomplete. A file system that cannot reserve room gets the plain way:
// truncated, then written.
void RewriteInPlace(const std::string& target, const std::vector<std::uint8_t>& bytes)
{
    TFd file(::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (file.fd < 0) RaiseIoErrno(errno, target);
    const off_t size = static_cast<off_t>(bytes.size());
    if (size > 0 && ::fallocate(file.fd, 0, 0, size) != 0) {
        if (errno != EOPNOTSUPP && errno != ENOSYS) RaiseIoErrno(errno, target);
        if (::ftruncate(file.fd, 0) != 0) RaiseIoErrno(errno, target);
    }
    WriteAllBytes(file.fd, bytes, target);
    if (::ftruncate(file.fd, size) != 0) RaiseIoErrno(errno, target);
    if (::fsync(file.fd) != 0) RaiseIoErrno(errno, target);
    if (file.Close() != 0) RaiseIoErrno(errno, target);
}

// Failures that say the directory may not be written, where a rewrite in place may still work.
bool MayNotWriteDirectory(int err) { return err == EACCES || err == EPERM || err == EROFS; }

enum class TAtomic { Done, NotPossible, NoUnnamedFile };

// Writes a temporary file in the target's directory and renames it over the
// target: an unnamed one (which a crash cannot leave behind) linked in at the
// end, or else a named one that the next start removes (RemoveReplaceLeftovers).
// Answers NotPossible, having changed nothing, when no temporary file can be made
// there or the existing file's owner cannot be given to it, and NoUnnamedFile
// when an unnamed one cannot be linked in; raises any other failure, the
// previous file staying as it was.
TAtomic ReplaceAtomically(const std::string& target, const std::vector<std::uint8_t>& bytes,
                          const struct stat* existing, bool unnamed)
{
    const std::string name = BaseName(target);
    TFd dir(::open(DirName(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0) {
        if (MayNotWriteDirectory(errno)) return TAtomic::NotPossible;
        RaiseIoErrno(errno, target);
    }

    std::string tempName;
    struct TUnlink {
        int dir;
        std::string* name;
        ~TUnlink()
        {
            if (!name->empty()) ::unlinkat(dir, name->c_str(), 0);
        }
    } removeTemp {dir.fd, &tempName};
    TFd temp(unnamed ? ::openat(dir.fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1);
    // A file system without unnamed files says so by one of these.
    if (temp.fd < 0 && (!unnamed || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        for (int attempt = 0; attempt < 100 && temp.fd < 0; ++attempt) {
            const std::string candidate = TempName(name);
            temp.fd = ::openat(dir.fd, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (temp.fd >= 0) tempName = candidate;
            else if (errno != EEXIST) break;
        }
    }
    if (temp.fd < 0) {
        if (MayNotWriteDirectory(errno)) return TAtomic::NotPossible;
        RaiseIoErrno(errno, target);
    }

    if (existing) {
        // The owner first: a change of owner clears the set-user and set-group bits.
        struct stat now {};
        if (::fstat(temp.fd, &now) != 0) RaiseIoErrno(errno, target);
        if ((now.st_uid != existing->st_uid || now.st_gid != existing->st_gid) &&
            ::fchown(temp.fd, existing->st_uid, existing->st_gid) != 0) {
            if (errno == EPERM) return TAtomic::NotPossible;
            RaiseIoErrno(errno, target);
        }
        if (::fchmod(temp.fd, existing->st_mode & 07777) != 0) RaiseIoErrno(errno, target);
    }
    WriteAllBytes(temp.fd, bytes, target);
    if (::fsync(temp.fd) != 0) RaiseIoErrno(errno, target);

    if (tempName.empty()) {
        // Linked in under a temporary name only now, when its content is complete.
        const std::string self = "/proc/self/fd/" + std::to_string(temp.fd);
        for (int attempt = 0; attempt < 100 && tempName.empty(); ++attempt) {
            const std::string candidate = TempName(name);
            if (::linkat(temp.fd, "", dir.fd, candidate.c_str(), AT_EMPTY_PATH) == 0 ||
                ::linkat(AT_FDCWD, self.c_str(), dir.fd, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
                tempName = candidate;
            else if (errno != EEXIST) return TAtomic::NoUnnamedFile; // without /proc, say
        }
        if (tempName.empty()) RaiseIoErrno(EEXIST, target);
    }
    if (temp.Close() != 0) RaiseIoErrno(errno, target);
    if (::renameat(dir.fd, tempName.c_str(), dir.fd, name.c_str()) != 0) RaiseIoErrno(errno, target);
    tempName.clear();
    // The rename itself is kept only once the directory is on the disk. A file
    // system that cannot flush a directory says EINVAL: nothing more can be done there.
    if (::fsync(dir.fd) != 0 && errno != EINVAL) RaiseIoErrno(errno, target);
    if (dir.Close() != 0) RaiseIoErrno(errno, target);
    return TAtomic::Done;
}

} // namespace

void ReplaceFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // A symbolic link stays; the file it names is replaced.
    const std::string target = FollowLinks(path);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) RaiseIoError(IoAccessDenied);
    // An existing file that may not be written is refused, as a rewrite in place would be.
    if (exists && ::access(target.c_str(), W_OK) != 0) RaiseIoErrno(errno, target);
    // A file with other names (hard links) stays one file only when rewritten in place.
    if (exists && st.st_nlink > 1) return RewriteInPlace(target, bytes);
    TAtomic result = ReplaceAtomically(target, bytes, exists ? &st : nullptr, true);
    if (result == TAtomic::NoUnnamedFile) result = ReplaceAtomically(target, bytes, exists ? &st : nullptr, false);
    if (result != TAtomic::Done) RewriteInPlace(target, bytes);
}

std::string LastBytes(const std::string& path, std::size_t count)
{
    TFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) RaiseIoErrno(errno, path);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) RaiseIoErrno(errno, path);
    const off_t size = info.st_size;
    const off_t at = size > static_cast<off_t>(count) ? size - static_cast<off_t>(count) : 0;
    std::string tail(static_cast<std::size_t>(size - at), '\0');
    std::size_t done = 0;
    while (done < tail.size()) {
        const ssize_t n = ::pread(file.fd, tail.data() + done, tail.size() - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) RaiseIoErrno(errno, path);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    tail.resize(done);
    return tail;
}

void AppendDurably(const std::string& path, const std::string& bytes)
{
    const bool existed = FileExists(path);
    TFd file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (file.fd < 0) RaiseIoErrno(errno, path);
    WriteAllBytes(file.fd, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), path);
    if (::fsync(file.fd) != 0) RaiseIoErrno(errno, path);
    if (file.Close() != 0) RaiseIoErrno(errno, path);
    if (existed) return;
    TFd dir(::open(DirName(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd >= 0 && ::fsync(dir.fd) != 0 && errno != EINVAL) RaiseIoErrno(errno, path);
}

void RemoveReplaceLeftovers(const std::string& path)
{
    const std::string target = FollowLinks(path);
    const std::string name = BaseName(target);
    DIR* dir = ::opendir(DirName(target).c_str());
    if (!dir) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTempName(entry->d_name, name)) continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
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
