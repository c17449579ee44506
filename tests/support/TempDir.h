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

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);

} // namespace PelloryTest
