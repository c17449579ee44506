// Waits that wake when another program creates a file or lets go of it: with a
// safety poll far longer than the test, a wait that returns early was woken.
#include "platform/FileWaits.h"
#include "platform/Files.h"
#include "support/Doubles.h"
#include "support/TempDir.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Platform;
using namespace PelloryTest;

namespace {

constexpr double LongPoll = 60.0;

double Seconds(const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class FileWaitsTest : public ::testing::Test {
protected:
    std::string File() const { return dir.File("Quickdat.QIF"); }
    TTempDir dir;
    TInotifyFileWaits waits {LongPoll};
};

TEST_F(FileWaitsTest, TheFileCreatedOrMovedIntoTheFolderWakesTheWait)
{
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved in" : "created");
        std::remove(File().c_str());
        const auto wait = waits.Watch(File());
        ASSERT_TRUE(wait);
        // Another file of the folder is no reason to wake.
        EXPECT_GE(Seconds([&] {
                      WriteAll(dir.File("other.txt"), "x");
                      wait->Wait(0.3);
                  }),
                  0.25);
        if (moved) {
            WriteAll(dir.File("written.tmp"), "!Type:Bank\r\n");
            ASSERT_EQ(std::rename(dir.File("written.tmp").c_str(), File().c_str()), 0);
        } else {
            WriteAll(File(), "!Type:Bank\r\n");
        }
        EXPECT_LT(Seconds([&] { wait->Wait(LongPoll); }), LongPoll / 2);
    }
}

TEST_F(FileWaitsTest, TheReleaseByTheHolderWakesTheWaitButTheWaitersOwnLookDoesNot)
{
    const auto wait = waits.Watch(File());
    ASSERT_TRUE(wait);
    const int holder = ::open(File().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::write(holder, "x", 1), 1);
    // The creation and the holder's open come and go with the first wait.
    wait->Wait(0.05);
    // The waiter's own look at the file opens and closes it: no reason to wake.
    EXPECT_FALSE(CanOpenUnshared(File()));
    EXPECT_GE(Seconds([&] { wait->Wait(0.3); }), 0.25);
    EXPECT_FALSE(CanOpenUnshared(File()));
    ::close(holder);
    EXPECT_LT(Seconds([&] { wait->Wait(LongPoll); }), LongPoll / 2);
    EXPECT_TRUE(CanOpenUnshared(File()));
}

TEST_F(FileWaitsTest, AFolderThatCannotBeWatchedFallsBackToShortPausesOnTheClock)
{
    TTestServices services;
    EXPECT_FALSE(waits.Watch(dir.File("no such folder/Quickdat.QIF")));
    Services().FileWaits = &waits;
    WatchFile(dir.File("no such folder/Quickdat.QIF"), 0.005)->Wait(1.0);
    EXPECT_DOUBLE_EQ(services.Clock.Slept, 0.005);
    WatchFile(dir.File("no such folder/Quickdat.QIF"), 0.005)->Wait(0.002);
    EXPECT_DOUBLE_EQ(services.Clock.Slept, 0.007);
}

} // namespace
