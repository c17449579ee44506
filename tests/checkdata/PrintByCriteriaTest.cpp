// The print runs over a real extract file, with the recording printer, scripted
// boxes and a clock whose waits advance it: the two waits, the six criteria,
// the confirmations, the last check number and its file, the list, and failures.
#include "checkdata/PrintByCriteria.h"
#include "platform/FileWaits.h"

#include "core/Dates.h"
#include "core/Settings.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "support/Doubles.h"
#include "support/RecordingPrinter.h"
#include "support/RunFixtures.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Pellory;
using namespace PelloryTest;
using Platform::TMsgDlgType;

namespace {

// Same day as the fake clock, written as the extract writes dates. Checks made without a date are
// therefore the ones a CriterionToday run selects, and expected texts spell the day as April 13,
// 1997.
const std::string Today = "4/13/97"; // the fake clock's date

// Base of the tests here. Each test gets its own temporary folder, settings, scripted boxes,
// recording printer and window doubles, so a test drives a whole run by writing an extract,
// queuing box answers and calling Run. What the run did is then read from the boxes, the printer,
// the main window double, the settings and the settings file.
class PrintRunTest : public ::testing::Test {
protected:
    // windows takes pointers to main and list. Both are declared before it, so they already exist
    // when it is built.
    PrintRunTest() : windows(&main, &list)
    {
        // Installed before Platform::Date() is read below, so that the default date range comes
        // from the fake clock and not from the machine's.
        Platform::Services().Clock = &clock;
        // DatePattern and the separator are global and some tests change the pattern. The values
        // found here are put back in the destructor, so one test cannot change the expected texts
        // of the next.
        savedPattern = DatePattern;
        savedSeparator = DateSeparator();
        DatePattern = "MMMM d, YYYY";
        SetDateSeparator('/');

        SetDefaultSettings(settings);
        settings.ProgramDir = dir.Path();
        settings.DateFrom = settings.DateTo = Platform::Date();
        // Wallet-like: at 600 dots per inch the payee lands at (567, 1577) dots.
        TCheck& wallet = settings.CheckTypes[0];
        wallet.Name = "Wallet";
        wallet.CheckWidth = 152;
        wallet.CheckHeight = 70;
        wallet.PayToHorz = 22;
        wallet.PayToVert = 30;
        // A copy, so type 2 differs from type 0 in name and horizontal payee position alone. A
        // printed payee's x coordinate then tells which of the two types was used.
        settings.CheckTypes[2] = wallet;
        settings.CheckTypes[2].Name = "Custom";
        settings.CheckTypes[2].PayToHorz = 50;
    }
    ~PrintRunTest() override
    {
        DatePattern = savedPattern;
        SetDateSeparator(savedSeparator);
    }

    std::string Extract() const { return dir.File("Quickdat.QIF"); }
    // A run deletes its extract, so a test that runs several times has to write the file again
    // before each run.
    void WriteExtract(const std::vector<TExtractCheck>& checks) { WriteAll(Extract(), ExtractText(checks)); }
    // The number is repeated in the payee, so a printed check can be recognised by its payee, such
    // as "Payee 102". One test also reads the number back out of that text.
    static TExtractCheck Check(const std::string& number, const std::string& date = Today)
    {
        return {number, date, "Payee " + number, "1,234.56", ""};
    }

    // The run works on the fixture's own settings object, so a test sees a raised LastCheckNumber
    // there as soon as this returns. Extract and box answers must be set up beforehand, since the
    // call returns when the run has ended.
    void Run(std::uint8_t criterion)
    {
        settings.SetPrintCriteria(criterion);
        PrintByCriteria(settings);
    }

    // The texts of the boxes shown, and of those of one kind.
    std::vector<std::string> Texts(TMsgDlgType kind) const
    {
        std::vector<std::string> texts;
        // Error reports are left out whatever their kind, so a test expecting one plain error box
        // does not also count a reported exception. Reports() returns those.
        for (const auto& box : services.Boxes.Shown)
            if (box.Kind == kind && !box.IsErrorReport) texts.push_back(box.Text);
        return texts;
    }
    std::vector<std::string> Reports() const
    {
        std::vector<std::string> texts;
        for (const auto& box : services.Boxes.Shown)
            if (box.IsErrorReport) texts.push_back(box.Text);
        return texts;
    }
    // Reads the file afresh on every call, so it shows what reached the disk, which can differ
    // from settings.LastCheckNumber when a save fails or has not happened yet.
    std::int32_t StoredLastCheckNumber() const
    {
        TSettings stored;
        ReadSettingsFile(SettingsFilePath(dir.Path()), stored);
        return stored.LastCheckNumber;
    }
    // What a run must leave behind however it ends: the extract deleted, the main window visible,
    // and ShowMain as the last call on it.
    void ExpectHandledAndBack()
    {
        EXPECT_FALSE(Platform::FileExists(Extract())) << "the extract is left behind";
        EXPECT_TRUE(main.Visible);
        // back() on an empty vector is undefined, hence an ASSERT here. It leaves this helper
        // only; the calling test goes on.
        ASSERT_FALSE(main.Calls.empty());
        EXPECT_EQ(main.Calls.back(), "ShowMain");
    }

