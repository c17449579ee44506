// Replacing a file: what stays of the file (owner, mode, links), the rewrite in
// place where the directory may not be written, and the leftovers of a crash.
#include "platform/Errors.h"
#include "platform/Files.h"
#include "support/OtherUser.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Platform;
using namespace PelloryTest;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

struct stat Stat(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

std::set<std::string> Entries(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

} // namespace

TEST(ReplaceFile, KeepsTheModeOfTheFile)
{
    TTempDir dir;
    const std::string path = dir.File("Pellory.dat");
    for (const mode_t mode : {0600, 0640, 0604, 0664, 0400 | 0200}) {
        WriteAll(path, "old");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        ReplaceFile(path, Bytes("new content"));
        EXPECT_EQ(ReadAll(path), "new content");
        EXPECT_EQ(Stat(path).st_mode & 07777, mode) << std::oct << mode;
    }
    EXPECT_EQ(Entries(dir.Path()), std::set<std::string> {"Pellory.dat"});
}

TEST(ReplaceFile, ANewFileGetsTheUsualModeOfNewFiles)
{
    TTempDir dir;
    const mode_t mask = umask(022);
    ReplaceFile(dir.File("Pellory.dat"), Bytes("x"));
    umask(027);
    ReplaceFile(dir.File("Other.dat"), Bytes("x"));
    umask(mask);
    EXPECT_EQ(Stat(dir.File("Pellory.dat")).st_mode & 07777, 0644u);
    EXPECT_EQ(Stat(dir.File("Other.dat")).st_mode & 07777, 0640u);
}

TEST(ReplaceFile, KeepsTheOwnerOfTheFile)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    TTempDir dir;
    const std::string path = dir.File("Pellory.dat");
    WriteAll(path, "old");
    ASSERT_EQ(chown(path.c_str(), 1234, 4321), 0);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ReplaceFile(path, Bytes("new"));
    const struct stat st = Stat(path);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 4321u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadAll(path), "new");
}

TEST(ReplaceFile, WritesThroughASymbolicLinkToItsTarget)
{
    TTempDir dir;
    fs::create_directories(dir.File("shared"));
    const std::string target = dir.File("shared/settings.bin");
    const std::string link = dir.File("Pellory.dat");
    WriteAll(target, "old");
    ASSERT_EQ(chmod(target.c_str(), 0660), 0);
    ASSERT_EQ(symlink("shared/settings.bin", link.c_str()), 0);
    ReplaceFile(link, Bytes("new"));
    EXPECT_TRUE(S_ISLNK(Stat(link).st_mode)) << "the link stays a link";
    EXPECT_EQ(ReadAll(target), "new");
    EXPECT_EQ(Stat(target).st_mode & 07777, 0660u);
    EXPECT_EQ(Entries(dir.File("shared")), std::set<std::string> {"settings.bin"});

    // A link to a file that does not exist yet creates that file.
    const std::string dangling = dir.File("Dangling.dat");
    ASSERT_EQ(symlink(dir.File("shared/later.bin").c_str(), dangling.c_str()), 0);
    ReplaceFile(dangling, Bytes("first"));
    EXPECT_TRUE(S_ISLNK(Stat(dangling).st_mode));
    EXPECT_EQ(ReadAll(dir.File("shared/later.bin")), "first");
}

TEST(ReplaceFile, AFileWithAnotherNameStaysOneFile)
{
    TTempDir dir;
    const std::string path = dir.File("Pellory.dat");
    WriteAll(path, "old");
    ASSERT_EQ(link(path.c_str(), dir.File("Backup.dat").c_str()), 0);
    ReplaceFile(path, Bytes("new"));
    EXPECT_EQ(ReadAll(dir.File("Backup.dat")), "new");
    EXPECT_EQ(Stat(path).st_ino, Stat(dir.File("Backup.dat")).st_ino);
}

// A shared installation: the directory may not be written by the user, the file
// may. The save rewrites the file in place; owner and mode stay.
TEST(ReplaceFile, RewritesInPlaceWhereTheDirectoryMayNotBeWritten)
{
    TTempDir dir;
    const std::string path = dir.File("Pellory.dat");
    WriteAll(path, "previous settings");
    if (geteuid() == 0) {
        ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0); // root's, not to be written by others
        ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    } else {
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
    }
    const struct stat before = Stat(path);
    EXPECT_EQ(RunAsAnotherUser([&] { ReplaceFile(path, Bytes("saved by the user")); }), "");
    EXPECT_EQ(ReadAll(path), "saved by the user");
    const struct stat after = Stat(path);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Entries(dir.Path()), std::set<std::string> {"Pellory.dat"});

    // Where the file may not be written either, the save is refused and the file stays.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    }
    EXPECT_EQ(RunAsAnotherUser([&] { ReplaceFile(path, Bytes("lost")); }), "File access denied");
    EXPECT_EQ(ReadAll(path), "saved by the user");
    chmod(dir.Path().c_str(), 0700);
}

// Saves that a crash cut short leave temporary files of a fixed form; only those
// are removed, never another file that merely begins with the file's name.
TEST(ReplaceFile, LeftoversOfACrashAreRemovedAndNothingElse)
{
    TTempDir dir;
    const std::string path = dir.File("Pellory.dat");
    WriteAll(path, "settings");
    for (const char* name : {"Pellory.dat.saving.Ab12Cd", "Pellory.dat.saving.zzzzzz", "Pellory.dat.backup",
                             "Pellory.dat.saving.Ab12C", "Pellory.dat.saving.Ab12Cde", "Pellory.dat.saving.Ab-2Cd",
                             "Other.dat.saving.Ab12Cd"})
        WriteAll(dir.File(name), "x");
    fs::create_directories(dir.File("Pellory.dat.saving.DIR123"));
    RemoveReplaceLeftovers(path);
    EXPECT_EQ(Entries(dir.Path()),
              (std::set<std::string> {"Pellory.dat", "Pellory.dat.backup", "Pellory.dat.saving.Ab12C",
                                      "Pellory.dat.saving.Ab12Cde", "Pellory.dat.saving.Ab-2Cd",
                                      "Other.dat.saving.Ab12Cd", "Pellory.dat.saving.DIR123"}));
    EXPECT_EQ(ReadAll(path), "settings");
}

// A process killed at any moment of a save leaves the old or the new file whole.
TEST(ReplaceFile, KilledDuringSavesLeavesAWholeFile)
{
    TTempDir dir;
    const std::string path = dir.File("Pellory.dat");
    const std::string a(300, 'a'), b(700, 'b');
    WriteAll(path, a);
    int leftovers = 0;
    for (int kill = 0; kill < 150; ++kill) {
        const pid_t child = fork();
        if (child == 0) {
            for (int i = 0;; ++i) ReplaceFile(path, Bytes(i % 2 ? a : b));
        }
        usleep(static_cast<useconds_t>(200 + (kill * 7919) % 3000));
        ::kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        const std::string now = ReadAll(path);
        ASSERT_TRUE(now == a || now == b) << "a file of " << now.size() << " bytes after kill " << kill;
        leftovers += static_cast<int>(Entries(dir.Path()).size()) - 1;
        RemoveReplaceLeftovers(path);
    }
    // Only a kill between linking the finished file in and renaming it can leave
    // one, a narrow window even on a loaded machine; the next start removes it.
    EXPECT_LE(leftovers, 15);
    EXPECT_EQ(Entries(dir.Path()), std::set<std::string> {"Pellory.dat"});
}
