// The print journal beside the settings file: a line for every step of every
// check's print job, appended and flushed to the disk before the step after it,
// so that a check whose job a crash cut short is found at the next start and
// counted exactly once. A plain CSV file that the user can open.
#pragma once
#include "checkdata/CheckFile.h"
#include "core/Settings.h"
#include "platform/Printer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Pellory {

extern const char* const JournalFileName; // "Pellory-journal.csv"
extern const char* const JournalHeader;   // the first line of a new journal, without its line end

// The journal's full name in the program directory.
std::string JournalPath(const TSettings& settings);

// The steps of one check, in the order they are written. A check that reached
// Printed is on paper (or in its PDF file); Counted follows once the settings
// file holds its number (or did not need it), so that a check already counted
// never raises LastCheckNumber again after the user lowered it.
enum class TJournalState { Started, Sent, Printed, NotPrinted, Counted };
const char* JournalStateText(TJournalState state);

// One line of the journal.
struct TJournalLine {
    std::int64_t Entry = 0; // the same for every line of one check's job
    std::int32_t Check = 0;
    std::string Date;   // the check's date, yyyy-mm-dd
    std::string Payee;  // Windows-1252, as the extract has it
    std::string Amount; // as the extract has it
    std::string When;   // when the line was written, local time yyyy-mm-dd hh:mm:ss
    TJournalState State = TJournalState::Started;
    Platform::TJobPlace Place;
    std::string Note;
};

// A line's CSV text (without its line end) and back. Fields holding a comma, a
// double quote, a line end or blanks at an end are quoted, a double quote
// inside doubled; all other bytes stay as they are. ParseJournalLine answers
// False for a line that is none of the journal's.
std::string FormatJournalLine(const TJournalLine& line);
bool ParseJournalLine(const std::string& text, TJournalLine& line);

// Everything the journal says: the last line of each entry with the place it
// last named, in the order the entries began, and the numbers of the lines that
// could not be read (the header and a last line cut short by a crash are not
// counted as damage).
struct TJournalEntry {
    TJournalLine Last;         // the entry's last line
    Platform::TJobPlace Place; // the last place any of its lines named
};
struct TJournalContents {
    std::vector<TJournalEntry> Entries;
    std::vector<int> DamagedLines;
    std::int64_t LastEntry = 0;
    bool Exists = false;
};
// Raises EInOutError when the journal exists and cannot be read.
TJournalContents ReadJournal(const std::string& path);

// The journal of one run: appends the steps of each check it prints. Every
// append is on the disk when it returns and raises EInOutError when it fails.
class TPrintJournal {
public:
    TPrintJournal(std::string path, std::int64_t lastEntry) : path_(std::move(path)), lastEntry_(lastEntry) {}

    // Starts the entry of a check that is about to be printed; answers its number.
    std::int64_t Begin(const TCheckRecord& check);
    void Write(std::int64_t entry, const TCheckRecord& check, TJournalState state,
               const Platform::TJobPlace& place = {}, const std::string& note = {});
    // The print job's title of an entry, unique so that the job can be found again in a print queue.
    std::string JobTitle(std::int64_t entry, const TCheckRecord& check) const;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::int64_t lastEntry_;
    std::string begun_; // when the entry of the current check began
};

// Appends a line to the journal (one write, flushed); a journal whose last
// line was cut short by a crash gets a line end first. A missing journal is
// created with its header line.
void AppendJournalLine(const std::string& path, const TJournalLine& line);

// Before anything is printed (at start-up and at the start of every run):
// resolves every entry that a crash left open, from where its check went (a
// PDF file that is there whole; the print queue's word on the job; the user
// when neither can tell), appends what was found, raises LastCheckNumber to
// the highest check found printed (it is never lowered) and saves it, and
// tells the user in one box. Reports a damaged journal once per process.
// With requireWritable, also makes sure that the journal can be written and
// answers False, after an error box, when it cannot: no check is printed then.
// Answers the journal for the run (a null journal when printing must not go on).
std::unique_ptr<TPrintJournal> PreparePrintJournal(TSettings& settings, bool requireWritable);

// The whole PDF file of a finished check: not empty and ending with its end-of-file marker.
bool IsWholePdf(const std::string& path);

// Called with every line once it is on the disk; nothing is installed in the program.
// The kill tests stop a run at a chosen line through it.
std::function<void(const TJournalLine&)>& JournalLineWritten();

} // namespace Pellory
