#include "Files.h"

#include "Codepage.h"
#include "Errors.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// The failure for a name that is a named pipe, a device or a socket, not a file.
[[noreturn]] void RaiseNotAFile(const std::string& path, unsigned mode)
{
    const char* kind = S_ISFIFO(mode) ? "a named pipe"
                       : (S_ISCHR(mode) || S_ISBLK(mode)) ? "a device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "a special file";
    throw EInOutError(IoAccessDenied, DisplayPath(path) + " is " + kind + ", not a regular file");
}

} // namespace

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

bool OpenElsewhere(const std::string& path, int ownDescriptor)
{
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) return false;
    DIR* proc = ::opendir("/proc");
    if (!proc) return true; // nothing can be known: held, to be safe
    const std::string self = std::to_string(::getpid());
    bool held = false, sawSelf = false;
    while (!held) {
        const dirent* process = ::readdir(proc);
        if (!process) break;
        const char* name = process->d_name;
        if (name[0] < '0' || name[0] > '9') continue;
        const bool isSelf = self == name;
        const std::string fdDir = std::string("/proc/") + name + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        // Another user's process, or one that just ended: not to be seen.
        if (!fds) continue;
        sawSelf |= isSelf;
        while (const dirent* entry = ::readdir(fds)) {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
            if (isSelf && std::atoi(entry->d_name) == ownDescriptor) continue;
            struct stat target {};
            if (::fstatat(::dirfd(fds), entry->d_name, &target, 0) == 0 && target.st_dev == file.st_dev &&
                target.st_ino == file.st_ino) {
                held = true;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    // Without a view of our own descriptors the list of processes says nothing.
    return held || !sawSelf;
}

bool CanOpenUnshared(const std::string& path)
{
    // Without blocking: a named pipe in place of the file must not hold the caller up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    // A write lease is granted only while nobody else has the file open.
    // It is released at once: holding it would make other openers wait.
    bool alone = ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
    if (alone) ::fcntl(fd, F_SETLEASE, F_UNLCK);
    // Refused for another reason than another opener (a file of another owner,
    // a file system without leases): the descriptors of the processes say it.
    // Never for a named pipe or a device, which no unshared open is granted.
    else if (errno != EAGAIN && errno != EBUSY) {
        struct stat st {};
        alone = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !OpenElsewhere(path, fd);
    }
    ::close(fd);
    return alone;
}

TReadFile::TReadFile(const std::string& path, TKind kind) : path_(path)
{
    // Opened without blocking, so that a named pipe does not wait for a writer;
    // reads block again afterwards.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) RaiseIoErrno(errno, path);
    struct stat st {};
    const bool known = ::fstat(fd_, &st) == 0;
    if (known && (S_ISDIR(st.st_mode) || (kind == RegularOnly && !S_ISREG(st.st_mode)))) {
        ::close(fd_);
        fd_ = -1;
        if (S_ISDIR(st.st_mode)) RaiseIoError(IoAccessDenied);
        RaiseNotAFile(path, st.st_mode);
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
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

void PWriteAll(int fd, const std::uint8_t* data, std::size_t size, off_t offset, const std::string& path)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseIoErrno(errno, path);
        }
        if (n == 0) RaiseIoError(IoDiskFull);
        done += static_cast<std::size_t>(n);
    }
}

// The journal of a rewrite in place: a copy of the new bytes put behind
// everything the file holds, followed by this trailer: the marker, the new
// file's size and a checksum of the copy, little-endian. Nothing after the
// settings is ever read, so the file loads as before while the copy stands there.
constexpr std::uint8_t JournalMarker[8] = {'P', 'e', 'l', 'S', 'a', 'v', 'e', 0x1A};
constexpr std::size_t TrailerSize = 16;
// The most a journal holds (a settings file has about 1.5 KiB at most).
constexpr std::size_t MaxJournalled = 1 << 20;

std::uint32_t Checksum(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t h = 2166136261u; // FNV-1a
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t GetU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool ReadAllAt(int fd, std::uint8_t* data, std::size_t size, off_t offset)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Where no second file can take the file's place: rewritten in place, so that
// at every moment the file loads as the previous settings or the new ones:
//  1. the room for everything is taken first (a full disk fails here, the file unchanged);
//  2. the journal (the new bytes and their trailer) is written behind the file's
//     end and flushed: the file still loads as before;
//  3. the new bytes are written over the old ones from the start and flushed;
//  4. the file is cut to the new length (the journal goes with it) and flushed.
// A failure in 2 to 4 puts the previous bytes and length back and is raised;
// a crash in 3 or 4 leaves a whole journal, which the next start
// (RemoveReplaceLeftovers) writes over the file to finish the save.
// The file keeps its owner, mode and other names.
void RewriteInPlace(const std::string& target, const std::vector<std::uint8_t>& bytes)
{
    TFd file(::open(target.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (file.fd < 0) RaiseIoErrno(errno, target);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) RaiseIoErrno(errno, target);
    const off_t oldSize = st.st_size;
    const std::size_t size = bytes.size();
    if (size > MaxJournalled) RaiseIoError(IoAccessDenied);
    // The bytes the new ones will cover, to be put back after a failure.
    std::vector<std::uint8_t> previous(std::min(static_cast<std::size_t>(oldSize), size));
    if (!ReadAllAt(file.fd, previous.data(), previous.size(), 0)) RaiseIoErrno(errno ? errno : EIO, target);

    std::vector<std::uint8_t> journal(bytes);
    journal.insert(journal.end(), std::begin(JournalMarker), std::end(JournalMarker));
    PutU32(journal, static_cast<std::uint32_t>(size));
    PutU32(journal, Checksum(bytes.data(), size));
    const off_t journalAt = std::max(oldSize, static_cast<off_t>(size));
    const off_t end = journalAt + static_cast<off_t>(journal.size());

    if (::fallocate(file.fd, FALLOC_FL_KEEP_SIZE, 0, end) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
        const int err = errno;
        (void)!::ftruncate(file.fd, oldSize); // gives back what was taken beyond the end
        RaiseIoErrno(err, target);
    }
    bool overwritten = false;
    try {
        PWriteAll(file.fd, journal.data(), journal.size(), journalAt, target);
        if (::fdatasync(file.fd) != 0) RaiseIoErrno(errno, target);
        overwritten = true;
        PWriteAll(file.fd, bytes.data(), size, 0, target);
        if (::fdatasync(file.fd) != 0) RaiseIoErrno(errno, target);
        if (::ftruncate(file.fd, static_cast<off_t>(size)) != 0) RaiseIoErrno(errno, target);
        if (::fsync(file.fd) != 0) RaiseIoErrno(errno, target);
    } catch (const EInOutError&) {
        // The previous file back: the journal made void first, so that the next
        // start does not finish a save that was reported as failed.
        struct stat now {};
        if (::fstat(file.fd, &now) == 0 && now.st_size >= end) {
            const std::uint8_t zeros[TrailerSize] = {};
            (void)!::pwrite(file.fd, zeros, sizeof zeros, end - static_cast<off_t>(TrailerSize));
        }
        try {
            if (overwritten) PWriteAll(file.fd, previous.data(), previous.size(), 0, target);
        } catch (const EInOutError&) {
        }
        (void)!::ftruncate(file.fd, oldSize);
        (void)!::fsync(file.fd);
        throw;
    }
    if (file.Close() != 0) RaiseIoErrno(errno, target);
}

// Finishes a rewrite in place that a crash cut short: a whole journal at the
// file's end is written over the file, which is then cut to its length.
void FinishRewriteInPlace(const std::string& target)
{
    TFd file(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (file.fd < 0) return;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(TrailerSize)) return;
    std::uint8_t trailer[TrailerSize];
    if (!ReadAllAt(file.fd, trailer, sizeof trailer, st.st_size - static_cast<off_t>(TrailerSize))) return;
    if (!std::equal(std::begin(JournalMarker), std::end(JournalMarker), trailer)) return;
    const std::size_t size = GetU32(trailer + 8);
    const off_t copyAt = st.st_size - static_cast<off_t>(TrailerSize + size);
    // The copy lies behind the bytes it replaces.
    if (size > MaxJournalled || copyAt < static_cast<off_t>(size)) return;
    std::vector<std::uint8_t> bytes(size);
    if (!ReadAllAt(file.fd, bytes.data(), size, copyAt) || Checksum(bytes.data(), size) != GetU32(trailer + 12)) return;
    try {
        PWriteAll(file.fd, bytes.data(), size, 0, target);
    } catch (const EInOutError&) {
        return;
    }
    if (::fdatasync(file.fd) != 0) return;
    if (::ftruncate(file.fd, static_cast<off_t>(size)) == 0) (void)::fsync(file.fd);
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
    PWriteAll(temp.fd, bytes.data(), bytes.size(), 0, target);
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
    // Nothing but a regular file is replaced: writing into a named pipe would wait for a reader.
    if (exists && !S_ISREG(st.st_mode)) RaiseNotAFile(path, st.st_mode);
    // An existing file that may not be written is refused, as a rewrite in place would be.
    if (exists && ::access(target.c_str(), W_OK) != 0) RaiseIoErrno(errno, target);
    // A file with other names (hard links) stays one file only when rewritten in place.
    if (exists && st.st_nlink > 1) return RewriteInPlace(target, bytes);
    TAtomic result = ReplaceAtomically(target, bytes, exists ? &st : nullptr, true);
    if (result == TAtomic::NoUnnamedFile) result = ReplaceAtomically(target, bytes, exists ? &st : nullptr, false);
    if (result != TAtomic::Done) RewriteInPlace(target, bytes);
}

void RemoveReplaceLeftovers(const std::string& path)
{
    const std::string target = FollowLinks(path);
    FinishRewriteInPlace(target);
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
