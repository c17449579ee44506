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
bool CanOpenUnshared(const std::string& path);

// A file open for reading in blocks. Closed when the object ends, on every path.
class TReadFile {
public:
    explicit TReadFile(const std::string& path); // raises EInOutError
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
// rewritten in place: room for the new bytes taken first (so that a full disk
// leaves it as it was), written over it, cut to length, flushed, closed.
// Raises EInOutError with the code of the first failure.
void ReplaceFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The last count bytes of a file (all of it when it is shorter). Raises EInOutError.
std::string LastBytes(const std::string& path, std::size_t count);

// Appends bytes at the end of the file at path and flushes them to the disk
// before it returns; a file that does not exist is created (mode 0644) and its
// directory flushed too, so that the new name survives a power cut. Raises
// EInOutError with the code of the first failure.
void AppendDurably(const std::string& path, const std::string& bytes);

// Removes the temporary files that saves cut short by a crash left beside the
// file at path (its name, ".saving." and six letters or digits).
void RemoveReplaceLeftovers(const std::string& path);

// Directory of the running executable, without a final "/" (the root keeps it).
std::string ProcessExecutableDirectory();

} // namespace Platform
