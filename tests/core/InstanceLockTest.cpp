// The lock of a program directory, held by other processes (which end or die)
// and taken on a directory where nothing can be written.
#include "core/InstanceLock.h"

#include "support/OtherUser.h"
#include "support/TempDir.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Pellory;
using PelloryTest::TTempDir;

namespace {

// Another process that takes the lock and holds it until it is killed;
// answers its pid once it has answered what it got.
pid_t HolderProcess(const std::string& dir, TInstanceLock::TResult& got)
{
    // The pipe carries one byte, the child's result, back to the parent. The parent's read waits
    // for it, so the child has already tried the lock when this function returns.
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        TInstanceLock lock;
        const char result = static_cast<char>(lock.Take(dir));
        (void)!::write(fds[1], &result, 1);
        // The child stays here with whatever it got and does not return into the test runner it
        // was copied from, so the destructor of lock does not run.
        for (;;) ::pause();
    }
    ::close(fds[1]);
    // Stays -1 if the child ends before it writes: the parent has closed its own write end, so the
    // read then meets end of file instead of waiting.
    char result = -1;
    (void)!::read(fds[0], &result, 1);
    ::close(fds[0]);
    got = static_cast<TInstanceLock::TResult>(result);
    return pid;
}

// SIGKILL cannot be caught, so the process releases nothing by itself. Waiting for it ensures that
// it is gone before the caller tries the lock again.
void Kill(pid_t pid)
{
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

TEST(InstanceLockTest, ADirectoryHeldByARunningProcessIsRefusedUntilItDies)
{
    TTempDir dir;
    std::ofstream(dir.File("Pellory.dat"), std::ios::binary) << "settings bytes";
    TInstanceLock::TResult holder {};
    const pid_t pid = HolderProcess(dir.Path(), holder);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(holder, TInstanceLock::Taken);

    TInstanceLock second;
    EXPECT_EQ(second.Take(dir.Path()), TInstanceLock::Held);
    // The lock file is empty; the settings file is not touched.
    EXPECT_EQ(std::filesystem::file_size(dir.File(LockFileName)), 0u);
    std::ifstream in(dir.File("Pellory.dat"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "settings bytes");

    Kill(pid);
    // The object refused above is used again, so a Held answer must leave it able to take the lock
    // later.
    EXPECT_EQ(second.Take(dir.Path()), TInstanceLock::Taken) << "a dead process's lock is gone";
    TInstanceLock::TResult third {};
    const pid_t other = HolderProcess(dir.Path(), third);
    EXPECT_EQ(third, TInstanceLock::Held);
    Kill(other);
    second.Release();
    const pid_t after = HolderProcess(dir.Path(), third);
    EXPECT_EQ(third, TInstanceLock::Taken) << "released at the end";
    Kill(after);
}

TEST(InstanceLockTest, ASecondUserWhoCannotWriteTheLockFileIsRefusedToo)
{
    TTempDir dir;
    ::chmod(dir.Path().c_str(), 0755);
    TInstanceLock first;
    ASSERT_EQ(first.Take(dir.Path()), TInstanceLock::Taken);
    ::chmod(dir.File(LockFileName).c_str(), 0644);
    // Others may enter the directory and read the lock file but not write it, so Held has to be
    // found without write access.
    const std::string failure = PelloryTest::RunAsAnotherUser([&] {
        TInstanceLock second;
        if (second.Take(dir.Path()) != TInstanceLock::Held) throw std::runtime_error("the other user was not refused");
    });
    EXPECT_EQ(failure, "");
}

TEST(InstanceLockTest, AReadOnlyDirectoryIsLockedAllTheSame)
{
    TTempDir dir;
    const std::string ro = dir.File("ro");
    std::filesystem::create_directory(ro);
    if (::mount("tmpfs", ro.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "no tmpfs can be mounted here";
    // Declared after dir and before second, so that the lock object goes first, then the mount,
    // then the directory beneath it.
    struct TUnmount {
        std::string Path;
        ~TUnmount() { ::umount(Path.c_str()); }
    } unmount {ro};
    std::ofstream(ro + "/Pellory.dat") << "settings bytes";
    ASSERT_EQ(::mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k"), 0);

    TInstanceLock::TResult holder {};
    const pid_t pid = HolderProcess(ro, holder);
    EXPECT_EQ(holder, TInstanceLock::Taken);
    // No lock file was created, yet the next Take is refused, so the lock does not depend on that
    // file here.
    EXPECT_FALSE(std::filesystem::exists(ro + "/" + LockFileName));
    TInstanceLock second;
    EXPECT_EQ(second.Take(ro), TInstanceLock::Held);
    Kill(pid);
    EXPECT_EQ(second.Take(ro), TInstanceLock::Taken);
}

} // namespace
