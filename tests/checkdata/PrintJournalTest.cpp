// The print journal: its lines as CSV, the steps a run writes in their order
// against the settings file, what a crash left open settled from where each
// check went, and a journal that is damaged or cannot be written.
#include "checkdata/PrintJournal.h"

#include "checkdata/PrintByCriteria.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "platform/Files.h"
#include "support/Doubles.h"
#include "support/RecordingPrinter.h"
#include "support/RunFixtures.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Pellory;
using namespace PelloryTest;
using Platform::TJobPlace;
using Platform::TJobState;
using Platform::TMsgDlgType;

namespace {

// A printer whose jobs go to a print queue with numbers, and whose queue says what it is told.
class TQueuePrinter : public TRecordingPrinter {
public:
    // One answer serves every job: JobStatus returns this whatever place it is asked about, so a
    // test sets it before the run or the settling that will ask.
    Platform::TJobStatus Status {TJobState::Completed, {}};
    // The places passed to JobStatus and CancelJob, in call order. Cancelled lets a test prove
    // that a job was really withdrawn and not just written off.
    std::vector<TJobPlace> Asked, Cancelled;
    std::vector<std::string> Titles;
    bool ToQueue = true;

    void BeginDoc(const std::string& title) override
    {
        TRecordingPrinter::BeginDoc(title);
        // Kept because JobPlace reports the newest title, as a real queue would know the job by
        // its title.
        Titles.push_back(title);
    }
    void EndDoc() override
    {
        TRecordingPrinter::EndDoc();
        // The number moves only when a document ends. It starts at 40, so the first finished job
        // is 41 and the second 42.
        ++lastJob;
    }
    TJobPlace JobPlace() override
    {
        if (!ToQueue) return {};
        // While a document is still being printed the job has a title but no number yet, so JobId
        // is 0. After EndDoc the same call gives the number, for example 0 and then 41 for the
        // first check.
        return {TJobPlace::Queue, "Checks", Printing() ? 0 : lastJob, Titles.empty() ? "" : Titles.back()};
    }
    Platform::TJobStatus JobStatus(const TJobPlace& place) override
    {
        Asked.push_back(place);
        return Status;
    }
    void CancelJob(const TJobPlace& place) override
    {
        Cancelled.push_back(place);
        // After a cancel the queue answers Failed for every later question, until a test sets
        // Status again.
        Status = {TJobState::Failed, "canceled-by-user"};
    }

private:
    int lastJob = 40;
};

// Each test gets a fresh fixture with its own temporary program folder, so journal, settings file
// and extract never carry over. The settings exist twice, in memory and on disk, both starting at
// check number 103; tests compare the two to see when a number was really saved.
class PrintJournalTest : public ::testing::Test {
protected:
    PrintJournalTest() : windows(&main, &list)
    {
        Platform::Services().Clock = &clock;
        // The pattern is a global, so its old value is kept here and put back by the destructor
        // for the tests that follow.
        savedPattern = DatePattern;
        DatePattern = "MMMM d, YYYY";
        SetDateSeparator('/');
        SetDefaultSettings(settings);
        settings.ProgramDir = dir.Path();
        settings.LastCheckNumber = 103;
        settings.SkipConfirmations = true;
        settings.CheckTypes[0].CheckWidth = 152;
        settings.CheckTypes[0].CheckHeight = 70;
        // Saved last, after all fields are set, so that Stored() finds 103 even when a test has
        // printed nothing.
        SaveSettings(settings);
    }
    ~PrintJournalTest() override
    {
        DatePattern = savedPattern;
        // The hook is a global too, and a test's lambda captures its locals and the fixture by
        // reference. Left in place, it would be called with dangling references by the next
        // journal line.
        JournalLineWritten() = nullptr;
    }

