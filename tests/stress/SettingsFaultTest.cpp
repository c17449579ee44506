// The settings file under real faults: every size limit, a full file system,
// saves by a user without the permissions, saves killed at each system call and
// at random moments (with the next start after each), and loads of every
// truncation. pellory_faults runs the same with the long counts.
#include "SaveFaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

using namespace PelloryStress;
using PelloryTest::TTempDir;

namespace {

const std::string kFaultTool = std::string(PELLORY_TESTS_BIN_DIR) + "/pellory_faults";
constexpr unsigned kNobody = 65534;

std::string Problems(const TFaultCounts& c)
{
    std::string out;
    for (const auto& p : c.Problems) out += "\n  " + p;
    return out;
}

TEST(SettingsSaveFaults, EveryFileSizeLimitLeavesThePreviousFileOrTheNewOne)
{
    TTempDir dir;
    const TFaultCounts c = SaveAtEveryFileSizeLimit(dir.Path());
    std::cout << Summary("size limits", c) << "\n";
    const std::size_t size = Pellory::SerializeSettings(NewSettings(dir.Path())).size();
    EXPECT_TRUE(c.Clean()) << Problems(c);
    EXPECT_EQ(c.Tried, static_cast<int>(size) + 1);
    EXPECT_EQ(c.Injected, static_cast<int>(size));
    EXPECT_EQ(c.Reported, c.Injected); // each one "Disk full"
    EXPECT_EQ(c.Intact, c.Tried);
    EXPECT_EQ(c.WholeNew, 1);
    EXPECT_EQ(c.LeftAfterFault, 0);
}

TEST(SettingsSaveFaults, RewriteInPlaceAtEveryFileSizeLimitLeavesThePreviousFileOrTheNewOne)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the settings file to nobody and save as nobody";
    // A directory that nobody may not write, a file that it may: the save
    // rewrites the file in place, and takes the room for it and its journal first.
    TTempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    PutSettingsFile(dir.Path(), Pellory::SerializeSettings(PreviousSettings(dir.Path())));
    ASSERT_EQ(chown(Pellory::SettingsFilePath(dir.Path()).c_str(), kNobody, kNobody), 0);
    const TFaultCounts c = SaveAtEveryFileSizeLimit(dir.Path(), kNobody, true, InPlaceRoom(dir.Path()));
    std::cout << Summary("size limits, rewritten in place", c) << "\n";
    EXPECT_TRUE(c.Clean()) << Problems(c);
    EXPECT_EQ(c.Tried, static_cast<int>(InPlaceRoom(dir.Path())) + 1);
    EXPECT_EQ(c.Reported, c.Injected);
    EXPECT_EQ(c.Intact, c.Tried);
    EXPECT_EQ(c.WholeNew, 1);
    EXPECT_EQ(c.LeftAfterFault, 0);
}

TEST(SettingsSaveFaults, FullFileSystemLeavesThePreviousFile)
{
    TTempDir dir("mnt");
    std::string why;
    const TFaultCounts c = SaveOnFullFileSystem(dir.Path(), why);
    if (!why.empty()) GTEST_SKIP() << why;
    std::cout << Summary("full tmpfs", c) << "\n";
    EXPECT_TRUE(c.Clean()) << Problems(c);
    EXPECT_EQ(c.Tried, 3);
    EXPECT_EQ(c.Injected, 2);
    EXPECT_EQ(c.Reported, 2);
    EXPECT_EQ(c.Intact, 3);
    EXPECT_EQ(c.WholeNew, 1);
}

TEST(SettingsSaveFaults, PermissionDeniedLeavesThePreviousFile)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to set owners and become nobody";
    TTempDir dir;
    const TFaultCounts c = SaveWithoutPermission(dir.Path());
    std::cout << Summary("permissions", c) << "\n";
    EXPECT_TRUE(c.Clean()) << Problems(c);
    EXPECT_EQ(c.Tried, 7);
    EXPECT_EQ(c.Injected, 5);
    EXPECT_EQ(c.Reported, 5); // each one "File access denied"
    EXPECT_EQ(c.Intact, 7);
    EXPECT_EQ(c.WholeNew, 2);
}

TEST(SettingsSaveFaults, KilledAtEverySystemCallLeavesAWholeFileAndNoTemporaryFile)
{
    TTempDir dir;
    const TFaultCounts c = CrashAtEverySystemCall(dir.Path(), kFaultTool);
    std::cout << Summary("killed at each system call", c) << "\n";
    EXPECT_TRUE(c.Clean()) << Problems(c);
    EXPECT_GT(c.Tried, 10);
    EXPECT_EQ(c.Intact, c.Tried);
    EXPECT_EQ(c.StartsLoaded, c.Tried);
    EXPECT_EQ(c.LeftAfterStart, 0);
    // Killed before the rename, the previous file stays; at the end, the new one.
    EXPECT_GT(c.WholeNew, 0);
    EXPECT_LT(c.WholeNew, c.Tried);
}