    // The order of these members matters. They are destroyed from the bottom up, so windows goes
    // before the main and list doubles it points to, and installedPrinter before the printer it
    // refers to.
    TTestServices services;
    TScheduledClock clock;
    TRecordingPrinter printer;
    TInstalledPrinter installedPrinter{printer};
    TMainWindowDouble main;
    TSelectListDouble list;
    TInstalledWindows windows;
    TTempDir dir;
    TSettings settings;
    std::string savedPattern;
    char savedSeparator = '/';
};

// ---- the waits ----

// An open descriptor of the extract holds it as Quicken does while writing: the unshared open fails.
struct THeldFile {
    // -1 means nothing is held.
    int Fd = -1;
    // The file must already exist: open does not create it here, and a failed open leaves Fd at
    // -1, so the test would go on with an extract that nobody holds.
    void Hold(const std::string& path) { Fd = ::open(path.c_str(), O_RDONLY); }
    // Resetting Fd makes a second call harmless, so the destructor can follow an explicit release
    // without closing a descriptor number that may have been reused.
    void Release()
    {
        if (Fd >= 0) ::close(Fd);
        Fd = -1;
    }
    ~THeldFile() { Release(); }
};

// No extract is written, so the run sits through the whole existence wait. The last check number
// is set to a known value to show that a run without a file leaves it alone.
TEST_F(PrintRunTest, AnExtractThatNeverComesIsReportedAfterTheExistenceWait)
{
    settings.LastCheckNumber = 101;
    double shownAt = -1;
    std::vector<std::string> callsBefore;
    // Called while the box is up, before its answer takes effect. The time and a copy of the
    // window calls must be taken here, because the run goes on to call ShowMain afterwards.
    services.Boxes.WhileShown = [&](const Platform::TMessageBox&) {
        shownAt = clock.Elapsed();
        callsBefore = main.Calls;
    };
    services.Boxes.Answer(Platform::mrOk);
    Run(CriterionAfterLast);

    ASSERT_EQ(services.Boxes.Shown.size(), 1u);
    EXPECT_EQ(services.Boxes.Shown[0].Text, "Quicken Data file does not exist!");
    EXPECT_EQ(services.Boxes.Shown[0].Kind, TMsgDlgType::Error);
    EXPECT_EQ(services.Boxes.Shown[0].Buttons, Platform::mbOK);
    // The two bounds together pin the wait: no box before 8.64 seconds have passed, and at most
    // 0.02 seconds of overshoot from the last pause.
    EXPECT_GT(shownAt, 8.64);
    EXPECT_LT(shownAt, 8.64 + 0.02);
    EXPECT_EQ(callsBefore, std::vector<std::string>{"BringToFront"}) << "brought to the front before the box";
    EXPECT_EQ(settings.LastCheckNumber, 101);
    EXPECT_TRUE(printer.Ops.empty());
    ExpectHandledAndBack();
}

// Brackets the 8.64 second limit. A file created at 8.60 is still found, while at 8.66 the run has
// already given up, so the scheduled creation is not reached and no extract is left.
TEST_F(PrintRunTest, TheExistenceWaitEndsAtItsLimit)
{
    struct TCase {
        double CreatedAt;
        bool Runs;
    } cases[] = {{8.60, true}, {8.66, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.CreatedAt);
        services.Boxes.Shown.clear();
        printer.Ops.clear();
        // The clock keeps the time used by the case before. Moving its start to the present makes
        // the scheduled times and the elapsed time count from zero again.
        clock.Start = clock.steady;
        settings.SkipConfirmations = true;
        clock.At(c.CreatedAt, [&] { WriteExtract({Check("102")}); });
        // With confirmations skipped, the case that prints shows no box, so an answer is queued
        // just for the case that ends in the error.
        if (!c.Runs) services.Boxes.Answer(Platform::mrOk);
        Run(CriterionToday);
        EXPECT_EQ(PrintedPayees(printer).size(), c.Runs ? 1u : 0u);
        EXPECT_EQ(Texts(TMsgDlgType::Error),
                  c.Runs ? std::vector<std::string>{} : std::vector<std::string>{"Quicken Data file does not exist!"});
        EXPECT_FALSE(Platform::FileExists(Extract()));
    }
}

TEST_F(PrintRunTest, AnExtractCreatedAfterThreeSecondsAndReleasedTwoLaterRunsAtOnce)
{
    THeldFile quicken;
    // Writing and holding happen in one clock callback, so the run cannot catch the file between
    // the two and open it early.
    clock.At(3.0, [&] {
        WriteExtract({Check("102")});
        quicken.Hold(Extract());
    });
    clock.At(5.0, [&] { quicken.Release(); });
    double printedAt = -1;
    // The time of the confirmation box, which comes before the printing itself. It is the first
    // sign that the run could read the extract.
    services.Boxes.WhileShown = [&](const Platform::TMessageBox&) { printedAt = clock.Elapsed(); };
    services.Boxes.Answer(Platform::mrYes);
    Run(CriterionToday);

    EXPECT_EQ(Texts(TMsgDlgType::Confirmation).size(), 1u);
    EXPECT_EQ(Texts(TMsgDlgType::Error), std::vector<std::string>{});
    EXPECT_GE(printedAt, 5.0);
    // The run must notice the release within 0.02 seconds. A wait that always lasted its full
    // length would fail here.
    EXPECT_LT(printedAt, 5.02);
    EXPECT_EQ(PrintedPayees(printer), std::vector<std::string>{"Payee 102"});
    // Pins the whole sequence of window calls in a run that asks and prints, not just the final
    // ShowMain.
    EXPECT_EQ(main.Calls, (std::vector<std::string>{"ShowMain", "BringToFront", "ShowMain"}));
    ExpectHandledAndBack();
}

TEST_F(PrintRunTest, AnExtractLockedLongerThanTheOpenWaitIsReportedOnceAndDeleted)
{
    // Found two seconds in; the open wait counts from then.
    THeldFile quicken;
    clock.At(2.0, [&] {
        WriteExtract({Check("102")});
        quicken.Hold(Extract());
    });
    double shownAt = -1;
    services.Boxes.WhileShown = [&](const Platform::TMessageBox&) { shownAt = clock.Elapsed(); };
    services.Boxes.Answer(Platform::mrOk);
    Run(CriterionToday);

    EXPECT_EQ(Texts(TMsgDlgType::Error), std::vector<std::string>{"Unable to open Quicken Data file!"});
    EXPECT_EQ(services.Boxes.Shown.size(), 1u);
    // 2.0 + 21.6 = 23.6 seconds. Had the open wait been counted from the start of the run, the box
    // would have come at 21.6.
    EXPECT_GT(shownAt, 2.0 + 21.6);
    EXPECT_LT(shownAt, 2.0 + 21.6 + 0.02);
    EXPECT_TRUE(printer.Ops.empty());
    // The descriptor is still open at this point. POSIX lets a file's name be removed while
    // someone has it open, so the deletion is expected to succeed even though the unshared open
    // did not.
    ExpectHandledAndBack();
}

TEST_F(PrintRunTest, AnExtractReleasedJustInsideTheOpenWaitRuns)
{
    THeldFile quicken;
    WriteExtract({Check("102")});
    quicken.Hold(Extract());
    clock.At(21.55, [&] { quicken.Release(); });
    settings.SkipConfirmations = true;
    Run(CriterionToday);
    EXPECT_EQ(services.Boxes.Shown.size(), 0u);
    EXPECT_EQ(PrintedPayees(printer), std::vector<std::string>{"Payee 102"});
}

// Waits on a watched file: each pause is long (the watch wakes on a change), but
// no pause runs past a limit, so both limits hold to the millisecond.
TEST_F(PrintRunTest, WatchedWaitsPauseLongAndStillEndAtTheirLimits)
{
    // Stands in for a file watch that wakes rarely. It moves the fake clock and counts the pauses,
    // so the test can check both the end time and how often the run looked at the file.
    class TLongWaits : public Platform::IFileWaits {
    public:
        explicit TLongWaits(Platform::IClock& clock) : clock(clock) {}
        std::unique_ptr<Platform::IFileWait> Watch(const std::string&) override
        {
            struct TWait : Platform::IFileWait {
                TLongWaits& owner;
                explicit TWait(TLongWaits& owner) : owner(owner) {}
                void Wait(double seconds) override
                {
                    ++owner.Waits;
                    // The caller's figure is honoured when it is below 0.2, which is how a pause
                    // shortened to fit the remaining time takes effect. Were the run to ask for
                    // too much near a limit, the box would come late by up to 0.2 seconds.
                    owner.clock.Sleep(std::min(seconds, 0.2));
                }
            };
            return std::make_unique<TWait>(*this);
        }
        Platform::IClock& clock;
        // Counts pauses over all watches handed out, so it covers the existence wait and the open
        // wait together. It is cleared for each case.
        int Waits = 0;
    } waits(clock);
    // Points to a local object, so it has to be set back to null before the test ends.
    Platform::Services().FileWaits = &waits;

    struct TCase {
        double CreatedAt; // < 0: never
        double BoxAfter;
        const char* Box;
    } cases[] = {{-1, 8.64, "Quicken Data file does not exist!"}, {2.0, 2.0 + 21.6, "Unable to open Quicken Data file!"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Box);
        services.Boxes.Shown.clear();
        waits.Waits = 0;
        clock.Start = clock.steady;
        // Declared per case and captured by reference in the clock callback, so it must outlive
        // the run. The callback fires inside Run, while this object still exists.
        THeldFile quicken;
        if (c.CreatedAt >= 0)
            clock.At(c.CreatedAt, [&] {
                WriteExtract({Check("102")});
                quicken.Hold(Extract());
            });
        double shownAt = -1;
        services.Boxes.WhileShown = [&](const Platform::TMessageBox&) { shownAt = clock.Elapsed(); };
        services.Boxes.Answer(Platform::mrOk);
        Run(CriterionToday);
        quicken.Release();
        EXPECT_EQ(Texts(TMsgDlgType::Error), std::vector<std::string>{c.Box});
        EXPECT_GT(shownAt, c.BoxAfter);
        // A tighter bound than the 0.02 seconds of the polling tests: the last pause must be cut
        // to the time left, not rounded up to another full one.
        EXPECT_LT(shownAt, c.BoxAfter + 0.005);
        // For the first case 8.64 / 0.2 gives 43, so fewer than 48 pauses are allowed: 43 full
        // ones, a short one of 0.04 seconds and a little slack. Looking every 0.02 seconds would
        // take over 400.
        EXPECT_LT(waits.Waits, static_cast<int>(c.BoxAfter / 0.2) + 5);
        EXPECT_TRUE(printer.Ops.empty());
    }
    Platform::Services().FileWaits = nullptr;
}

TEST_F(PrintRunTest, ANamedPipeInPlaceOfTheExtractIsNeverOpened)
{
    // Opening a pipe for reading normally blocks until a writer appears, so a run that opened this
    // one would hang the test. The pipe must be recognised by its file type, reported as
    // unopenable, and still be deleted.
    ASSERT_EQ(::mkfifo(Extract().c_str(), 0644), 0);
    services.Boxes.Answer(Platform::mrOk);
    Run(CriterionToday);
    EXPECT_EQ(Texts(TMsgDlgType::Error), std::vector<std::string>{"Unable to open Quicken Data file!"});
    EXPECT_TRUE(printer.Ops.empty());
    ExpectHandledAndBack();
}

// ---- the runs ----

TEST_F(PrintRunTest, EachRunWithoutAMatchSaysSoInFull)
{
    struct TCase {
        std::uint8_t Criterion;
        std::string Message;
    } cases[] = {
        {CriterionToday, "No Checks to Print with Todays Date!"},
        {CriterionDateRange, "No Checks to Print within Date Range!"},
        {CriterionAfterLast, "No Checks to Print After Check Number 101"},
        {CriterionFromNumber, "No Checks to Print At Check Number 105 or beyond!"},
        {CriterionNumberRange, "No Checks to Print Between Check Number 110 and 100!"},
    };
    // This number appears in the after-last message and is also the highest number in the extract,
    // so it shows that "after" excludes the number itself.
    settings.LastCheckNumber = 101;
    settings.StartNumber = 105;
    // The range is deliberately upside down. The extract holds check 101, which would match if the
    // run swapped the ends to 100 and 110. It must match nothing instead, and the message repeats
    // the ends as they were entered.
    settings.RangeStart = 110;
    settings.RangeEnd = 100;
    // Earlier than every date in the extract, so the date range run finds nothing. The Today run
    // fails for another reason: the two entries dated today have no check number.
    settings.DateFrom = settings.DateTo = EncodeDate(1997, 4, 1);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        services.Boxes.Shown.clear();
        // Checks 90 to 101 dated the day before, and a transaction that is no check.
        WriteExtract({Check("90", "4/12/97"), Check("101", "4/12/97"), Check("", Today), Check("EFT", Today)});
        services.Boxes.Answer(Platform::mrOk);
        Run(c.Criterion);
        ASSERT_EQ(services.Boxes.Shown.size(), 1u);
        EXPECT_EQ(services.Boxes.Shown[0].Text, c.Message);
        EXPECT_EQ(services.Boxes.Shown[0].Kind, TMsgDlgType::Information);
        EXPECT_EQ(services.Boxes.Shown[0].Buttons, Platform::mbOK);
        EXPECT_TRUE(printer.Ops.empty());
        EXPECT_EQ(settings.LastCheckNumber, 101);
        ExpectHandledAndBack();
    }
}

