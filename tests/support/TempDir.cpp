/*
 * Gives tests a folder of their own under /tmp, a tiny file system to fill up, and whole-file
 * reading and writing. A TSmallDisk mounted inside a TTempDir should end first, since a mounted
 * folder cannot be removed.
 */
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/mount.h>

namespace PelloryTest {

TTempDir::TTempDir(const std::string& name)
{
    // Short parent path so that folder names stay within the 8-character rule.
    std::string pattern = "/tmp/pt" + std::string("XXXXXX");
    // mkdtemp writes the chosen name over the X's in this buffer, so root_ is taken from it
    // afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    path_ = root_;
    if (!name.empty()) {
        path_ = root_ + "/" + name;
        std::filesystem::create_directories(path_);
    }
}

TSmallDisk::TSmallDisk(const std::string& folder) : folder_(folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    // A failed mount does not throw; it shows only in Mounted().
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=8k") == 0;
}

void TSmallDisk::Unmount()
{
    if (mounted_) ::umount(folder_.c_str());
    // Makes a second call, such as the destructor's, do nothing.
    mounted_ = false;
}

TTempDir::~TTempDir()
{
    std::error_code ec;
    // Restores the owner's rights on the root folder in case a test took them away, since removal
    // needs them. The error codes keep the destructor from throwing.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root_, ec);
}

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace PelloryTest
