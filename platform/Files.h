// File services of the platform: tests, deletion, the unshared-open probe,
// block reading and writing with the I/O failure codes, and atomic replacement.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Deletes a file; answers False when it could not (a missing file included).
bool DeleteFile(const std::string& path);

// Answers True when the file exists and no other process holds it open,
// the way an exclusive (unshared) open succeeds on Windows.
// A write lease tells it where the system grants one (the caller owns the file,
// on a file system with leases); elsewhere OpenElsewhere does.
bool CanOpenUnshared(const std::string& path);

// Answers True when a process that the caller may look into (its own user's,
// all of them for root) has the file open, found by the file's device and inode
// among the open descriptors under /proc; the caller's own descriptor
// ownDescriptor does not count. True, to be safe, where /proc shows nothing.
bool OpenElsewhere(const std::string& path, int ownDescriptor = -1);

// A file open for reading in blocks. Closed when the object ends, on every path.
class TReadFile {
public:
    enum TKind { AnyFile, RegularOnly };
    // RegularOnly refuses anything but a regular file (a named pipe, a device,
    // a socket) with "File access denied" and the path, without waiting for a writer.
    explicit TReadFile(const std::string& path, TKind kind = AnyFile); // raises EInOutError
    ~TReadFile();
    TReadFile(const TReadFile&) = delete;
    TReadFile& operator=(const TReadFile&) = delete;

    // Reads up to size bytes; answers how many were read, 0 at the end of the file.
    std::size_t ReadSome(void* buffer, std::size_t size);
    // Reads exactly size bytes; a file that ends first raises "Read beyond end of file".
    void ReadExact(void* buffer, std::size_t size);
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

// Replaces the file at path with bytes, so that a failed save keeps the previous
// file whole. A symbolic link stays and the file it names is replaced. The bytes
// go into an unnamed temporary file in that file's directory, which gets the
// existing file's owner and mode, is flushed, linked in and renamed over the
// file; the directory is flushed after. Where no temporary file can be made in
// the directory (one the user may not write, a shared installation) or the
// owner cannot be kept, and for a file with other hard links, the file is
// rewritten in place through a journal at its own end: a failure puts the
// previous bytes back, and a crash leaves a file that loads as the previous or
// the new one, which the next start (RemoveReplaceLeftovers) completes to the new
// one when the journal is whole. Only a regular file (or none) is replaced.
// Raises EInOutError with the code of the first failure.
void ReplaceFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Tidies up after saves cut short by a crash: finishes a rewrite in place whose
// journal is whole, and removes the temporary files left beside the file at path
// (its name, ".saving." and six letters or digits).
void RemoveReplaceLeftovers(const std::string& path);

// Directory of the running executable, without a final "/" (the root keeps it).
std::string ProcessExecutableDirectory();

} // namespace Platform