// Each printed check becomes the new bar: 102 is above 101 and prints, 104 is above 102 and
// prints, then 103 is below 104 and is passed over without a question. So two answers are enough
// for three checks.
TEST_F(PrintRunTest, AfterTheLastRaisesItsBarAsItPrints)
{
    settings.LastCheckNumber = 101;
    WriteExtract({Check("102"), Check("104"), Check("103")});
    services.Boxes.Answer(Platform::mrYes);
    services.Boxes.Answer(Platform::mrYes);
    Run(CriterionAfterLast);
    EXPECT_EQ(PrintedPayees(printer), (std::vector<std::string>{"Payee 102", "Payee 104"}));
    EXPECT_EQ(Texts(TMsgDlgType::Confirmation).size(), 2u) << "103 is no longer above the bar";
    EXPECT_EQ(settings.LastCheckNumber, 104);
    EXPECT_EQ(StoredLastCheckNumber(), 104);
    ExpectHandledAndBack();
}

TEST_F(PrintRunTest, AfterARunTheCriterionLineNamesTheLastCheckNumberAsTheRunLeftIt)
{
    settings.LastCheckNumber = 1005;
    settings.SkipConfirmations = true;
    WriteExtract({Check("1006"), Check("1008"), Check("1007")});
    Run(CriterionAfterLast);
    // Exactly one line for the run, naming the bar it ended with. 1007 comes after 1008 in the
    // extract and does not print, so the number stays at 1008.
    EXPECT_EQ(main.CriterionLines, std::vector<std::string>{"Print ALL Checks after 1008, Last Check Printed"});
    // A run that finds nothing refreshes it too.
    main.CriterionLines.clear();
    WriteExtract({Check("1001")});
    services.Boxes.Answer(Platform::mrOk);
    Run(CriterionAfterLast);
    EXPECT_EQ(main.CriterionLines, std::vector<std::string>{"Print ALL Checks after 1008, Last Check Printed"});
}

