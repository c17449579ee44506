// Print runs against real processes: another process that holds the extract
// open, and a run killed outright after its second check.
#include "checkdata/PrintByCriteria.h"

#include "core/Dates.h"
#include "core/Settings.h"
#include "platform/Files.h"
#include "platform/Services.h"
#include "platform/SystemClock.h"
#include "support/Doubles.h"
#include "support/RecordingPrinter.h"
#include "support/RunFixtures.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace Pellory;
using namespace PelloryTest;

namespace {

TExtractCheck Check(const std::string& number)
{
    return {number, "1/1/97", "Payee " + number, "25.00", ""};
}

std::string TodayText()
{
    int year, month, day;
    DecodeDate(Platform::Date(), year, month, day);
    return std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year % 100);
}

TEST(PrintRunProcessTest, TheRunWaitsForAnotherProcessToLetGoOfTheExtractThenPrints)
{
    TTestServices services;
    Platform::TSystemClock clock;
    Platform::Services().Clock = &clock;
    TRecordingPrinter printer;
    TInstalledPrinter installed(printer);
    TMainWindowDouble main;
    TInstalledWindows windows(&main, nullptr);
    const std::string savedPattern = DatePattern;
    DatePattern = "m/d/yy";
    SetDateSeparator('/');

    TTempDir dir;
    TSettings settings;
    SetDefaultSettings(settings);
    settings.ProgramDir = dir.Path();
    settings.SetPrintCriteria(CriterionToday);
    TExtractCheck check = Check("102");
    check.Date = TodayText();
    WriteAll(ExtractPath(settings), ExtractText({check}));

    // Quicken's stand-in: holds the extract open for a second and a half.
    TChildProcess holder({"/bin/sh", "-c", "exec 3<\"$1\"; echo held; sleep 1.5", "sh", ExtractPath(settings)});
    ASSERT_GT(holder.Pid, 0);
    ASSERT_EQ(holder.ReadLine(), "held");
    const double start = clock.SteadySeconds();
    bool holderGoneWhenAsked = false;
    double askedAfter = 0;
    services.Boxes.WhileShown = [&](const Platform::TMessageBox&) {
        askedAfter = clock.SteadySeconds() - start;
        holderGoneWhenAsked = holder.HasExited();
    };
    services.Boxes.Answer(Platform::mrYes);
    PrintByCriteria(settings);

    ASSERT_EQ(services.Boxes.Shown.size(), 1u);
    EXPECT_EQ(services.Boxes.Shown[0].Text.substr(0, 23), "Print Check Number: 102");
    EXPECT_TRUE(holderGoneWhenAsked) << "the run started while the other process held the extract";
    EXPECT_GT(askedAfter, 1.3);
    EXPECT_LT(askedAfter, 3.0) << "the run did not start soon after the release";
    EXPECT_EQ(PrintedPayees(printer), std::vector<std::string>{"Payee 102"});
    EXPECT_FALSE(Platform::FileExists(ExtractPath(settings)));
    DatePattern = savedPattern;
}

// The run's own process is killed while the third check is being asked: the
// two checks printed before are in the settings file, and the next run over the
// same extract prints only the checks after them.
TEST(PrintRunProcessTest, ARunKilledAfterItsSecondCheckLeavesItsNumberInTheSettingsFile)
{
    TTestServices services;
    TTempDir dir;
    TSettings settings;
    SetDefaultSettings(settings);
    settings.ProgramDir = dir.Path();
    settings.LastCheckNumber = 101;
    settings.SetPrintCriteria(CriterionAfterLast);
    SaveSettings(settings);
    WriteAll(ExtractPath(settings), ExtractText({Check("102"), Check("103"), Check("104"), Check("105")}));
    const std::string helper = std::string(PELLORY_TESTS_BIN_DIR) + "/pellory_printrun_helper";

    {
        TChildProcess run({helper, dir.Path()});
        ASSERT_GT(run.Pid, 0);
        ASSERT_EQ(run.ReadLine(), "confirm Print Check Number: 102");
        run.WriteLine("yes");
        ASSERT_EQ(run.ReadLine(), "printed Payee 102");
        ASSERT_EQ(run.ReadLine(), "confirm Print Check Number: 103");
        run.WriteLine("yes");
        ASSERT_EQ(run.ReadLine(), "printed Payee 103");
        ASSERT_EQ(run.ReadLine(), "confirm Print Check Number: 104");
        ASSERT_EQ(::kill(run.Pid, SIGKILL), 0);
        const int status = run.Wait();
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
    }
    TSettings stored;
    ReadSettingsFile(SettingsFilePath(dir.Path()), stored);
    EXPECT_EQ(stored.LastCheckNumber, 103);
    EXPECT_EQ(ReadAll(dir.File("printed.log")), "Payee 102\nPayee 103\n");
    ASSERT_TRUE(Platform::FileExists(ExtractPath(settings))) << "the killed run had no time to delete it";

    // The next start over the same extract.
    {
        TChildProcess run({helper, dir.Path()});
        ASSERT_EQ(run.ReadLine(), "confirm Print Check Number: 104");
        run.WriteLine("yes");
        ASSERT_EQ(run.ReadLine(), "printed Payee 104");
        ASSERT_EQ(run.ReadLine(), "confirm Print Check Number: 105");
        run.WriteLine("yes");
        ASSERT_EQ(run.ReadLine(), "printed Payee 105");
        ASSERT_EQ(run.ReadLine(), "done");
        const int status = run.Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ReadSettingsFile(SettingsFilePath(dir.Path()), stored);
    EXPECT_EQ(stored.LastCheckNumber, 105);
    EXPECT_EQ(ReadAll(dir.File("printed.log")), "Payee 102\nPayee 103\nPayee 104\nPayee 105\n")
        << "a check was printed twice";
    EXPECT_FALSE(Platform::FileExists(ExtractPath(settings)));
}

} // namespace
