// Print runs on queues of a real CUPS scheduler that the test starts, whose
// printers print (through cups-pdf), fail, stop, cancel or take their time: a
// check counts as printed only when CUPS reports its job completed.
#include "checkdata/PrintByCriteria.h"
#include "core/Settings.h"
#include "core/WindowPorts.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/qt/QtPrinter.h"
#include "printing/CheckTypes.h"
#include "printing/JobWait.h"
#include "support/Cups.h"
#include "support/Doubles.h"
#include "support/RunFixtures.h"
#include "support/TempDir.h"

#include <QString>
#include <cups/cups.h>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace Pellory;
using namespace PelloryTest;
using Platform::TJobPlace;
using Platform::TJobState;

namespace {

// Sleeps for real, with the steady clock running Speed times as fast: the
// queue's jobs take their real time while the five-minute limit comes early.
class TRealSleepClock : public TFakeClock {
public:
    // Fake seconds per real second. At 200 the five-minute limit, 300 s on the steady clock, is
    // reached after 300 / 200 = 1.5 s of real sleep; at 1 both advance alike.
    double Speed = 1;
    void Sleep(double seconds) override
    {
        // The real sleep gives the scheduler and its backends, which are separate processes, time
        // to work. The fake clock then moves on by the scaled amount, and that is the time the
        // waiting code measures.
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        TFakeClock::Sleep(seconds * Speed);
    }
};

// Keeps the window's texts and counts its closes. Assigning window = {} in a test clears the
// recorder in place, so the pointer in WindowPorts() stays valid.
class TJobWindowRecorder : public IJobWindow {
public:
    void ShowJob(const std::string& text) override { Texts.push_back(text); }
    // Waiting time is counted in calls, each taken as one JobPollPause, so no clock is read. With
    // CancelAfter 0 the first condition fails before ++polls, and Cancel stays unpressed.
    bool CancelPressed() override { return CancelAfter > 0 && ++polls * JobPollPause >= CancelAfter; }
    void CloseJob() override { ++Closes; }
    std::vector<std::string> Texts;
    int Closes = 0;
    double CancelAfter = 0; // seconds of waiting, 0: never
private:
    int polls = 0;
};

class CupsJobTest : public ::testing::Test {
protected:
    // main and list are declared before windows, so both exist when windows takes their addresses.
    // Keep that order.
    CupsJobTest() : windows(&main, &list) {}
    void SetUp() override
    {
        // A skip leaves SetUp at once, but GoogleTest still calls TearDown, which therefore has to
        // cope with saved being null.
        if (!cups.Running()) GTEST_SKIP() << cups.Error();
        // The process must point at the private scheduler before a queue is chosen, or the jobs
        // would be sent to the machine's own CUPS.
        cups.UseFromThisProcess();
        Services().Clock = &clock;
        saved = Services().Printer;
        Services().Printer = &Platform::QtPrinter();
        WindowPorts().Job = &window;
        SetDefaultSettings(settings);
        settings.ProgramDir = dir.Path();
        FillBuiltInCheckTypes(settings);
        settings.CheckTypeIndex = WalletType;
        settings.SkipConfirmations = true;
        // Together with the criterion below, a run that starts from 100 takes checks 101 and 102.
        settings.LastCheckNumber = 100;
        settings.SetPrintCriteria(CriterionAfterLast);
    }
    void TearDown() override
    {
        WindowPorts().Job = nullptr;
        // saved is null when SetUp skipped or when no printer was installed before. In that case
        // the pointer is written back only if it is the Qt printer, so a skipped test leaves
        // another printer alone.
        if (saved || Services().Printer == &Platform::QtPrinter()) Services().Printer = saved;
        Platform::QtPrinter().Choose(QString());
    }