// A printer that writes each check as a PDF file of its own, by name only.
class TFilePrinter : public TRecordingPrinter {
public:
    // In the initialiser the inner folder is the parameter, which hides the member of the same
    // name.
    explicit TFilePrinter(std::string folder) : folder(std::move(folder)) {}
    // The base class records the end of the job first. If it throws, the count and the file name
    // stay those of the job before.
    void EndDoc() override
    {
        TRecordingPrinter::EndDoc();
        file = folder + "/Check-" + std::to_string(++jobs) + ".pdf";
    }
    // Keeps returning the last name until another job ends. A run that prints nothing therefore
    // still sees a name here, and must not take it for a file of its own.
    std::string LastJobFile() override { return file; }

private:
    std::string folder;
    std::string file;
    int jobs = 0;
};

TEST_F(PrintRunTest, ARunThatWroteCheckFilesSaysOnceWhereThenRunsThatWroteNoneSayNothing)
{
    TFilePrinter files(dir.File("Checks"));
    // Declared after files, so it is destroyed before the printer it refers to.
    TInstalledPrinter installed{files};
    settings.LastCheckNumber = 1004;
    settings.SkipConfirmations = true;
    WriteExtract({Check("1005"), Check("1006"), Check("1007")});
    // One answer for three printed files: the note comes once per run, not once per check.
    services.Boxes.Answer(Platform::mrOk);
    Run(CriterionAfterLast);
    ASSERT_EQ(services.Boxes.Shown.size(), 1u);
    // The folder is the last file's path without its name: for ".../Checks/Check-3.pdf" the note
    // names ".../Checks".
    EXPECT_EQ(services.Boxes.Shown[0].Text,
              "The checks were written as PDF files to the folder " + dir.File("Checks") + ".");
    EXPECT_EQ(services.Boxes.Shown[0].Kind, TMsgDlgType::Information);
    EXPECT_EQ(services.Boxes.Shown[0].Folder, dir.File("Checks"));
    EXPECT_EQ(main.Calls.back(), "ShowMain") << "the note comes with the main window back";

    // Nothing printed (the last file is still that of the run before): no note.
    services.Boxes.Shown.clear();
    // The first run left the bar at 1007, so this check is not above it and nothing prints.
    WriteExtract({Check("1007")});
    services.Boxes.Answer(Platform::mrOk);
    Run(CriterionAfterLast);
    EXPECT_EQ(Texts(TMsgDlgType::Information), std::vector<std::string>{"No Checks to Print After Check Number 1007"});
    for (const auto& box : services.Boxes.Shown) EXPECT_EQ(box.Folder, "") << box.Text;
}

TEST_F(PrintRunTest, OnlyYesPrintsAndMovesTheLastCheckNumber)
{
    settings.LastCheckNumber = 101;
    WriteExtract({Check("102"), Check("103")});
    // The No belongs to 102 and leaves the bar at 101, so 103 is asked about next. Its Yes moves
    // the number straight to 103, and 102 is not offered again.
    services.Boxes.Answer(Platform::mrNo);
    services.Boxes.Answer(Platform::mrYes);
    Run(CriterionAfterLast);
    EXPECT_EQ(PrintedPayees(printer), std::vector<std::string>{"Payee 103"});
    EXPECT_EQ(settings.LastCheckNumber, 103);

    // Closing the box or Esc answers neither Yes: nothing printed, nothing moved.
    printer.Ops.clear();
    // Put back because the first run raised it to 103, and 102 would then be passed over before
    // any box could be shown.
    settings.LastCheckNumber = 101;
    WriteExtract({Check("102")});
    services.Boxes.Answer(Platform::mrCancel);
    Run(CriterionAfterLast);
    EXPECT_TRUE(PrintedPayees(printer).empty());
    EXPECT_EQ(settings.LastCheckNumber, 101);
}

// Amounts a check cannot show whole: a warning naming the check, no question,
// nothing printed, the number not moved; the run goes on with the next check.
TEST_F(PrintRunTest, AnAmountAboveWhatACheckShowsIsWarnedOfAndNotPrinted)
{
    settings.LastCheckNumber = 101;
    TExtractCheck largest = Check("102"), million = Check("103"), more = Check("104"), plain = Check("105"),
                  noComma = Check("106");
    // The highest amount that still prints; the next one is a cent above it. 1000000.00 has no
    // comma either but is refused for its size, so the size check takes precedence over the comma
    // check, which catches 1234.56.
    largest.Amount = "999,999.99";
    million.Amount = "1,000,000.00";
    more.Amount = "12,345,678.90";
    plain.Amount = "1000000.00";
    noComma.Amount = "1234.56";
    WriteExtract({largest, million, more, plain, noComma});
    // Answers follow the extract order: Yes to the question for 102, then OK to the four warnings
    // for 103 to 106.
    services.Boxes.Answer(Platform::mrYes);
    services.Boxes.Answer(Platform::mrOk);
    services.Boxes.Answer(Platform::mrOk);
    services.Boxes.Answer(Platform::mrOk);
    services.Boxes.Answer(Platform::mrOk);
    Run(CriterionAfterLast);
    EXPECT_EQ(Texts(TMsgDlgType::Confirmation).size(), 1u) << "no question for an amount that cannot print";
    EXPECT_EQ(Texts(TMsgDlgType::Warning),
              (std::vector<std::string>{
                  "Check Number 103 to Payee 103 for $1,000,000.00 is not printed: a check can show amounts up to $999,999.99.",
                  "Check Number 104 to Payee 104 for $12,345,678.90 is not printed: a check can show amounts up to $999,999.99.",
                  "Check Number 105 to Payee 105 for $1000000.00 is not printed: a check can show amounts up to $999,999.99.",
                  "Check Number 106 to Payee 106 for $1234.56 is not printed: its amount has no comma before the "
                  "thousands, so its words would be wrong."}));
    EXPECT_EQ(PrintedPayees(printer), std::vector<std::string>{"Payee 102"});
    printer.TextOp("$999,999.99");
    printer.TextOp("Nine Hundred Ninety Nine Thousand Nine Hundred Ninety Nine & 99/100");
    EXPECT_EQ(settings.LastCheckNumber, 102);
    EXPECT_EQ(StoredLastCheckNumber(), 102);

    // Nothing before it printed: the number stays, and a later check still prints.
    printer.Ops.clear();
    services.Boxes.Shown.clear();
    settings.SkipConfirmations = true;
    // Back to 101, so that 103 with its million is above the bar again. It is refused and does not
    // raise the number, then 106 prints and takes it from 101 straight to 106.
    settings.LastCheckNumber = 101;
    WriteExtract({million, Check("106")});
    services.Boxes.Answer(Platform::mrOk);
    Run(CriterionAfterLast);
    EXPECT_EQ(PrintedPayees(printer), std::vector<std::string>{"Payee 106"});
    EXPECT_EQ(Texts(TMsgDlgType::Warning).size(), 1u);
    EXPECT_EQ(settings.LastCheckNumber, 106);
}