    std::string Journal() const { return dir.File(JournalFileName); }
    // Reads the settings file afresh on each call and ignores the settings member, so it shows
    // what would survive a crash at that moment.
    std::int32_t Stored() const
    {
        TSettings stored;
        ReadSettingsFile(SettingsFilePath(dir.Path()), stored);
        return stored.LastCheckNumber;
    }
    // An entry of check 105 that a crash left after its step state.
    void LeaveOpen(TJournalState state, const TJobPlace& place)
    {
        TJournalLine line;
        line.Entry = 7;
        line.Check = 105;
        line.Date = "1997-04-13";
        line.Payee = "Payee 105";
        line.Amount = "25.00";
        line.When = "1997-04-13 10:00:00";
        AppendJournalLine(Journal(), line);
        // A check that was only started has no place yet, so the place argument is ignored for
        // this state.
        if (state == TJournalState::Started) return;
        line.State = TJournalState::Sent;
        line.Place = place;
        AppendJournalLine(Journal(), line);
        if (state == TJournalState::Sent) return;
        line.State = state;
        AppendJournalLine(Journal(), line);
    }
    // Reads the journal from disk and returns the entry with this number; its Last is the newest
    // line. A missing number fails the test but does not stop it, because a gtest ASSERT cannot be
    // used in a function that returns a value. The caller then compares against an empty entry.
    TJournalEntry Entry(std::int64_t number) const
    {
        for (const TJournalEntry& e : ReadJournal(Journal()).Entries)
            if (e.Last.Entry == number) return e;
        ADD_FAILURE() << "no entry " << number;
        return {};
    }
    // Boxes of one kind in the order shown. Error reports are left out, so a count of Error boxes
    // covers only the messages meant for the user.
    std::vector<std::string> Texts(TMsgDlgType kind) const
    {
        std::vector<std::string> texts;
        for (const auto& box : services.Boxes.Shown)
            if (box.Kind == kind && !box.IsErrorReport) texts.push_back(box.Text);
        return texts;
    }
    // Writes a new extract with one 25.00 check per number and runs the criterion that picks
    // checks above the last printed number. With 103 stored, {"104", "105"} prints both. The
    // extract is written on every call because a run may remove it.
    void RunAfterLast(const std::vector<std::string>& numbers)
    {
        std::vector<TExtractCheck> checks;
        for (const std::string& n : numbers) checks.push_back({n, "4/13/97", "Payee " + n, "25.00", ""});
        WriteAll(dir.File("Quickdat.QIF"), ExtractText(checks));
        settings.SetPrintCriteria(CriterionAfterLast);
        PrintByCriteria(settings);
    }

