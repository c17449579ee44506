// Waiting for a check's print job with a queue whose states a test scripts on
// the fake clock: what counts as printed, the job window and its Cancel, the
// question after five minutes, and what a failed job does to a print run.
#include "printing/JobWait.h"

#include "checkdata/PrintByCriteria.h"
#include "core/Settings.h"
#include "core/WindowPorts.h"
#include "platform/Errors.h"
#include "support/Doubles.h"
#include "support/RecordingPrinter.h"
#include "support/RunFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

using namespace Pellory;
using namespace PelloryTest;
using Platform::TJobPlace;
using Platform::TJobState;
using Platform::TJobStatus;

namespace {

// A printer whose jobs go to the queue "Office": job n is the n-th document;
// its state is asked of State(job, seconds since the job was handed over).
class TQueuePrinter : public TRecordingPrinter {
public:
    // Decides each answer from the job number and the seconds since the latest hand-over. Tests
    // replace it; by default a job is completed at the first question.
    std::function<TJobStatus(int job, double seconds)> State = [](int, double) { return TJobStatus {TJobState::Completed, {}}; };
    // Job numbers in the order their cancel was asked. A State function can look here to change
    // its answer after a cancel.
    std::vector<int> Cancelled;
    std::vector<double> Asked; // when the state was asked, on the steady clock
    // Has to be set before the first EndDoc, which reads it, and has to be the clock the waiting
    // code sleeps on; otherwise the scripted seconds would stand still.
    TFakeClock* Clock = nullptr;

    void EndDoc() override
    {
        // The base call goes first: should it throw, the job number and the hand-over time stay as
        // they were. The first document becomes job 1.
        TRecordingPrinter::EndDoc();
        ++job_;
        handedAt_ = Clock->steady;
    }
    TJobPlace JobPlace() override { return {TJobPlace::Queue, "Office", job_, "Pellory Check"}; }
    TJobStatus JobStatus(const TJobPlace& place) override
    {
        Asked.push_back(Clock->steady);
        // The seconds run from the latest EndDoc, not from that of the job asked about. This fits
        // as long as one job is waited for before the next is handed over.
        return State(place.JobId, Clock->steady - handedAt_);
    }
    // Records the request and changes no state, so the script decides whether the cancel came in
    // time.
    void CancelJob(const TJobPlace& place) override { Cancelled.push_back(place.JobId); }

private:
    int job_ = 0;
    double handedAt_ = 0;
};

class TJobWindowDouble : public IJobWindow {
public:
    void ShowJob(const std::string& text) override { Texts.push_back(text), Up = true; }
    // An empty PressCancel means that Cancel is not pressed.
    bool CancelPressed() override { return PressCancel && PressCancel(); }
    void CloseJob() override { Up = false, ++Closes; }
    std::vector<std::string> Texts;
    bool Up = false;
    int Closes = 0;
    std::function<bool()> PressCancel;
};

TJobStatus Pending(const std::string& why = {}) { return {TJobState::Pending, why}; }
TJobStatus Completed() { return {TJobState::Completed, {}}; }
TJobStatus Failed(const std::string& why) { return {TJobState::Failed, why}; }

class JobWaitTest : public ::testing::Test {
protected:
    JobWaitTest()
    {
        printer.Clock = &services.Clock;
        WindowPorts().Job = &window;
    }
    // window goes away with the fixture, so the global port has to let go of it first.
    ~JobWaitTest() override { WindowPorts().Job = nullptr; }

    // One job handed over, then waited for; answers the error's text, or "printed".
    std::string PrintOne()
    {
        printer.BeginDoc("Pellory Check");
        printer.EndDoc();
        try {
            // A normal return means that the job is completed; a failure or a cancel arrives as
            // EPrinter. An exception of another type is not caught here and fails the test.
            WaitForJob(printer, printer.JobPlace(), "Check 1005");
            return "printed";
        } catch (const Platform::EPrinter& e) {
            return e.Message();
        }
    }