TEST_F(PrintRunTest, TheConfirmationHasFourLinesAndYesComesFirst)
{
    settings.DateFrom = settings.DateTo = Platform::Date();
    // Both ends are the same number, which still selects that check because the range includes its
    // ends.
    settings.RangeStart = 1043;
    settings.RangeEnd = 1043;
    // The last field is filled in to show that it does not appear in the confirmation.
    const TExtractCheck check{"1043", "4/13/97", "Payee City Water Department", "1,234.56", "Account 4471"};
    // The same check is confirmed through two criteria because their texts differ: the number
    // range run puts four spaces before "Date:". Lines are separated by a carriage return alone.
    for (const std::uint8_t criterion : {CriterionToday, CriterionNumberRange}) {
        services.Boxes.Shown.clear();
        WriteExtract({check});
        services.Boxes.Answer(Platform::mrNo);
        Run(criterion);
        ASSERT_EQ(services.Boxes.Shown.size(), 1u);
        const auto& box = services.Boxes.Shown[0];
        EXPECT_EQ(box.Text, std::string("Print Check Number: 1043\rPay To: Payee City Water Department\rFor $1,234.56\r") +
                                (criterion == CriterionNumberRange ? "    Date: " : "Date: ") + "April 13, 1997");
        EXPECT_EQ(box.Title, "Confirm");
        EXPECT_EQ(box.Kind, TMsgDlgType::Confirmation);
        // The box's first button is its default: "&Yes".
        EXPECT_EQ(box.Buttons, Platform::mbYes | Platform::mbNo);
    }
}

TEST_F(PrintRunTest, DateAndNumberRunsSelectInclusivelyInExtractOrder)
{
    struct TCase {
        std::uint8_t Criterion;
        std::vector<std::string> Printed;
    } cases[] = {
        // Today is 13 April: 120 is dated today and below the last check number.
        {CriterionToday, {"Payee 120", "Payee 130", "Payee 130"}},
        // 10 to 12 April.
        {CriterionDateRange, {"Payee 105", "Payee 110"}},
        // From 110 on.
        {CriterionFromNumber, {"Payee 110", "Payee 120", "Payee 130", "Payee 130", "Payee 200"}},
        // 105 to 120.
        {CriterionNumberRange, {"Payee 105", "Payee 110", "Payee 120"}},
    };
    settings.LastCheckNumber = 125;
    // No questions, so the printed payees are exactly the selected checks, and any box at all is a
    // failure.
    settings.SkipConfirmations = true;
    settings.DateFrom = EncodeDate(1997, 4, 10);
    settings.DateTo = EncodeDate(1997, 4, 12);
    settings.StartNumber = 110;
    settings.RangeStart = 105;
    settings.RangeEnd = 120;
    for (const TCase& c : cases) {
        // Cast to int because a std::uint8_t would be written to the trace as a character.
        SCOPED_TRACE(int(c.Criterion));
        printer.Ops.clear();
        settings.LastCheckNumber = 125;
        // Dates and numbers sit on the edges: 4/10 and 4/12 are the ends of the date range, 4/9 is
        // a day before it, 105 and 120 are the ends of the number range. 130 appears twice and
        // must print twice, as equal numbers are not merged.
        WriteExtract({Check("100", "4/9/97"), Check("105", "4/10/97"), Check("110", "4/12/97"), Check("120", Today),
                      Check("130", Today), Check("130", Today), Check("200", "4/14/97")});
        Run(c.Criterion);
        EXPECT_EQ(PrintedPayees(printer), c.Printed);
        EXPECT_EQ(services.Boxes.Shown.size(), 0u);
        // Skips the six characters of "Payee ". The last printed check is also the highest,
        // because the extract is in ascending order.
        const std::int32_t highest = std::stoi(c.Printed.back().substr(6));
        // The date range run ends at 110 and the number range run at 120, both below 125, so the
        // number stays. The Today run raises it to 130 and the run from 110 on to 200.
        EXPECT_EQ(settings.LastCheckNumber, std::max(125, highest)) << "never goes down";
    }
    // The entered limits are input only. Unlike the last check number, a run must not move them.
    EXPECT_EQ(settings.StartNumber, 110);
    EXPECT_EQ(settings.RangeStart, 105);
    EXPECT_EQ(settings.RangeEnd, 120);
}

TEST_F(PrintRunTest, ChecksArePrintedWithTheGeometryOfTheSelectedCheckType)
{
    settings.SkipConfirmations = true;
    WriteExtract({Check("102")});
    Run(CriterionToday);
    settings.CheckTypeIndex = 2;
    WriteExtract({Check("103")});
    Run(CriterionToday);
    // The payee moves from 22 to 50 between the two types, 28 units, and from 567 to 1228 dots,
    // 661 dots. That is 28 millimetres at 600 dots per inch: 28 / 25.4 * 600 = 661. The vertical
    // position is unchanged.
    EXPECT_EQ(PrintedChecks(printer),
              (std::vector<TPrintedCheck>{{"Payee 102", 567, 1577}, {"Payee 103", 1228, 1577}}));
}

TEST_F(PrintRunTest, AnUnknownCriterionOnlyDeletesTheExtractAndShowsTheMainWindow)
{
    for (const std::uint8_t criterion : {0, 3, 64, 255}) {
        SCOPED_TRACE(int(criterion));
        // The extract is well formed and dated today, so the criterion value is the one reason why
        // nothing prints.
        WriteExtract({Check("102"), Check("103")});
        Run(criterion);
        EXPECT_TRUE(services.Boxes.Shown.empty());
        EXPECT_TRUE(printer.Ops.empty());
        ExpectHandledAndBack();
    }
}

