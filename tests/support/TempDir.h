// A temporary folder for one test, removed with everything in it at the end.
#pragma once
#include <string>

namespace PelloryTest {

class TTempDir {
public:
    // name, when given, is the last component of the folder's path (for path-length tests).
    explicit TTempDir(const std::string& name = "");
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string root_;
    std::string path_;
};

// A file system of 8 KiB (a tmpfs, as root) on a folder, made when
// missing, until Unmount or the end; Mounted says whether it could be mounted.
class TSmallDisk {
public:
    explicit TSmallDisk(const std::string& folder);
    ~TSmallDisk() { Unmount(); }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;
    bool Mounted() const { return mounted_; }
    void Unmount();

private:
    std::string folder_;
    bool mounted_ = false;
};

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);

} // namespace PelloryTest