    TTestServices services;
    TQueuePrinter printer;
    TJobWindowDouble window;
};

TEST_F(JobWaitTest, AJobCountsWhenTheQueueSaysCompletedAndNotBefore)
{
    struct TCase {
        const char* Name;
        std::function<TJobStatus(int, double)> State;
        std::string Result;
        bool WindowShown;
        // Whether the waiting code asked the queue for a cancel. This also happens for a job that
        // the queue itself reports as failed, with or without a window.
        bool CancelAsked;
    };
    const TCase cases[] = {
        {"completed at once", [](int, double) { return Completed(); }, "printed", false, false},
        {"pending 20 s, then completed",
         [](int, double t) { return t < 20 ? Pending("job-printing") : Completed(); }, "printed", true, false},
        {"aborted while printing",
         [](int, double t) { return t < 3 ? Pending() : Failed("Paper jam (job-aborted-by-system)"); },
         "Check 1005 was not printed on the printer \"Office\": Paper jam (job-aborted-by-system)", true, true},
        {"cancelled at the printer", [](int, double) { return Failed("job-canceled-at-device"); },
         "Check 1005 was not printed on the printer \"Office\": job-canceled-at-device", false, true},
        // The scheduler that went away is waited for, not taken for an answer.
        {"no scheduler for a while, then completed",
         [](int, double t) { return t < 10 ? TJobStatus {TJobState::Unknown, "No such file"} : Completed(); },
         "printed", true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The job number keeps rising through the cases, but the seconds start at 0 with each
        // EndDoc, so each script sees its own time.
        printer.State = c.State;
        printer.Cancelled.clear();
        window = {};
        EXPECT_EQ(PrintOne(), c.Result);
        EXPECT_EQ(!window.Texts.empty(), c.WindowShown);
        if (c.WindowShown) {
            // The beginning alone is compared, because the queue's reason, if there is one,
            // follows on a further line.
            EXPECT_EQ(window.Texts.front().rfind("Printing Check 1005\ron the printer \"Office\"", 0), 0u) << window.Texts.front();
            EXPECT_FALSE(window.Up) << "the window is closed when the wait ends";
        }
        EXPECT_EQ(!printer.Cancelled.empty(), c.CancelAsked);
    }
    // The longest case waits 20 s, far from the five-minute question, and PrintOne catches the
    // errors itself, so there is no cause for a box.
    EXPECT_TRUE(services.Boxes.Shown.empty());
}

TEST_F(JobWaitTest, TheQueueIsAskedGentlyAndItsReasonIsShownInTheWindow)
{
    // Four seconds with pauses of at most 0.5 s make at least eight pauses. The ASSERT on the size
    // keeps the loop below from passing with nothing to compare.
    printer.State = [](int, double t) { return t < 4 ? Pending("Waiting for printer to become available.") : Completed(); };
    EXPECT_EQ(PrintOne(), "printed");
    ASSERT_GE(printer.Asked.size(), 3u);
    for (std::size_t i = 1; i < printer.Asked.size(); ++i) {
        const double pause = printer.Asked[i] - printer.Asked[i - 1];
        EXPECT_GE(pause, 0.25);
        EXPECT_LE(pause, 0.5);
    }
    ASSERT_EQ(window.Texts.size(), 1u) << "the same text is not set again at every poll";
    EXPECT_EQ(window.Texts[0], "Printing Check 1005\ron the printer \"Office\"\rWaiting for printer to become available.");
}

TEST_F(JobWaitTest, CancelCancelsTheJobAndEndsWithAnErrorUnlessTheJobHadCompleted)
{
    // Compared with the clock's absolute reading, not with the time since the hand-over.
    window.PressCancel = [&] { return services.Clock.steady > 1006; };
    // The job is pending until the cancel is recorded and failed from then on. The result must
    // speak of the user's cancel and not pass on the queue's job-canceled-by-user.
    printer.State = [&](int, double) { return printer.Cancelled.empty() ? Pending() : Failed("job-canceled-by-user"); };
    EXPECT_EQ(PrintOne(), "Check 1005 was cancelled on the printer \"Office\" and not printed");
    // Exactly one request, for job 1; asking again at each poll would lengthen the list.
    EXPECT_EQ(printer.Cancelled, std::vector<int> {1});
    EXPECT_FALSE(window.Up);

    // The page came out before the cancel reached the queue: it is printed.
    printer.Cancelled.clear();
    // The reset also empties PressCancel, so it is set again afterwards.
    window = {};
    window.PressCancel = [] { return true; };
    // Here the queue answers Completed although a cancel was asked. Its state has the last word: a
    // check that is on paper must not be reported as cancelled.
    printer.State = [&](int, double) { return printer.Cancelled.empty() ? Pending() : Completed(); };
    EXPECT_EQ(PrintOne(), "printed");
    EXPECT_EQ(printer.Cancelled, std::vector<int> {2});
}

TEST_F(JobWaitTest, AfterFiveMinutesTheUserIsAskedWhetherToKeepWaiting)
{
    printer.State = [&](int, double) { return printer.Cancelled.empty() ? Pending() : Failed("job-canceled-by-user"); };
    services.Boxes.Answer(Platform::mrYes);
    // Yes extends the wait, and No ends it with a cancel and the same message as the window's
    // button.
    services.Boxes.Answer(Platform::mrNo);
    const double start = services.Clock.steady;
    std::vector<double> askedAt;
    services.Boxes.WhileShown = [&](const Platform::TMessageBox&) { askedAt.push_back(services.Clock.steady - start); };
    EXPECT_EQ(PrintOne(), "Check 1005 was cancelled on the printer \"Office\" and not printed");
    ASSERT_EQ(services.Boxes.Shown.size(), 2u);
    const Platform::TMessageBox& box = services.Boxes.Shown[0];
    EXPECT_EQ(box.Kind, Platform::TMsgDlgType::Confirmation);
    EXPECT_EQ(box.Buttons, Platform::mbYes | Platform::mbNo);
    EXPECT_EQ(box.Text, "The printer \"Office\" has not finished Check 1005 in 5 minutes.\rKeep waiting?");
    ASSERT_EQ(askedAt.size(), 2u);
    // The limit is noticed at a poll, so a question may come a little late. The second one carries
    // the lateness of both waits and gets twice the tolerance.
    EXPECT_NEAR(askedAt[0], JobWaitLimit, 1.0);
    EXPECT_NEAR(askedAt[1], 2 * JobWaitLimit, 2.0) << "Yes waits another five minutes";
    EXPECT_EQ(printer.Cancelled.size(), 1u);
}

// A print run whose second check's job is aborted by the queue: the run ends
// there, the first check stays counted, the extract is deleted.
class JobWaitRunTest : public ::testing::Test {
protected:
    JobWaitRunTest() : windows(&main, &list)
    {
        // services is constructed before this body runs, so the scheduled clock replaces the one
        // it set up. The printer must share it, since its State functions measure time by it.
        Platform::Services().Clock = &clock;
        printer.Clock = &clock;
        WindowPorts().Job = &jobWindow;
        SetDefaultSettings(settings);
        settings.ProgramDir = dir.Path();
        settings.SkipConfirmations = true;
        settings.LastCheckNumber = 100;
        // Three checks for a run that should end at the second, so that a run going on would show
        // up as a third document.
        WriteAll(dir.File("Quickdat.QIF"), ExtractText({{"101", "4/13/97", "Payee 101", "10.00", ""},
                                                        {"102", "4/13/97", "Payee 102", "20.00", ""},
                                                        {"103", "4/13/97", "Payee 103", "30.00", ""}}));
    }
    ~JobWaitRunTest() override { WindowPorts().Job = nullptr; }

    TTestServices services;
    TScheduledClock clock;
    TQueuePrinter printer;
    TInstalledPrinter installed {printer};
    TMainWindowDouble main;
    TSelectListDouble list;
    TInstalledWindows windows;
    TJobWindowDouble jobWindow;
    TTempDir dir;
    TSettings settings;
};

TEST_F(JobWaitRunTest, AJobTheQueueAbortsEndsTheRunAtTheLastCompletedCheck)
{
    // Job n carries check 100 + n. Job 2 is pending for two seconds and then aborted, so 101 is
    // counted and 102 is not.
    printer.State = [](int job, double t) {
        if (job != 2) return Completed();
        return t < 2 ? Pending() : Failed("Printer out of paper (job-aborted-by-system)");
    };
    settings.SetPrintCriteria(CriterionAfterLast);
    // With the confirmations skipped, the error report is the one box left to answer.
    services.Boxes.Answer(Platform::mrOk);
    PrintByCriteria(settings);

    // Finished counts documents handed over, so the job that the queue aborted later is included.
    EXPECT_EQ(printer.Finished, 2) << "the third check is not started";
    EXPECT_EQ(settings.LastCheckNumber, 101);
    TSettings stored;
    ReadSettingsFile(SettingsFilePath(dir.Path()), stored);
    // The count must also have reached the file, or the next start of the program would take check
    // 101 as not yet printed.
    EXPECT_EQ(stored.LastCheckNumber, 101);
    EXPECT_FALSE(Platform::FileExists(dir.File("Quickdat.QIF")));
    ASSERT_EQ(services.Boxes.Shown.size(), 1u);
    EXPECT_TRUE(services.Boxes.Shown[0].IsErrorReport);
    EXPECT_EQ(services.Boxes.Shown[0].Text,
              "Check 102 was not printed on the printer \"Office\": Printer out of paper (job-aborted-by-system).");
    EXPECT_TRUE(main.Visible);
}

} // namespace