    TTestServices services;
    TScheduledClock clock;
    TQueuePrinter printer;
    // Members are built in this order and destroyed in reverse. The printer must stand above the
    // object that installs it, and main and list above windows, so that nothing installed outlives
    // what it points to.
    TInstalledPrinter installed {printer};
    TMainWindowDouble main;
    TSelectListDouble list;
    TInstalledWindows windows;
    TTempDir dir;
    TSettings settings;
    std::string savedPattern;
};

TEST(PrintJournalLines, PayeesWithCommasQuotesBlanksAndWindows1252BytesComeBackAsTheyWere)
{
    // Each payee strains one rule of the CSV: a comma inside a field, quotes to be doubled,
    // leading blanks that must not be trimmed, quotes that are already doubled, bytes that are not
    // valid UTF-8, and an empty field.
    const std::string payees[] = {
        "Smith, John", "\"Quoted\" Co", "  two blanks before", "a\"\"b,,", "Caf\xE9 \x93Q\x94 \x80 100", ""};
    for (const std::string& payee : payees) {
        TJournalLine line;
        line.Entry = 12;
        line.Check = 1005;
        line.Payee = payee;
        line.Amount = "1,234.56";
        line.State = TJournalState::Sent;
        line.Place = {TJobPlace::Queue, "Office, 2nd floor", 77, "Pellory Check 1005 #12"};
        line.Note = "said \"no\"";
        const std::string text = FormatJournalLine(line);
        // One journal line must stay one line of text, since the reader splits the file at line
        // ends.
        EXPECT_EQ(text.find('\n'), std::string::npos);
        TJournalLine back;
        ASSERT_TRUE(ParseJournalLine(text, back)) << text;
        EXPECT_EQ(back.Payee, payee);
        EXPECT_EQ(back.Amount, "1,234.56");
        EXPECT_EQ(back.Check, 1005);
        EXPECT_EQ(back.State, TJournalState::Sent);
        EXPECT_EQ(back.Place.Where, "Office, 2nd floor");
        EXPECT_EQ(back.Place.JobId, 77);
        EXPECT_EQ(back.Note, "said \"no\"");
    }
    // As a spreadsheet saves it: every field quoted, CR LF.
    TJournalLine saved;
    // The carriage return after the last quote must not count as part of the field or as damage,
    // and the empty quoted fields after the path must be accepted.
    ASSERT_TRUE(ParseJournalLine("\"3\",\"104\",\"1997-04-13\",\"Payee, 104\",\"25.00\",\"\",\"printed\",\"PDF "
                                 "file\",\"/c/Checks/x.pdf\",\"\",\"\",\"\"\r",
                                 saved));
    EXPECT_EQ(saved.Payee, "Payee, 104");
    EXPECT_EQ(saved.Place.Kind, TJobPlace::File);
    TJournalLine bad;
    // The quote is never closed, as when a write is cut off inside the payee.
    EXPECT_FALSE(ParseJournalLine("3,104,1997-04-13,\"cut short", bad));
    // This line has its full twelve fields, so only the unknown state word can make it fail.
    EXPECT_FALSE(ParseJournalLine("3,104,1997-04-13,Payee,25.00,,lost,,,,,", bad));
}

TEST_F(PrintJournalTest, EachStepIsOnTheDiskBeforeTheNextAndTheNumberIsSavedAfterPrinted)
{
    std::vector<std::string> steps;
    // Called for each journal line, this notes what the settings file and the printer hold at that
    // very moment. The order of the steps is thus checked from outside and not from the journal's
    // own account.
    JournalLineWritten() = [&](const TJournalLine& line) {
        steps.push_back(IntToStr(line.Check) + " " + JournalStateText(line.State) + " job " +
                        IntToStr(line.Place.JobId) + " saved " + IntToStr(Stored()) + " printed " +
                        IntToStr(printer.Finished));
    };
    RunAfterLast({"104", "105"});
    // Five lines per check. Sent is written twice: before the document ends, with job 0, so a
    // crash during printing still leaves the place and title, and again once the job number is
    // known. Counted comes only after the new number is on disk: for 104, saved is 103 at printed
    // and 104 at counted.
    EXPECT_EQ(steps, (std::vector<std::string> {
                         "104 started job 0 saved 103 printed 0", "104 sent job 0 saved 103 printed 0",
                         "104 sent job 41 saved 103 printed 1", "104 printed job 41 saved 103 printed 1",
                         "104 counted job 41 saved 104 printed 1", "105 started job 0 saved 104 printed 1",
                         "105 sent job 0 saved 104 printed 1", "105 sent job 42 saved 104 printed 2",
                         "105 printed job 42 saved 104 printed 2", "105 counted job 42 saved 105 printed 2"}));
    // Each job has a title of its own, by which the queue finds it again.
    ASSERT_EQ(printer.Titles.size(), 2u);
    // Only the start of the title is compared. It holds the check number and the entry number, so
    // a check printed twice would get two different titles.
    EXPECT_EQ(printer.Titles[0].rfind("Pellory Check 104 #1 ", 0), 0u) << printer.Titles[0];
    EXPECT_EQ(printer.Titles[1].rfind("Pellory Check 105 #2 ", 0), 0u) << printer.Titles[1];
    EXPECT_EQ(Entry(2).Place.Title, printer.Titles[1]);
    EXPECT_EQ(ReadAll(Journal()).rfind(JournalHeader, 0), 0u);
}

TEST_F(PrintJournalTest, AJobThatFailsIsNotPrintedInTheJournalAndLeavesTheNumber)
{
    // Set before the run, so the queue reports the failure as soon as it is asked about the job.
    printer.Status = {TJobState::Failed, "printer jammed"};
    services.Boxes.AnswerUnexpected = true;
    RunAfterLast({"104"});
    EXPECT_EQ(Entry(1).Last.State, TJournalState::NotPrinted);
    EXPECT_NE(Entry(1).Last.Note.find("printer jammed"), std::string::npos);
    // The number stays at 103 in memory as well as on disk, so the next run by this criterion
    // picks 104 again.
    EXPECT_EQ(settings.LastCheckNumber, 103);
    EXPECT_EQ(Stored(), 103);
}

// An entry of check 105 left open by a crash, with LastCheckNumber 103 stored: what each place says.
struct TOpenCase {
    const char* Name;
    TJournalState Left;
    // Where the entry's sent line says the check went. For None the place stays empty.
    TJobPlace::TKind Kind;
    const char* File; // for a file place: what is at its final name (nullptr: nothing)
    TJobState Queue;
    int Answer; // the user's answer when asked, 0 when no question may come
    bool Printed;
};

TEST_F(PrintJournalTest, AnEntryLeftOpenIsSettledFromWhereItsCheckWentBeforeAnythingPrints)
{
    // The evidence for one place must not be mixed with another. The file cases and the started
    // case set the queue to Completed, yet a cut-off file still counts as not printed. A file
    // counts only when it is whole: the one ending in %%EOF gives 105, the one stopping at "1 0
    // obj" leaves 103. A question comes only when the queue is still pending or the place can tell
    // nothing.
    const TOpenCase cases[] = {
        {"started only", TJournalState::Started, TJobPlace::None, nullptr, TJobState::Completed, 0, false},
        {"whole file", TJournalState::Sent, TJobPlace::File, "%PDF-1.4\n...\n%%EOF\n", TJobState::Completed, 0, true},
        {"reserved empty file", TJournalState::Sent, TJobPlace::File, "", TJobState::Completed, 0, false},
        {"file cut short", TJournalState::Sent, TJobPlace::File, "%PDF-1.4\n1 0 obj", TJobState::Completed, 0, false},
        {"no file", TJournalState::Sent, TJobPlace::File, nullptr, TJobState::Completed, 0, false},
        {"queue completed", TJournalState::Sent, TJobPlace::Queue, nullptr, TJobState::Completed, 0, true},
        {"queue aborted", TJournalState::Sent, TJobPlace::Queue, nullptr, TJobState::Failed, 0, false},
        {"queue pending, counted", TJournalState::Sent, TJobPlace::Queue, nullptr, TJobState::Pending, Platform::mrYes,
         true},
        {"queue pending, cancelled", TJournalState::Sent, TJobPlace::Queue, nullptr, TJobState::Pending, Platform::mrNo,
         false},
        {"no scheduler, yes", TJournalState::Sent, TJobPlace::Queue, nullptr, TJobState::Unknown, Platform::mrYes,
         true},
        {"place unknown, no", TJournalState::Sent, TJobPlace::None, nullptr, TJobState::Unknown, Platform::mrNo, false},
        {"printed, not counted", TJournalState::Printed, TJobPlace::File, "%PDF-1.4\n%%EOF\n", TJobState::Completed, 0,
         true},
    };
    for (const TOpenCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // All cases share one fixture, so everything the previous case left is reset here.
        // Removing a file that does not exist is no error, which the first pass relies on.
        std::filesystem::remove(Journal());
        std::filesystem::remove(dir.File("check.pdf"));
        settings.LastCheckNumber = 103;
        SaveSettings(settings);
        services.Boxes.Shown.clear();
        printer.Cancelled.clear();
        printer.Status = {c.Queue, c.Queue == TJobState::Failed ? "aborted-by-system" : ""};
        TJobPlace place;
        place.Kind = c.Kind;
        if (c.Kind == TJobPlace::File) place.Where = dir.File("check.pdf");
        // Job 0 with a title is what the first sent line holds after a crash during printing, so
        // the queue has only the title to find the job by.
        if (c.Kind == TJobPlace::Queue) place = {TJobPlace::Queue, "Checks", 0, "Pellory Check 105 #7"};
        if (c.File) WriteAll(dir.File("check.pdf"), c.File);
        LeaveOpen(c.Left, place);

        // Answers are queued in the order the boxes come: the question first, if there is one,
        // then the notice of the result.
        if (c.Answer) services.Boxes.Answer(c.Answer);
        services.Boxes.Answer(Platform::mrOk);
        ASSERT_NE(PreparePrintJournal(settings, true), nullptr);

        const std::int32_t expected = c.Printed ? 105 : 103;
        EXPECT_EQ(settings.LastCheckNumber, expected);
        EXPECT_EQ(Stored(), expected);
        EXPECT_EQ(Texts(TMsgDlgType::Confirmation).size(), c.Answer ? 1u : 0u);
        const auto told = Texts(TMsgDlgType::Information);
        ASSERT_EQ(told.size(), 1u) << "the user is told once";
        EXPECT_NE(told[0].find(c.Printed ? "105 to Payee 105 for $25.00: printed"
                                         : "105 to Payee 105 for $25.00: not printed"),
                  std::string::npos)
            << told[0];
        EXPECT_NE(told[0].find("The last printed check number " + std::string(c.Printed ? "is now 105" : "stays 103")),
                  std::string::npos)
            << told[0];
        // Whatever the evidence, the entry must end in one of these two closed states; otherwise
        // the next start would settle it again.
        EXPECT_EQ(Entry(7).Last.State, c.Printed ? TJournalState::Counted : TJournalState::NotPrinted);
        // A job is cancelled only when the user says no and there is a queue to cancel it in.
        // Without the cancel, a pending check could still come out after being recorded as not
        // printed.
        EXPECT_EQ(printer.Cancelled.size(), c.Answer == Platform::mrNo && c.Kind == TJobPlace::Queue ? 1u : 0u);
        if (c.Queue == TJobState::Failed) EXPECT_NE(told[0].find("aborted-by-system"), std::string::npos);

        // Settled once: the next start finds nothing to tell.
        const std::size_t lines = ReadAll(Journal()).size();
        services.Boxes.Shown.clear();
        ASSERT_NE(PreparePrintJournal(settings, true), nullptr);
        EXPECT_TRUE(services.Boxes.Shown.empty());
        EXPECT_EQ(ReadAll(Journal()).size(), lines);
    }
}

TEST_F(PrintJournalTest, TheRunSettlesFirstThenGoesOnFromTheNumberFound)
{
    WriteAll(dir.File("check.pdf"), "%PDF-1.4\n%%EOF\n");
    // Check 105 went to a whole file but was never counted, so settling must raise the number from
    // 103 to 105 before the run selects its checks.
    LeaveOpen(TJournalState::Sent, {TJobPlace::File, dir.File("check.pdf"), 0, {}});
    services.Boxes.AnswerUnexpected = true;
    RunAfterLast({"104", "105", "106"});
    ASSERT_FALSE(services.Boxes.Shown.empty());
    // The first box is the notice about the old entry, so the user hears of it before the run says
    // anything.
    EXPECT_EQ(services.Boxes.Shown[0].Kind, TMsgDlgType::Information);
    // 104 and 105 are at or below the number found: only 106 prints.
    EXPECT_EQ(PrintedPayees(printer), std::vector<std::string> {"Payee 106"});
    EXPECT_EQ(Stored(), 106);
}

TEST_F(PrintJournalTest, TheNumberIsNeverLoweredAndACountedCheckNeverRaisesItAgain)
{
    // Printed, not counted, below the stored number.
    WriteAll(dir.File("check.pdf"), "%PDF-1.4\n%%EOF\n");
    // Check 90 is proved printed by its whole file, but 90 is below 103. The entry is closed as
    // Counted and the number stays as it is.
    TJournalLine low;
    low.Entry = 1;
    low.Check = 90;
    low.State = TJournalState::Printed;
    low.Place = {TJobPlace::File, dir.File("check.pdf"), 0, {}};
    AppendJournalLine(Journal(), low);
    // Counted long ago at 120; the user has since set the number back to 103.
    TJournalLine high = low;
    // The entry number must differ from the copied one, or both lines would be read as steps of a
    // single entry.
    high.Entry = 2;
    high.Check = 120;
    high.State = TJournalState::Counted;
    AppendJournalLine(Journal(), high);
    services.Boxes.AnswerUnexpected = true;
    ASSERT_NE(PreparePrintJournal(settings, true), nullptr);
    EXPECT_EQ(settings.LastCheckNumber, 103);
    EXPECT_EQ(Stored(), 103);
    EXPECT_TRUE(services.Boxes.Shown.empty()) << "nothing to tell";
    EXPECT_EQ(Entry(1).Last.State, TJournalState::Counted);
}

TEST_F(PrintJournalTest, ADamagedLineIsReportedOnceATornLastLineIsNotAndPrintingGoesOn)
{
    WriteAll(Journal(),
             std::string(JournalHeader) + "\nnot, a line of ours\n" + "1,104,1997-04-13,Payee 104,25.00,,started");
    services.Boxes.Answer(Platform::mrOk);
    RunAfterLast({"104"});
    const auto warnings = Texts(TMsgDlgType::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(Journal()), std::string::npos);
    EXPECT_NE(warnings[0].find("line 2)"), std::string::npos) << warnings[0];
    EXPECT_EQ(PrintedPayees(printer), std::vector<std::string> {"Payee 104"});
    // The new lines start on a line of their own after the torn one, and read back.
    const TJournalContents contents = ReadJournal(Journal());
    // The torn line also spoke of check 104 but is not taken as an entry; only the lines of this
    // run make one.
    ASSERT_EQ(contents.Entries.size(), 1u);
    EXPECT_EQ(contents.Entries[0].Last.State, TJournalState::Counted);
    // Once a line end follows it, the torn line reads as damage like any other.
    EXPECT_EQ(contents.DamagedLines, (std::vector<int> {2, 3}));

    services.Boxes.Shown.clear();
    services.Boxes.AnswerUnexpected = true;
    RunAfterLast({"105"});
    // The journal now holds two damaged lines, 2 and 3, and the second run still stays silent
    // about both.
    EXPECT_TRUE(Texts(TMsgDlgType::Warning).empty()) << "reported once";
}

TEST_F(PrintJournalTest, AJournalThatCannotBeWrittenStopsTheRunBeforeAnyCheckWithABox)
{
    std::filesystem::create_directory(Journal()); // nothing can be appended to it
    services.Boxes.Answer(Platform::mrOk);
    RunAfterLast({"104", "105"});
    const auto errors = Texts(TMsgDlgType::Error);
    // One box for two checks: the run stops at the first failed write and does not try the next
    // check.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(Journal()), std::string::npos);
    EXPECT_NE(errors[0].find("No check is printed until it can be"), std::string::npos) << errors[0];
    EXPECT_TRUE(PrintedPayees(printer).empty());
    EXPECT_EQ(Stored(), 103);
    // The extract is gone although nothing was printed, and the main window is back on screen, so
    // even this early stop ends the run in full.
    EXPECT_FALSE(Platform::FileExists(dir.File("Quickdat.QIF")));
    EXPECT_TRUE(main.Visible);
}

} // namespace