// ---- the last check number in the settings file ----

TEST_F(PrintRunTest, EveryCheckThatRaisedTheLastNumberIsInTheFileBeforeTheNextIsAsked)
{
    settings.LastCheckNumber = 101;
    // Puts 101 into the file first, so that the value read during the first question is a known
    // one.
    SaveSettings(settings);
    WriteExtract({Check("102"), Check("90"), Check("103"), Check("104")});
    std::vector<std::int32_t> storedWhenAsked;
    // Reads the file from inside each question. That way it sees what was stored before the next
    // check was decided, and not merely what the file holds after the run.
    services.Boxes.WhileShown = [&](const Platform::TMessageBox&) { storedWhenAsked.push_back(StoredLastCheckNumber()); };
    // The questions come for 102, 90, 103 and 104, so index 2 is the No for 103. The Today
    // criterion is used because it also offers 90, which is below the bar.
    for (int i = 0; i < 4; ++i) services.Boxes.Answer(i == 2 ? Platform::mrNo : Platform::mrYes);
    Run(CriterionToday);
    // 90 printed below the bar saves nothing new; 103 answered No.
    EXPECT_EQ(storedWhenAsked, (std::vector<std::int32_t>{101, 102, 102, 102}));
    EXPECT_EQ(StoredLastCheckNumber(), 104);
    // The same bytes as the save at Exit.
    const std::vector<std::uint8_t> bytes = SerializeSettings(settings);
    // Compares the whole file, so the save during a run must write all the settings in the usual
    // form and not just the number.
    EXPECT_EQ(ReadAll(SettingsFilePath(dir.Path())), std::string(bytes.begin(), bytes.end()));
}

TEST_F(PrintRunTest, AFailedSaveIsReportedAndTheRunGoesOn)
{
    // A folder where the settings file should be: the file cannot be replaced.
    ASSERT_EQ(::mkdir(SettingsFilePath(dir.Path()).c_str(), 0755), 0);
    settings.SkipConfirmations = true;
    settings.LastCheckNumber = 101;
    WriteExtract({Check("102"), Check("103")});
    // Two reports are expected, one for each check that raised the number. A failed save undoes
    // neither the print nor the raised number in memory.
    services.Boxes.Answer(Platform::mrOk);
    services.Boxes.Answer(Platform::mrOk);
    Run(CriterionAfterLast);
    EXPECT_EQ(Reports(), (std::vector<std::string>{"File access denied.", "File access denied."}));
    EXPECT_EQ(PrintedPayees(printer), (std::vector<std::string>{"Payee 102", "Payee 103"}));
    EXPECT_EQ(settings.LastCheckNumber, 103);
    ExpectHandledAndBack();
}

// ---- failures that end a run ----

TEST_F(PrintRunTest, APrintJobThatFailsEndsTheRunThroughTheErrorReport)
{
    settings.LastCheckNumber = 101;
    SaveSettings(settings);
    WriteExtract({Check("102"), Check("103"), Check("104")});
    services.Boxes.Answer(Platform::mrYes);
    services.Boxes.Answer(Platform::mrYes);
    services.Boxes.Answer(Platform::mrOk);
    bool backBeforeReport = false;
    bool deletedBeforeReport = false;
    // Sets the printer up just before each job: the question for 102 clears the error text and the
    // one for 103 sets it, so exactly the second job fails when it is closed.
    services.Boxes.WhileShown = [&](const Platform::TMessageBox& box) {
        // The second job is lost by the printer.
        if (box.Kind == TMsgDlgType::Confirmation) printer.EndDocError = box.Text.find("103") != std::string::npos
                                                                             ? "The printer ran out of paper"
                                                                             : "";
        // Taken while the report is up: by then the main window must be back and the extract gone,
        // so the clean-up may not wait for the user to dismiss the box.
        if (box.IsErrorReport) {
            backBeforeReport = main.Visible;
            deletedBeforeReport = !Platform::FileExists(Extract());
        }
    };
    Run(CriterionAfterLast);
    // The printer's message has no full stop; the report adds it.
    EXPECT_EQ(Reports(), std::vector<std::string>{"The printer ran out of paper."});
    EXPECT_EQ(Texts(TMsgDlgType::Confirmation).size(), 2u) << "the run ended at the failed job";
    EXPECT_EQ(printer.Finished, 1);
    // The number moves after a job has finished, not when Yes is given: 103 was confirmed but
    // lost, so memory and file both stay at 102, and 104 is not asked about.
    EXPECT_EQ(settings.LastCheckNumber, 102);
    EXPECT_EQ(StoredLastCheckNumber(), 102);
    EXPECT_TRUE(backBeforeReport);
    EXPECT_TRUE(deletedBeforeReport);
    ExpectHandledAndBack();
}

TEST_F(PrintRunTest, AnInvalidCheckTypeIndexIsReportedWithoutPrinting)
{
    // settings has check types 0 to 2. The bad index must be reported before any printer call,
    // which the empty list of operations confirms.
    settings.CheckTypeIndex = 7;
    settings.SkipConfirmations = true;
    WriteExtract({Check("102")});
    services.Boxes.Answer(Platform::mrOk);
    Run(CriterionToday);
    EXPECT_EQ(Reports(), std::vector<std::string>{"The check type of the settings (7) is none of the three."});
    EXPECT_TRUE(printer.Ops.empty());
    ExpectHandledAndBack();
}

TEST_F(PrintRunTest, BinaryAndHugeExtractsGetTheUsualMessages)
{
    // Bytes of every value without a line end: one long line whose code is none of the six.
    std::string binary;
    // Byte 13, the carriage return, is replaced by 0 while byte 10 stays in. The text is therefore
    // free of carriage returns but not of line feeds.
    for (int i = 0; i < 200000; ++i) binary += static_cast<char>(i % 256 == 13 ? 0 : i % 256);
    WriteAll(Extract(), binary);
    services.Boxes.Answer(Platform::mrOk);
    Run(CriterionToday);
    EXPECT_EQ(Texts(TMsgDlgType::Information), std::vector<std::string>{"No Checks to Print with Todays Date!"});
    ExpectHandledAndBack();

    // Sixteen megabytes of payee, then a check: the payee is cut to 60 characters.
    services.Boxes.Shown.clear();
    settings.SkipConfirmations = true;
    // 16 << 20 is 16,777,216 characters. The 60 that are kept are "Payee " and 54 of the x's, and
    // the check after it must still be read correctly.
    const std::string longPayee = "Payee " + std::string(16 << 20, 'x');
    WriteAll(Extract(), ExtractText({{"102", Today, longPayee, "5.00", ""}, Check("103")}));
    Run(CriterionToday);
    EXPECT_EQ(PrintedPayees(printer), (std::vector<std::string>{longPayee.substr(0, 60), "Payee 103"}));
    EXPECT_TRUE(services.Boxes.Shown.empty());
    ExpectHandledAndBack();
}