    // Checks 101 and 102 printed on the queue, confirmations off; answers the error report's text, if any.
    std::string Run(const std::string& queue)
    {
        Platform::QtPrinter().Choose(QString::fromStdString(queue));
        WriteAll(dir.File("Quickdat.QIF"), ExtractText({{"101", "4/13/97", "Payee 101", "10.00", ""},
                                                        {"102", "4/13/97", "Payee 102", "20.00", ""}}));
        // The tests queue no answer for the error report, so the boxes double has to accept a box
        // that was not announced.
        services.Boxes.AnswerUnexpected = true;
        PrintByCriteria(settings);
        EXPECT_FALSE(Platform::FileExists(dir.File("Quickdat.QIF"))) << "the extract is deleted";
        // If several error reports came up, the last one is answered; other boxes are passed over.
        // The list is cleared afterwards so that the next Run starts with none.
        std::string report;
        for (const auto& box : services.Boxes.Shown)
            if (box.IsErrorReport) report = box.Text;
        services.Boxes.Shown.clear();
        return report;
    }
    // Reads the settings file into an object of its own, so a count that was raised in memory but
    // not saved is noticed.
    int StoredLastCheckNumber() const
    {
        TSettings stored;
        ReadSettingsFile(SettingsFilePath(dir.Path()), stored);
        return stored.LastCheckNumber;
    }
    // Counts over the whole output folder, so a test with several runs has to subtract the number
    // it found before.
    int PdfsOut() const
    {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(cups.OutputFolder()))
            n += entry.path().extension() == ".pdf";
        return n;
    }
    // Lists jobs without naming a queue, so it covers all of them. which is the value for lpstat's
    // -W, such as "not-completed"; an empty answer means there is no such job.
    std::string Jobs(const char* which) { return cups.Client(std::string("lpstat -W ") + which + " -o"); }

    TTestServices services;
    TRealSleepClock clock;
    TPrivateCups cups;
    TTempDir dir;
    TSettings settings;
    TMainWindowDouble main;
    TSelectListDouble list;
    TInstalledWindows windows;
    TJobWindowRecorder window;
    Platform::IPrinter* saved = nullptr;
};