TEST(SettingsSaveFaults, RewriteInPlaceKilledAtEverySystemCallLoadsAsThePreviousFileOrTheNewOne)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the settings file to nobody and save as nobody";
    TTempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    PutSettingsFile(dir.Path(), Pellory::SerializeSettings(PreviousSettings(dir.Path())));
    ASSERT_EQ(chown(Pellory::SettingsFilePath(dir.Path()).c_str(), kNobody, kNobody), 0);
    const TFaultCounts c = CrashAtEverySystemCall(dir.Path(), kFaultTool, kNobody);
    std::cout << Summary("rewritten in place, killed at each system call", c) << "\n";
    EXPECT_TRUE(c.Clean()) << Problems(c);
    EXPECT_GT(c.Tried, 10);
    EXPECT_EQ(c.Intact, c.Tried);
    EXPECT_EQ(c.StartsLoaded, c.Tried);
    EXPECT_GT(c.WholeNew, 0);
}

TEST(SettingsSaveFaults, KilledAtRandomMomentsLeavesAWholeFileAndNoTemporaryFile)
{
    TTempDir dir;
    const TFaultCounts c = CrashAtRandomMoments(dir.Path(), kFaultTool, 150, 12);
    std::cout << Summary("killed at random moments", c) << "\n";
    EXPECT_TRUE(c.Clean()) << Problems(c);
    EXPECT_EQ(c.Injected, 150);
    EXPECT_EQ(c.Intact, 150);
    EXPECT_EQ(c.StartsLoaded, 150);
    EXPECT_EQ(c.LeftAfterStart, 0);
}

// A directory that nobody may not write holding a file that it may: its saves
// rewrite the file in place.
void PrepareInPlace(const std::string& dir)
{
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    PutSettingsFile(dir, Pellory::SerializeSettings(PreviousSettings(dir)));
    ASSERT_EQ(chown(Pellory::SettingsFilePath(dir).c_str(), kNobody, kNobody), 0);
}

// A write that fails part-way (an I/O error at each byte the save writes):
// the failure is reported and the previous file is there byte for byte. In
// place, the failing write once left the new bytes up to it over the old ones.
TEST(SettingsSaveFaults, WriteFailingAtEveryByteLeavesThePreviousFile)
{
    for (const bool inPlace : {false, true}) {
        if (inPlace && geteuid() != 0) GTEST_SKIP() << "needs root to set owners and become nobody";
        TTempDir dir;
        if (inPlace) PrepareInPlace(dir.Path());
        if (HasFatalFailure()) return;
        const TFaultCounts c = WriteFaultAtEveryOffset(dir.Path(), kFaultTool, inPlace ? kNobody : 0);
        std::cout << Summary(inPlace ? "write faults, rewritten in place" : "write faults", c) << "\n";
        EXPECT_TRUE(c.Clean()) << Problems(c);
        EXPECT_GT(c.Tried, 200);
        EXPECT_EQ(c.Injected, c.Tried);
        EXPECT_EQ(c.Reported, c.Tried);
        EXPECT_EQ(c.Intact, c.Tried);
        EXPECT_EQ(c.StartsLoaded, c.Tried);
    }
}

TEST(SettingsSaveFaults, RewriteInPlaceKilledAtRandomMomentsLeavesThePreviousFileOrTheNewOne)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to set owners and become nobody";
    TTempDir dir;
    PrepareInPlace(dir.Path());
    if (HasFatalFailure()) return;
    const TFaultCounts c = CrashAtRandomMoments(dir.Path(), kFaultTool, 150, 12, kNobody);
    std::cout << Summary("rewritten in place, killed at random moments", c) << "\n";
    EXPECT_TRUE(c.Clean()) << Problems(c);
    EXPECT_EQ(c.Injected, 150);
    EXPECT_EQ(c.Intact, 150);
    EXPECT_EQ(c.StartsLoaded, 150);
}

class SettingsTruncation : public ::testing::TestWithParam<bool> {};

TEST_P(SettingsTruncation, EveryCutRaisesReadBeyondEndOfFileAtItsField)
{
    TTempDir dir;
    const Pellory::TSettings file = TruncationFileRecord(GetParam());
    const TFaultCounts c = LoadEveryTruncation(dir.Path(), file, TruncationPreviousRecord());
    std::cout << Summary(GetParam() ? "truncations, texts of 254" : "truncations", c) << "\n";
    EXPECT_TRUE(c.Clean()) << Problems(c);
    EXPECT_EQ(c.Tried, static_cast<int>(Pellory::SerializeSettings(file).size()));
    EXPECT_EQ(c.Reported, c.Tried);
    EXPECT_EQ(c.Intact, c.Tried);
}

INSTANTIATE_TEST_SUITE_P(Texts, SettingsTruncation, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("LongTexts") : std::string("ShortTexts"); });

} // namespace