TEST_F(PrintRunTest, ABadDateIsShownAndTheRunGoesOn)
{
    settings.SkipConfirmations = true;
    // 30 February does not exist. The run from a number is used because it selects without looking
    // at the date, so 102 still prints.
    WriteExtract({Check("102", "2/30/97"), Check("103")});
    // Even Abort does not stop the run: the box informs, and both checks print after it.
    services.Boxes.Answer(Platform::mrAbort);
    Run(CriterionFromNumber);
    EXPECT_EQ(Texts(TMsgDlgType::Error), std::vector<std::string>{"Error in Quicken Data File \"Quickdat\".  Invalid Date."});
    EXPECT_EQ(PrintedPayees(printer), (std::vector<std::string>{"Payee 102", "Payee 103"}));
}

// ---- the pick-from-list run ----

TEST_F(PrintRunTest, TheListLineHasItsColumns)
{
    TCheckRecord check;
    check.Number = 1043;
    check.Date = EncodeDate(1997, 4, 13);
    check.Payee = "City Water Department";
    check.Amount = "1,234.56";
    const std::string line = ListLine(check);
    // Adds up as 4 for the number, 2 spaces, 18 for the date, 2 spaces, 30 for the right-aligned
    // payee and 14 for the right-aligned amount, 70 in all. The date piece is ten spaces and the
    // date, cut to its last 18 characters: here four spaces and 14 characters.
    EXPECT_EQ(line, "1043      April 13, 1997           City Water Department     $1,234.56");
    EXPECT_EQ(line.size(), 70u);

    // A short date pattern: ten spaces and the date, 17 characters.
    DatePattern = "m/d/yy";
    // The date piece is 10 + 7 = 17 characters, below the 18 it is cut to and not padded, so this
    // line is one character shorter than the one above.
    EXPECT_EQ(ListLine(check), "1043            4/13/97           City Water Department     $1,234.56");
    // A payee of 45 characters loses its beginning; the date piece at most 18.
    DatePattern = "MMMM d, YYYY";
    // 15 digits, 26 capitals and 4 small letters. The last 30 characters are kept, which drops
    // exactly the digits.
    check.Payee = "123456789012345ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";
    // "September 10, 1997" has 18 characters and fills the date piece completely. The two spaces
    // around it are then all that separates it from the number and the payee.
    check.Date = EncodeDate(1997, 9, 10);
    check.Number = 7;
    check.Amount = "10.00";
    EXPECT_EQ(ListLine(check), "7  September 10, 1997  ABCDEFGHIJKLMNOPQRSTUVWXYZabcd        $10.00");
}

TEST_F(PrintRunTest, TheListRule)
{
    // Dates count in days, so subtracting DaysAgo gives the date that many days back.
    const TDateTime today = Platform::Date();
    // The limits include their ends: 10 days ago is listed and 11 is not, and with 15 numbers back
    // from 120, 105 is listed and 104 is not. With both limits on, a check has to meet both, so
    // 105 from 20 days ago is left out.
    struct TCase {
        bool ByDays, ByNumbers;
        std::int32_t DaysPrior, NumbersPrior, Last;
        int DaysAgo;
        std::int32_t Number;
        bool Listed;
    } cases[] = {
        // Days only, 10 days back, last printed 120.
        {true, false, 10, 15, 120, 11, 119, false},
        {true, false, 10, 15, 120, 11, 120, true}, // from the last printed number on, always
        {true, false, 10, 15, 120, 10, 50, true},
        // Both: 10 days and 15 numbers back.
        {true, true, 10, 15, 120, 3, 105, true},
        {true, true, 10, 15, 120, 3, 104, false},
        {true, true, 10, 15, 120, 20, 105, false},
        // Neither: every check.
        {false, false, 10, 15, 120, 5000, -3, true},
        // Numbers back that would wrap around in 32 bits.
        {false, true, 10, -2147483647, 2147483647, 0, 5, false},
        {false, true, 10, 2147483647, -2147483647, 0, -2147483648, true},
    };
    // The last two rows need more than 32 bits. 2147483647 + 2147483647 would wrap to -2 and
    // wrongly list number 5; -2147483647 - 2147483647 would wrap to 2 and wrongly drop the lowest
    // number.
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Number << " dated " << c.DaysAgo << " days ago");
        settings.ListByDays = c.ByDays;
        settings.ListByNumbers = c.ByNumbers;
        settings.ListDaysPrior = c.DaysPrior;
        settings.ListNumbersPrior = c.NumbersPrior;
        settings.LastCheckNumber = c.Last;
        TCheckRecord check;
        check.Number = c.Number;
        check.Date = today - c.DaysAgo;
        EXPECT_EQ(IsListed(settings, check, true), c.Listed);
        // With false as the last argument nothing is listed, whatever the limits say.
        EXPECT_FALSE(IsListed(settings, check, false));
    }
}

TEST_F(PrintRunTest, PickFromListFillsTheListTopDownFromTheEndAndDeletesTheExtractAfterIt)
{
    settings.LastCheckNumber = 120;
    settings.ListByDays = true;
    settings.ListDaysPrior = 10;
    settings.ListByNumbers = false;
    // One entry for each outcome: 110 is 12 days old and is left out, 111 is exactly 10 days old
    // and stays, EFT has no check number, 112 is recent, and 121 is old but above the last number
    // 120, so it is listed all the same.
    WriteExtract({Check("110", "4/1/97"), Check("111", "4/3/97"), Check("EFT"), Check("112"), Check("121", "1/1/97")});
    // A line from an earlier showing, which must be gone afterwards: the run clears the list
    // before filling it.
    list.Lines = {"left from before"};
    bool closedWhileShown = false;
    bool existsWhileShown = false;
    // Looks at the extract while the list is up. It must still exist, because printing the
    // selection reads it again, and must be open to an unshared open, so the run has to have
    // closed it first.
    list.WhileShown = [&] {
        existsWhileShown = Platform::FileExists(Extract());
        closedWhileShown = Platform::CanOpenUnshared(Extract());
    };
    Run(CriterionFromList);
    EXPECT_EQ(list.Clears, 1);
    EXPECT_EQ(list.Shows, 1);
    EXPECT_EQ(list.Lines, (std::vector<std::string>{
                              "121     January 1, 1997                       Payee 121     $1,234.56",
                              "112      April 13, 1997                       Payee 112     $1,234.56",
                              "111       April 3, 1997                       Payee 111     $1,234.56",
                          }));
    EXPECT_TRUE(existsWhileShown);
    EXPECT_TRUE(closedWhileShown) << "the extract is held open while the list is up";
    EXPECT_TRUE(services.Boxes.Shown.empty()) << "an empty list or not, no message";
    EXPECT_TRUE(printer.Ops.empty());
    ExpectHandledAndBack();
}

