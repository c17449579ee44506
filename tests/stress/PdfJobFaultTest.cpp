// The printer's PDF jobs under real faults: jobs cut short by a file size limit
// at offsets spread over the whole file, and jobs on a small file system that
// fills up, run by the program's own Qt printer in pellory_pdfjob. After every
// job the Checks folder holds whole PDF files under final names and nothing else.
#include "PdfFaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <iostream>

using namespace PelloryStress;
using PelloryTest::TTempDir;

namespace {

const std::string kPdfJob = std::string(PELLORY_TESTS_BIN_DIR) + "/pellory_pdfjob";

std::string Problems(const TFaultCounts& c)
{
    std::string out;
    for (const auto& p : c.Problems) out += "\n  " + p;
    return out;
}

TEST(PdfJobFaults, JobCutShortAtAnyOffsetLeavesNoFileUnderAFinalName)
{
    TTempDir dir;
    const TFaultCounts c = PdfAtFileSizeLimits(kPdfJob, dir.Path(), 251);
    std::cout << "PDF jobs: " << c.Tried << " jobs, " << c.Injected << " cut short, " << c.Reported
              << " reported, folder right after " << c.Intact << ", whole files " << c.WholeNew
              << ", one byte short but whole " << c.Noted << "\n";
    EXPECT_TRUE(c.Clean()) << Problems(c);
    EXPECT_GT(c.Injected, 5);
    // Every cut job fails, but one that lost only the line end after "%%EOF".
    EXPECT_LE(c.Noted, 1);
    EXPECT_EQ(c.Reported, c.Injected - c.Noted);
    EXPECT_EQ(c.Intact, c.Tried);
    // The job without a limit, the one limited to its size, and that one.
    EXPECT_EQ(c.WholeNew, 2 + c.Noted);
}

TEST(PdfJobFaults, FullDiskLeavesOnlyWholeFiles)
{
    TTempDir dir;
    std::string why;
    const TFaultCounts c = PdfOnFullFileSystem(kPdfJob, dir.Path(), why);
    if (!why.empty()) GTEST_SKIP() << why;
    std::cout << "PDF jobs on a full tmpfs: " << c.Tried << " jobs, " << c.Injected << " failed, whole files "
              << c.WholeNew << "\n";
    EXPECT_TRUE(c.Clean()) << Problems(c);
    EXPECT_EQ(c.Tried, 6);
    EXPECT_EQ(c.WholeNew, 2); // room for two and a half
    EXPECT_EQ(c.Injected, 4);
    EXPECT_EQ(c.Reported, 4); // "the disk is full"
    EXPECT_EQ(c.Intact, 6);
}

TEST(PdfJobFaults, KilledJobsLeaveNoCutFileUnderAFinalName)
{
    TTempDir dir;
    const TFaultCounts c = PdfKilledAtRandomMoments(kPdfJob, dir.Path(), 8, 3);
    std::cout << "PDF jobs killed: " << c.Tried << " kills, final names whole after " << c.Intact
              << ", temporary files left by " << c.LeftAfterFault << "\n";
    EXPECT_TRUE(c.Clean()) << Problems(c);
    EXPECT_EQ(c.Intact, c.Tried);
}

} // namespace