TEST_F(CupsJobTest, ACheckCountsWhenItsJobIsCompletedAndAFailedJobEndsTheRunUncounted)
{
    struct TCase {
        const char* Queue;
        const char* Outcome;
        // How long the printer works on a job. Above 0 the job window is expected to come up and
        // is checked too.
        int Seconds;
        // The queue's error policy. With "abort-job" a failed job ends at once, while the default
        // keeps it for another try, as the Retries queue further down shows.
        const char* Policy;
        const char* ReportStart; // empty: no report
        const char* Reason;      // part of the report
        int LastCheckNumber;
        // PDFs this case adds, one per completed check: 2 or 0, because a failure at check 101
        // ends the run before 102.
        int Pdfs;
    };
    const TCase cases[] = {
        {"Prints", "ok", 0, "", "", "", 102, 2},
        {"Slow", "ok", 3, "", "", "", 102, 2},
        {"Jams", "fail", 0, "abort-job", "Check 101 was not printed on the printer \"Jams\": ", "Paper jam in the test printer", 100, 0},
        {"Offline", "stop", 0, "", "Check 101 was not printed on the printer \"Offline\": ", "The test printer is offline", 100, 0},
        {"Refuses", "cancel", 0, "", "Check 101 was not printed on the printer \"Refuses\": ", "refused the job", 100, 0},
        {"SlowJams", "fail", 3, "abort-job", "Check 101 was not printed on the printer \"SlowJams\": ", "Paper jam in the test printer", 100, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Queue);
        ASSERT_TRUE(cups.AddTestQueue(c.Queue, c.Outcome, c.Seconds, c.Policy)) << cups.Error();
        // The case before may have stored 102. Both the object and the file go back to 100, or a
        // failing case would find the old count on disk.
        settings.LastCheckNumber = 100;
        SaveSettings(settings);
        window = {};
        const int before = PdfsOut();
        const std::string report = Run(c.Queue);
        std::printf("%s: report \"%s\", LastCheckNumber %d, window \"%s\"\n", c.Queue, report.c_str(),
                    settings.LastCheckNumber, window.Texts.empty() ? "" : window.Texts.front().c_str());
        // An empty ReportStart begins with its terminating zero, so the other branch demands that
        // no report came.
        if (*c.ReportStart) {
            // rfind from position 0 can match at the start alone, so the result 0 means that the
            // report begins with this text.
            EXPECT_EQ(report.rfind(c.ReportStart, 0), 0u) << report;
            EXPECT_NE(report.find(c.Reason), std::string::npos) << report;
        } else {
            EXPECT_EQ(report, "");
        }
        EXPECT_EQ(settings.LastCheckNumber, c.LastCheckNumber);
        EXPECT_EQ(StoredLastCheckNumber(), c.LastCheckNumber);
        // The fast queues are left out: their job may have ended before a window is needed, so
        // either outcome is right there.
        if (c.Seconds > 0) {
            ASSERT_FALSE(window.Texts.empty()) << "the job window is shown while the printer works";
            EXPECT_EQ(window.Texts.front().rfind(std::string("Printing Check 101\ron the printer \"") + c.Queue + "\"", 0), 0u)
                << window.Texts.front();
            // One close for each check waited for: two when 101 and 102 both print, one when 101
            // fails.
            EXPECT_EQ(window.Closes, c.LastCheckNumber == 102 ? 2 : 1);
        }
        // Nothing is left in a queue to print later.
        EXPECT_EQ(Jobs("not-completed"), "");
        // cups-pdf writes the PDF of a completed job a moment after the job ends.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Stops as soon as the expected files exist and gives up after ten seconds. With no PDF
        // expected it does not wait.
        while (PdfsOut() - before < c.Pdfs && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Compared for equality, so a page too many fails as well as one missing.
        EXPECT_EQ(PdfsOut() - before, c.Pdfs);
    }
}

TEST_F(CupsJobTest, CancelInTheJobWindowCancelsTheJobAndEndsTheRun)
{
    // The job would take 20 s, and the cancel comes after about 1 s of polls. A run that sat the
    // job out would break the 10 s bound below, which is measured in real time.
    ASSERT_TRUE(cups.AddTestQueue("Slow", "ok", 20)) << cups.Error();
    SaveSettings(settings);
    window.CancelAfter = 1.0;
    const auto start = std::chrono::steady_clock::now();
    const std::string report = Run("Slow");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the run ends at the cancel";
    // The message thrown by the wait has no full stop; the error report adds it.
    EXPECT_EQ(report, "Check 101 was cancelled on the printer \"Slow\" and not printed.");
    EXPECT_EQ(settings.LastCheckNumber, 100);
    EXPECT_EQ(StoredLastCheckNumber(), 100);
    EXPECT_EQ(Jobs("not-completed"), "");
    // The scheduler is started for this fixture alone, so the run's first job has number 1.
    const auto attributes = cups.JobAttributes("Slow", 1);
    const auto state = attributes.find("job-state");
    ASSERT_NE(state, attributes.end());
    // This is the scheduler's own word, which shows that the cancel reached the queue and that the
    // run did not merely stop waiting.
    EXPECT_EQ(state->second, "canceled") << "the job was cancelled, not printed";
    EXPECT_EQ(PdfsOut(), 0);
}

TEST_F(CupsJobTest, APrinterThatTakesLongerThanTheLimitAsksAndNoCancelsTheJob)
{
    // A failing printer under the default error policy: CUPS holds the job
    // and tries again later; the window says why the check waits.
    ASSERT_TRUE(cups.AddTestQueue("Retries", "fail", 0)) << cups.Error();
    SaveSettings(settings);
    clock.Speed = 200; // five minutes in 1.5 s
    // Yes to the first question starts another five minutes; No to the second cancels the job.
    services.Boxes.Answer(Platform::mrYes);
    services.Boxes.Answer(Platform::mrNo);
    std::vector<std::string> questions;
    // The error report passes through the same hook and is filtered out, which leaves the
    // questions.
    services.Boxes.WhileShown = [&](const Platform::TMessageBox& box) { if (!box.IsErrorReport) questions.push_back(box.Text); };
    const std::string report = Run("Retries");
    EXPECT_EQ(questions, (std::vector<std::string>(2, "The printer \"Retries\" has not finished Check 101 in 5 minutes.\rKeep waiting?")));
    EXPECT_EQ(report, "Check 101 was cancelled on the printer \"Retries\" and not printed.");
    for (const auto& text : window.Texts) std::printf("window: %s\n", text.c_str());
    ASSERT_FALSE(window.Texts.empty());
    // The reason is known once the first attempt has failed, so the latest text is searched and
    // not the first.
    EXPECT_NE(window.Texts.back().find("Paper jam in the test printer"), std::string::npos) << window.Texts.back();
    EXPECT_EQ(settings.LastCheckNumber, 100);
    EXPECT_EQ(StoredLastCheckNumber(), 100);
    EXPECT_EQ(Jobs("not-completed"), "");
    EXPECT_EQ(PdfsOut(), 0);
}

} // namespace