// ---- PRINT of the select-checks list ----

class ListPrintTest : public PrintRunTest {
protected:
    // Five checks, listed as the run lists them: the last of the extract at the top.
    void ListFive()
    {
        settings.LastCheckNumber = 100;
        WriteExtract({Check("101"), Check("102"), Check("103"), Check("104"), Check("105")});
        // Plays the user pressing PRINT. It has to happen here: once the list closes, the run
        // deletes the extract that PrintSelectedChecks reads.
        list.WhileShown = [&] {
            const std::vector<bool> selected = Selected;
            printed = PrintSelectedChecks(settings, list.Lines, selected);
        };
        Run(CriterionFromList);
        ASSERT_EQ(list.Lines.size(), 5u);
    }
    std::vector<bool> Selected;
    bool printed = false;
};

TEST_F(ListPrintTest, TheSecondAndFourthSelectedPrintTheFourthFirst)
{
    Selected = {false, true, false, true, false}; // 104 and 102
    services.Boxes.Answer(Platform::mrYes);
    services.Boxes.Answer(Platform::mrYes);
    ListFive();
    EXPECT_TRUE(printed);
    // The list shows the last check at the top, but printing follows the extract, so 102 from the
    // lower row is asked about before 104.
    EXPECT_EQ(Texts(TMsgDlgType::Confirmation),
              (std::vector<std::string>{"Print Check Number: 102\rPay To: Payee 102\rFor $1,234.56\rDate: April 13, 1997",
                                        "Print Check Number: 104\rPay To: Payee 104\rFor $1,234.56\rDate: April 13, 1997"}));
    EXPECT_EQ(PrintedPayees(printer), (std::vector<std::string>{"Payee 102", "Payee 104"}));
    EXPECT_EQ(settings.LastCheckNumber, 104);
    EXPECT_EQ(StoredLastCheckNumber(), 104);
    ExpectHandledAndBack();
}

TEST_F(ListPrintTest, AnAmountAboveWhatACheckShowsIsNotPrintedFromTheListEither)
{
    settings.LastCheckNumber = 100;
    TExtractCheck million = Check("101");
    million.Amount = "1,000,000.00";
    WriteExtract({million, Check("102")});
    // Rows are 102 and then 101, both selected. The answers still start with the OK for 101,
    // because the extract order decides.
    list.WhileShown = [&] { printed = PrintSelectedChecks(settings, list.Lines, {true, true}); };
    services.Boxes.Answer(Platform::mrOk);
    services.Boxes.Answer(Platform::mrYes);
    Run(CriterionFromList);
    EXPECT_EQ(Texts(TMsgDlgType::Warning),
              std::vector<std::string>{
                  "Check Number 101 to Payee 101 for $1,000,000.00 is not printed: a check can show amounts up to $999,999.99."});
    EXPECT_EQ(Texts(TMsgDlgType::Confirmation).size(), 1u);
    EXPECT_EQ(PrintedPayees(printer), std::vector<std::string>{"Payee 102"});
    EXPECT_EQ(settings.LastCheckNumber, 102);
}

TEST_F(ListPrintTest, NothingSelectedPrintsNothing)
{
    Selected = {false, false, false, false, false};
    ListFive();
    // True although nothing was printed: an empty selection is no failure, unlike an extract that
    // cannot be opened.
    EXPECT_TRUE(printed);
    EXPECT_TRUE(services.Boxes.Shown.empty());
    EXPECT_TRUE(printer.Ops.empty());
    EXPECT_EQ(settings.LastCheckNumber, 100);
}

TEST_F(ListPrintTest, WithoutConfirmationsTheSelectedPrintAndTheHighestNumberStays)
{
    settings.SkipConfirmations = true;
    settings.LastCheckNumber = 120;
    WriteExtract({Check("118", "9/10/97"), Check("119", "9/10/97"), Check("125", "9/10/97")});
    std::vector<std::string> lines;
    for (const std::int32_t number : {125, 119, 118}) {
        // Payee and amount stay empty, so these lines differ from what a run would list for the
        // same checks. They are matched all the same.
        TCheckRecord check;
        check.Number = number;
        check.Date = EncodeDate(1997, 9, 10);
        lines.push_back(ListLine(check));
    }
    // A three-digit number before an 18-character date.
    EXPECT_EQ(lines[2].substr(0, 25), "118  September 10, 1997  ");
    EXPECT_TRUE(PrintSelectedChecks(settings, lines, {true, false, true}));
    EXPECT_TRUE(services.Boxes.Shown.empty());
    EXPECT_EQ(PrintedPayees(printer), (std::vector<std::string>{"Payee 118", "Payee 125"}));
    // 118 prints but is below 120 and does not lower the number; 125 then raises it.
    EXPECT_EQ(settings.LastCheckNumber, 125);
}

TEST_F(ListPrintTest, AMissingExtractIsReportedAndNothingPrinted)
{
    services.Boxes.Answer(Platform::mrOk);
    // No extract was written, so the call returns false before the line matters. It does not wait
    // for the file as a run does.
    EXPECT_FALSE(PrintSelectedChecks(settings, {"102  x"}, {true}));
    EXPECT_EQ(Texts(TMsgDlgType::Error), std::vector<std::string>{"Unable to open Check Data File \"Quickdat\"!"});
    EXPECT_TRUE(printer.Ops.empty());
}

TEST_F(ListPrintTest, ATransactionWithoutNumberAfterADuplicateTakesTheSecondLine)
{
    // Two checks numbered 102, the first followed by a transaction with no "N" line.
    settings.SkipConfirmations = true;
    WriteExtract({Check("102"), Check(""), Check("102")});
    TCheckRecord check;
    check.Number = 102;
    // No date, payee or amount is set, so the number at the start of the line is all that ties it
    // to the extract.
    const std::string line = ListLine(check);
    EXPECT_TRUE(PrintSelectedChecks(settings, {line, line}, {true, true}));
    // Both lines are selected, yet one check prints: the first 102 uses up one line, the entry
    // without a number uses up the other without printing, and nothing is left for the second 102.
    // Had that entry printed, its payee "Payee " would show up here.
    EXPECT_EQ(PrintedPayees(printer), std::vector<std::string>{"Payee 102"});
}

} // namespace
