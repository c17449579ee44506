// The printer's PDF jobs under real faults: jobs cut short by a file size limit
// at offsets spread over the whole file, and jobs on a small file system that
// fills up, run by the program's own Qt printer in pellory_pdfjob. After every
// job the Checks folder holds whole PDF files under final names and nothing else.
#include "PdfFaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include "support/PdfText.h"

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

namespace {

// Two processes print 60 checks each into one folder, three rounds: every job
// goes through, every file is its own job's check, no file is named twice.
void TwoProcessesIntoOneFolder(const std::string& chosenFile)
{
    TTempDir dir;
    std::set<std::string> files;
    for (int round = 1; round <= 3; ++round) {
        std::string command;
        for (const char* who : {"A", "B"}) {
            command += std::string(chosenFile.empty() ? "" : "PELLORY_PDFJOB_FILE='" + chosenFile + "' ") +
                       "PELLORY_PDFJOB_PAYEE='" + who + std::to_string(round) + "' '" + kPdfJob + "' '" + dir.Path() + "' --jobs 60 > '" + dir.Path() + "/" + who + ".out' 2>/dev/null & ";
        }
        PelloryTest::RunCommand(command + "wait");
        for (const char* who : {"A", "B"}) {
            std::ifstream out(dir.Path() + "/" + who + ".out");
            int ok = 0, n = 0;
            for (std::string line; std::getline(out, line);) {
                ++n;
                const std::string okMark = "job none ok ";
                ASSERT_EQ(line.rfind(okMark, 0), 0u) << who << round << ": " << line;
                const std::string file = line.substr(okMark.size());
                EXPECT_TRUE(files.insert(file).second) << "two jobs said they wrote " << file;
                const std::string payee = std::string(who) + std::to_string(round) + " " + std::to_string(n);
                const std::string text = PelloryTest::RunCommand("pdftotext -layout '" + file + "' - 2>&1");
                EXPECT_NE(text.find(payee + " "), std::string::npos) << file << " does not hold " << payee << ":\n" << text;
                ++ok;
            }
            EXPECT_EQ(ok, 60) << who << round;
        }
    }
    // Nothing but the 360 checks, all whole, in the folder.
    const std::string folder = chosenFile.empty() ? dir.Path() + "/Checks" : std::filesystem::path(chosenFile).parent_path().string();
    int pdfs = 0, others = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        (entry.path().extension() == ".pdf" ? pdfs : others)++;
    EXPECT_EQ(pdfs, 360);
    EXPECT_EQ(others, 0);
    EXPECT_EQ(files.size(), 360u);
}

} // namespace

TEST(PdfJobsOfTwoProcesses, IntoOneChecksFolderNeverShareAFile) { TwoProcessesIntoOneFolder({}); }

TEST(PdfJobsOfTwoProcesses, IntoOneFileChosenInThePrinterSetupNeverShareAFile)
{
    TTempDir shared;
    TwoProcessesIntoOneFolder(shared.Path() + "/Shared checks.pdf");
}
