// Print runs against real processes: another process that holds the extract
// open, and a run killed outright after its second check.
#include "checkdata/PrintByCriteria.h"

#include "core/Dates.h"
#include "core/Settings.h"
#include "platform/Files.h"
#include "platform/FileWaits.h"
#include "platform/Services.h"
#include "platform/SystemClock.h"
#include "support/Doubles.h"
#include "support/RecordingPrinter.h"
#include "support/RunFixtures.h"
#include "support/TempDir.h"

#include <csignal>
#include <ctime>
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

// A child process with pipes to its stdin and from its stdout; killed by its
// process id if the test leaves it running.
class TChild {
public:
    explicit TChild(const std::vector<std::string>& argv)
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawn(&Pid, args[0], &actions, nullptr, args.data(), environ) != 0) Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        toChild = in[1];
        fromChild = out[0];
    }
    ~TChild()
    {
        if (Pid > 0 && !exited) {
            ::kill(Pid, SIGKILL);
            Wait();
        }
        if (toChild >= 0) ::close(toChild);
        if (fromChild >= 0) ::close(fromChild);
    }

    // The next line of its output; empty after timeoutSeconds or at its end.
    std::string ReadLine(double timeoutSeconds = 30)
    {
        for (;;) {
            const auto newline = pending.find('\n');
            if (newline != std::string::npos) {
                std::string line = pending.substr(0, newline);
                pending.erase(0, newline + 1);
                return line;
            }
            pollfd p{fromChild, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(timeoutSeconds * 1000)) <= 0) return {};
            char buffer[512];
            const ssize_t n = ::read(fromChild, buffer, sizeof buffer);
            if (n <= 0) return {};
            pending.append(buffer, static_cast<std::size_t>(n));
        }
    }
    void WriteLine(const std::string& line)
    {
        const std::string text = line + "\n";
        ASSERT_EQ(::write(toChild, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    int Wait()
    {
        int status = 0;
        if (::waitpid(Pid, &status, 0) == Pid) exited = true;
        return status;
    }
    bool HasExited()
    {
        int status = 0;
        if (!exited && ::waitpid(Pid, &status, WNOHANG) == Pid) exited = true;
        return exited;
    }

    pid_t Pid = -1;

private:
    int toChild = -1;
    int fromChild = -1;
    bool exited = false;
    std::string pending;
};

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
    // The program's own waits on the extract: woken by the holder's close.
    Platform::TInotifyFileWaits waits;
    Platform::Services().FileWaits = &waits;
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

    // Quicken's stand-in: a process that holds the extract open for a second and
    // a half, reads the steady clock, lets go of the extract, and then tells the
    // time it read. The run must ask after that time: a run that went ahead while
    // the extract was held would ask before it.
    const std::string extract = ExtractPath(settings);
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        // Only async-signal-safe calls between fork and _exit.
        const int fd = ::open(extract.c_str(), O_RDONLY);
        if (fd < 0 || ::write(report[1], "h", 1) != 1) _exit(1);
        timespec hold {1, 500000000};
        while (::nanosleep(&hold, &hold) != 0) {}
        timespec before {};
        ::clock_gettime(CLOCK_MONOTONIC, &before);
        ::close(fd);
        _exit(::write(report[1], &before, sizeof before) == sizeof before ? 0 : 1);
    }
    ::close(report[1]);
    ASSERT_GT(holder, 0);
    const auto readFromHolder = [&](void* into, std::size_t size) {
        std::size_t got = 0;
        while (got < size) {
            pollfd p {report[0], POLLIN, 0};
            if (::poll(&p, 1, 30000) != 1) break;
            const ssize_t n = ::read(report[0], static_cast<char*>(into) + got, size - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        return got == size;
    };
    const auto steadyNow = [] {
        timespec t {};
        ::clock_gettime(CLOCK_MONOTONIC, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    };
    char held = 0;
    const bool holding = readFromHolder(&held, 1) && held == 'h';
    const double start = steadyNow();
    double askedAt = 0;
    services.Boxes.WhileShown = [&](const Platform::TMessageBox&) { askedAt = steadyNow(); };
    services.Boxes.Answer(Platform::mrYes);
    if (holding) PrintByCriteria(settings);
    timespec before {};
    const bool told = readFromHolder(&before, sizeof before);
    ::close(report[0]);
    int status = 0;
    ::waitpid(holder, &status, 0);
    ASSERT_TRUE(holding) << "the holder could not open the extract";
    ASSERT_TRUE(told) << "the holder did not tell when it let go of the extract";
    const double releasedAt = static_cast<double>(before.tv_sec) + static_cast<double>(before.tv_nsec) / 1e9;

    ASSERT_EQ(services.Boxes.Shown.size(), 1u);
    EXPECT_EQ(services.Boxes.Shown[0].Text.substr(0, 23), "Print Check Number: 102");
    EXPECT_GT(askedAt, releasedAt) << "the run started while the other process held the extract";
    EXPECT_GT(askedAt - start, 1.3);
    EXPECT_LT(askedAt - releasedAt, 1.5) << "the run did not start soon after the release";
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
        TChild run({helper, dir.Path()});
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
        TChild run({helper, dir.Path()});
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