namespace {

// What the journal of an earlier process asks after a crash: the state of a
// job found by its queue and title alone, or by its number.
TEST_F(CupsJobTest, AJobIsFoundAgainByItsTitleAndAnUnreachableSchedulerIsUnknown)
{
    ASSERT_TRUE(cups.AddTestQueue("Prints", "ok", 0)) << cups.Error();
    ASSERT_TRUE(cups.AddTestQueue("Refuses", "cancel", 0)) << cups.Error();
    Platform::TQtPrinter& printer = Platform::QtPrinter();
    TJobPlace placed[2];
    const char* queues[2] = {"Prints", "Refuses"};
    for (int i = 0; i < 2; ++i) {
        printer.Choose(QString::fromLatin1(queues[i]));
        printer.Select();
        // The title is fixed here while the job number is still 0, so a place noted now can find
        // the job by title after a crash. The number comes with EndDoc, which hands the document
        // over.
        printer.BeginDoc("Pellory Check");
        const TJobPlace during = printer.JobPlace();
        EXPECT_EQ(during.Kind, TJobPlace::Queue);
        EXPECT_EQ(during.Where, queues[i]);
        EXPECT_EQ(during.JobId, 0);
        EXPECT_EQ(during.Title.rfind("Pellory Check [", 0), 0u) << during.Title;
        printer.TextOut(100, 100, "a check");
        printer.EndDoc();
        placed[i] = printer.JobPlace();
        EXPECT_GT(placed[i].JobId, 0);
        EXPECT_EQ(placed[i].Title, during.Title);
    }
    EXPECT_NE(placed[0].Title, placed[1].Title) << "every job's title is its own";
    // Both jobs have ended once neither is pending.
    for (int i = 0; i < 100 && (printer.JobStatus(placed[0]).State == TJobState::Pending ||
                                printer.JobStatus(placed[1]).State == TJobState::Pending); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // Without its number the place names the job by queue and title. Both ways of asking must give
    // the same state.
    TJobPlace byTitle = placed[0];
    byTitle.JobId = 0;
    EXPECT_EQ(printer.JobStatus(placed[0]).State, TJobState::Completed);
    EXPECT_EQ(printer.JobStatus(byTitle).State, TJobState::Completed);
    byTitle = placed[1];
    byTitle.JobId = 0;
    EXPECT_EQ(printer.JobStatus(placed[1]).State, TJobState::Failed);
    EXPECT_EQ(printer.JobStatus(byTitle).State, TJobState::Failed);
    // A job that never reached the queue.
    byTitle.Title = "Pellory Check [never sent]";
    // The scheduler answers but knows no such title, so the check cannot have been printed:
    // Failed, in contrast to Unknown below.
    EXPECT_EQ(printer.JobStatus(byTitle).State, TJobState::Failed);

    // No scheduler to ask: neither printed nor failed.
    const std::string gone = dir.File("no-scheduler.sock");
    ::setenv("CUPS_SERVER", gone.c_str(), 1);
    // cupsSetServer holds for the calling thread; the environment variable serves threads and
    // child processes that look the server up later.
    cupsSetServer(gone.c_str());
    EXPECT_EQ(printer.JobStatus(placed[0]).State, TJobState::Unknown);
    byTitle = placed[0];
    byTitle.JobId = 0;
    EXPECT_EQ(printer.JobStatus(byTitle).State, TJobState::Unknown);
    // Points the process back at the private scheduler, so that what follows does not ask the
    // missing socket.
    cups.UseFromThisProcess();
}

} // namespace
