/*
 * Records the steps of each print job as lines appended to a CSV file, and uses those lines at a
 * later start to settle jobs that were cut off. Lines with the same entry number belong to one
 * job, and the last of them gives its state, so a state changes by adding a line.
 * PreparePrintJournal comes first: it reads the file, resolves entries left open, raises
 * LastCheckNumber where needed and hands out the TPrintJournal for new jobs. Begin and Write then
 * append to the same file, and a failed append raises to the caller, who must not go on as if the
 * step were recorded.
 */
#include "PrintJournal.h"

#include "core/Dates.h"
#include "core/Texts.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Services.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <set>
#include <unordered_map>

namespace Pellory {

const char* const JournalFileName = "Pellory-journal.csv";
// The column order is shared with FormatJournalLine and with the field indexes in
// ParseJournalLine. ReadJournal knows the header by its leading "Entry,", so the first column's
// name cannot change alone.
const char* const JournalHeader = "Entry,Check,Date,Payee,Amount,When,State,Went to,Where,Job,Job title,Note";

namespace {

using Platform::MessageDlg;
using Platform::TJobPlace;
using Platform::TMsgDlgType;

// Exact when writing, but a minimum when reading: further columns at the end of a line are
// accepted and ignored.
constexpr int FieldCount = 12;

// Indexed by the value of TJournalState when writing, and searched to get that value back when
// reading. The order must follow the enumeration, and a changed text makes the lines already on
// disk unreadable.
const char* const StateTexts[] = {"started", "sent", "printed", "not printed", "counted"};
// Tied to the values of TJobPlace::TKind in the same two ways. The empty text at 0 is also what a
// kind outside 0 to 2 is written as.
const char* const KindTexts[] = {"", "PDF file", "print queue"};

std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

std::string IsoDate(TDateTime date)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    return std::to_string(year) + "-" + TwoDigits(month) + "-" + TwoDigits(day);
}

std::string NowText()
{
    const TDateTime now = Platform::Now();
    long long seconds = std::llround((now - std::floor(now)) * 86400.0);
    // Rounding can reach the next midnight: 23:59:59.7 is 86399.7 seconds and rounds to 86400,
    // which would be written as 24:00:00 on the old day. It is held at 23:59:59 instead.
    if (seconds >= 86400) seconds = 86399;
    return IsoDate(std::floor(now)) + " " + TwoDigits(static_cast<int>(seconds / 3600)) + ":" +
           TwoDigits(static_cast<int>(seconds / 60 % 60)) + ":" + TwoDigits(static_cast<int>(seconds % 60));
}

// Spaces at the edges need quotes too: ReadJournal strips blanks from the end of a line, so an
// unquoted note that ends in a space would come back shorter.
bool NeedsQuotes(const std::string& field)
{
    if (field.empty()) return false;
    if (field.front() == ' ' || field.back() == ' ') return true;
    return field.find_first_of(",\"\r\n") != std::string::npos;
}

// A quote inside a quoted field is doubled, the form SplitFields undoes: 5" pipe, with a comma,
// becomes "5"" pipe, with a comma".
std::string Quoted(const std::string& field)
{
    if (!NeedsQuotes(field)) return field;
    std::string text = "\"";
    for (char c : field) {
        if (c == '"') text += '"';
        text += c;
    }
    return text + "\"";
}

// The fields of one CSV line; False when a quoted field is not closed or is
// followed by anything but a comma.
bool SplitFields(const std::string& text, std::vector<std::string>& fields)
{
    fields.clear();
    std::size_t i = 0;
    for (;;) {
        std::string field;
        if (i < text.size() && text[i] == '"') {
            ++i;
            for (;;) {
                if (i >= text.size()) return false;
                if (text[i] == '"') {
                    // Two quotes in a row stand for one quote in the field; a single one closes
                    // it.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            if (i < text.size() && text[i] != ',') return false;
        } else {
            const std::size_t comma = text.find(',', i);
            field = text.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
            i = comma == std::string::npos ? text.size() : comma;
        }
        fields.push_back(std::move(field));
        // The end is tested before the comma is skipped, so a comma at the very end still yields a
        // last, empty field: "a," gives "a" and "". Lines with an empty note rely on this to reach
        // twelve fields.
        if (i >= text.size()) return true;
        ++i; // the comma
    }
}

bool ParseWhole64(const std::string& text, std::int64_t& value)
{
    // Eighteen digits stay below 10^18, well inside 64 bits, so the loop needs no overflow test.
    // Signs and blanks are refused as well.
    if (text.empty() || text.size() > 18) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool SamePlace(const TJobPlace& a, const TJobPlace& b)
{
    return a.Kind == b.Kind && a.Where == b.Where && a.JobId == b.JobId && a.Title == b.Title;
}

std::string CheckText(const TJournalLine& line)
{
    return "Check Number " + IntToStr(line.Check) + " to " + line.Payee + " for $" + line.Amount;
}

std::string PlaceText(const TJobPlace& place)
{
    switch (place.Kind) {
    case TJobPlace::File: return "the file " + place.Where;
    case TJobPlace::Queue:
        return "the print queue \"" + place.Where + "\"" +
               (place.JobId > 0 ? " (job " + IntToStr(place.JobId) + ")" : "");
    default: return "the printer";
    }
}

// What became of a check whose entry a crash left open.
struct TFinding {
    // A copy, from which the line that records the finding takes its check data, entry number and
    // place.
    TJournalEntry Entry;
    bool Printed = false;
    std::string Note; // for the journal and the user
};

// Decides from the recorded state first, then from the file or the print queue, and asks the user
// only when these leave it open. It can show boxes and cancel a job, but writes nothing to the
// journal; PreparePrintJournal does that with the result.
TFinding Resolve(const TJournalEntry& entry)
{
    TFinding finding {entry, false, {}};
    const TJobPlace& place = entry.Place;
    // Only a job that was sent can have come out: the file's final name and the
    // print queue are reached after the step that writes "sent".
    if (entry.Last.State == TJournalState::Started) {
        finding.Note = "its job had not begun";
        return finding;
    }
    if (place.Kind == TJobPlace::File) {
        finding.Printed = IsWholePdf(place.Where);
        finding.Note = finding.Printed ? "the file " + place.Where + " is there whole"
                                       : "the file " + place.Where + " was not finished";
        return finding;
    }
    Platform::IPrinter* printer = Platform::Services().Printer;
    Platform::TJobStatus status;
    // The print system is asked only about a queued job; otherwise status keeps its initial
    // values.
    if (printer && place.Kind == TJobPlace::Queue) status = printer->JobStatus(place);
    const std::string reason = status.Reason.empty() ? std::string() : " (" + status.Reason + ")";
    switch (status.State) {
    case Platform::TJobState::Completed:
        finding.Printed = true;
        finding.Note = PlaceText(place) + " completed it";
        return finding;
    case Platform::TJobState::Failed: finding.Note = PlaceText(place) + " did not print it" + reason; return finding;
    case Platform::TJobState::Pending: {
        const bool count =
            MessageDlg(CheckText(entry.Last) + " is still waiting in " + PlaceText(place) + reason +
                           ".\rCount it as printed?\r\rYes: it is counted as printed and not printed again."
                           "\rNo: its job is cancelled and the check can be printed again.",
                       TMsgDlgType::Confirmation, Platform::mbYes | Platform::mbNo) == Platform::mrYes;
        // With Yes the job stays in the queue and is counted at once, before it has come out.
        if (count) {
            finding.Printed = true;
            finding.Note = "still waiting in " + PlaceText(place) + "; counted as printed by the user";
            return finding;
        }
        // The cancel comes before the second look at the job. Looking first would miss a job that
        // finishes between the look and the cancel, and its check could then be printed twice.
        printer->CancelJob(place);
        // A job that finished while the user was asked is printed all the same.
        finding.Printed = printer->JobStatus(place).State == Platform::TJobState::Completed;
        finding.Note = finding.Printed ? PlaceText(place) + " completed it before it could be cancelled"
                                       : "its job in " + PlaceText(place) + " was cancelled by the user";
        return finding;
    }
    case Platform::TJobState::Unknown: break;
    }
    // Only the user can tell now. A "sent" entry without a file or queue can also end here, and
    // the box then speaks of "the printer".
    finding.Printed =
        MessageDlg("Pellory was stopped while " + CheckText(entry.Last) + " was being printed on " + PlaceText(place) +
                       ", and the print system cannot say whether it came out.\rWas it printed?\r\r"
                       "Yes: it is counted as printed and not printed again.\rNo: it can be printed again.",
                   TMsgDlgType::Confirmation, Platform::mbYes | Platform::mbNo) == Platform::mrYes;
    finding.Note = finding.Printed ? "counted as printed by the user" : "counted as not printed by the user";
    return finding;
}

// The journals already warned about, kept until the program ends. The journal is prepared again
// for each print run, and without this the same warning would return each time.
std::set<std::string>& DamageReported()
{
    static std::set<std::string> paths;
    return paths;
}

void ReportDamage(const std::string& path, const std::vector<int>& lines)
{
    // The empty list is tested first, so that an undamaged journal does not use up the one warning
    // for its path.
    if (lines.empty() || !DamageReported().insert(path).second) return;
    std::string numbers;
    // At most ten line numbers are named: twelve damaged lines give the first ten and then ",
    // ...".
    for (std::size_t i = 0; i < lines.size() && i < 10; ++i) numbers += (i ? ", " : "") + IntToStr(lines[i]);
    if (lines.size() > 10) numbers += ", ...";
    MessageDlg("The print journal " + path + " has lines that cannot be read (line " + numbers +
                   "). They were passed over: a check that one of them names is not looked at again.",
               TMsgDlgType::Warning, Platform::mbOK);
}

// Carries over the entry number and the check's data and renews the rest, time included. The kept
// entry number is what makes ReadJournal take the result as the next state of the same job.
TJournalLine LineFor(const TJournalLine& from, TJournalState state, const TJobPlace& place, const std::string& note)
{
    TJournalLine line = from;
    line.State = state;
    line.Place = place;
    line.Note = note;
    line.When = NowText();
    return line;
}

} // namespace

const char* JournalStateText(TJournalState state) { return StateTexts[static_cast<int>(state)]; }

std::string JournalPath(const TSettings& settings)
{
    const std::string& dir = settings.ProgramDir;
    if (!dir.empty() && dir.back() == '/') return dir + JournalFileName;
    return dir + "/" + JournalFileName;
}

std::string FormatJournalLine(const TJournalLine& line)
{
    // A job number of 0 or less is written as an empty field, which ParseJournalLine reads as no
    // number given. The line end is left to AppendJournalLine.
    const std::string fields[FieldCount] = {
        std::to_string(line.Entry),
        IntToStr(line.Check),
        line.Date,
        line.Payee,
        line.Amount,
        line.When,
        JournalStateText(line.State),
        KindTexts[line.Place.Kind >= 0 && line.Place.Kind <= 2 ? line.Place.Kind : 0],
        line.Place.Where,
        line.Place.JobId > 0 ? std::to_string(line.Place.JobId) : std::string(),
        line.Place.Title,
        line.Note,
    };
    std::string text;
    for (int i = 0; i < FieldCount; ++i) text += (i ? "," : "") + Quoted(fields[i]);
    return text;
}

// Works on a separate record and hands it over only when each field it checks has passed, so line
// is unchanged when the answer is False.
bool ParseJournalLine(const std::string& raw, TJournalLine& line)
{
    std::string text = raw;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    std::vector<std::string> fields;
    if (!SplitFields(text, fields) || fields.size() < FieldCount) return false;
    TJournalLine parsed;
    std::int32_t check = 0;
    std::int64_t job = 0;
    if (!ParseWhole64(fields[0], parsed.Entry) || !TryStrToInt(fields[1], check)) return false;
    parsed.Check = check;
    parsed.Date = fields[2];
    parsed.Payee = fields[3];
    parsed.Amount = fields[4];
    parsed.When = fields[5];
    const auto state = std::find(std::begin(StateTexts), std::end(StateTexts), fields[6]);
    if (state == std::end(StateTexts)) return false;
    parsed.State = static_cast<TJournalState>(state - std::begin(StateTexts));
    const auto kind = std::find(std::begin(KindTexts), std::end(KindTexts), fields[7]);
    if (kind == std::end(KindTexts)) return false;
    parsed.Place.Kind = static_cast<TJobPlace::TKind>(kind - std::begin(KindTexts));
    parsed.Place.Where = fields[8];
    if (!fields[9].empty()) {
        // The journal's number is read in 64 bits but JobId is an int, so a larger one makes the
        // line unreadable rather than being cut to some other job's number.
        if (!ParseWhole64(fields[9], job) || job > 0x7FFFFFFF) return false;
        parsed.Place.JobId = static_cast<int>(job);
    }
    parsed.Place.Title = fields[10];
    parsed.Note = fields[11];
    line = std::move(parsed);
    return true;
}

// Folds the lines into one TJournalEntry per entry number, in the order in which the numbers first
// appear. A missing file gives an empty result with Exists False; a file that cannot be read
// raises.
TJournalContents ReadJournal(const std::string& path)
{
    TJournalContents contents;
    if (!Platform::FileExists(path)) return contents;
    contents.Exists = true;
    std::string bytes;
    {
        Platform::TReadFile file(path);
        char buffer[65536];
        while (const std::size_t n = file.ReadSome(buffer, sizeof buffer)) bytes.append(buffer, n);
    }
    // Positions rather than pointers, since adding to Entries may move its elements.
    std::unordered_map<std::int64_t, std::size_t> index; // entry number to its place in Entries
    std::size_t start = 0;
    int number = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\n', start);
        const bool complete = end != std::string::npos;
        const std::string text = bytes.substr(start, complete ? end - start : std::string::npos);
        start = complete ? end + 1 : bytes.size();
        // Header and blank lines are counted too, so that the numbers in the damage warning are
        // true line numbers of the file.
        ++number;
        std::string bare = text;
        while (!bare.empty() && (bare.back() == '\r' || bare.back() == ' ' || bare.back() == '\t')) bare.pop_back();
        if (bare.empty() || bare.rfind("Entry,", 0) == 0) continue;
        TJournalLine line;
        // A last line without its line end is still taken when it parses.
        if (!ParseJournalLine(bare, line)) {
            // A last line without its line end was cut short by a crash: its step never counted.
            if (complete) contents.DamagedLines.push_back(number);
            continue;
        }
        // The highest number, not the one read last: a line added at a later start repeats an old
        // entry number. New jobs count on from here.
        contents.LastEntry = std::max(contents.LastEntry, line.Entry);
        // The position is taken before the entry is added, so it is the place the new entry will
        // get; for a known number it is ignored.
        const auto [at, added] = index.try_emplace(line.Entry, contents.Entries.size());
        if (added) {
            contents.Entries.push_back({line, line.Place});
            continue;
        }
        TJournalEntry& found = contents.Entries[at->second];
        // A line without a place leaves the earlier one standing, so where the job went is not
        // lost. This must come before line is moved away below.
        if (line.Place.Kind != TJobPlace::None) found.Place = line.Place;
        found.Last = std::move(line);
    }
    return contents;
}

void AppendJournalLine(const std::string& path, const TJournalLine& line)
{
    std::string text;
    if (!Platform::FileExists(path))
        text = std::string(JournalHeader) + "\n";
    else {
        // A crash in the middle of a line leaves it without its line end; the next line starts on its own.
        const std::string last = Platform::LastBytes(path, 1);
        if (!last.empty() && last != "\n") text = "\n";
    }
    text += FormatJournalLine(line) + "\n";
    // Header or missing line end, and the line itself, go out in one append. The observer below
    // hears of the line only after this has returned without raising.
    Platform::AppendDurably(path, text);
    if (JournalLineWritten()) JournalLineWritten()(line);
}

std::int64_t TPrintJournal::Begin(const TCheckRecord& check)
{
    // The number is used up even when the write fails, so a later job cannot share an entry with a
    // line that may have reached the file in part.
    const std::int64_t entry = ++lastEntry_;
    // Kept for JobTitle, which must therefore be called after Begin and before the next check's
    // Begin.
    begun_ = NowText();
    Write(entry, check, TJournalState::Started);
    return entry;
}

void TPrintJournal::Write(std::int64_t entry, const TCheckRecord& check, TJournalState state,
                          const Platform::TJobPlace& place, const std::string& note)
{
    // Each step repeats the check's data in full, so the last line of an entry is enough for the
    // messages at the next start.
    TJournalLine line;
    line.Entry = entry;
    line.Check = check.Number;
    line.Date = IsoDate(check.Date);
    line.Payee = check.Payee;
    line.Amount = check.Amount;
    line.When = NowText();
    line.State = state;
    line.Place = place;
    line.Note = note;
    AppendJournalLine(path_, line);
}

std::string TPrintJournal::JobTitle(std::int64_t entry, const TCheckRecord& check) const
{
    // Entry number and start time tell apart two jobs for the same check, as when 1042 is printed
    // again: "#7" the first time, perhaps "#9" the second.
    return "Pellory Check " + IntToStr(check.Number) + " #" + std::to_string(entry) + " " + begun_;
}

// A PDF file closes with the marker %%EOF, so a file cut off while being written lacks it near its
// end. A file that is missing or cannot be read counts as not whole, and its check as not printed.
bool IsWholePdf(const std::string& path)
{
    try {
        if (!Platform::FileExists(path)) return false;
        const std::string tail = Platform::LastBytes(path, 64);
        return tail.size() >= 5 && tail.find("%%EOF") != std::string::npos;
    } catch (const Platform::EInOutError&) {
        return false;
    }
}

std::function<void(const TJournalLine&)>& JournalLineWritten()
{
    // One observer for the whole program, set by assigning through the returned reference; while
    // it is empty, AppendJournalLine passes it over.
    static std::function<void(const TJournalLine&)> observer;
    return observer;
}

// Answers null, after an error box, when the journal cannot be read or written, and the caller
// must then print nothing. The order matters: findings are written first, then the number is
// saved, then the entries are marked counted, so a crash between two steps leaves work that the
// next start can pick up.
std::unique_ptr<TPrintJournal> PreparePrintJournal(TSettings& settings, bool requireWritable)
{
    const std::string path = JournalPath(settings);
    TJournalContents contents;
    try {
        contents = ReadJournal(path);
    } catch (const Platform::Exception& e) {
        MessageDlg("The print journal " + path + " cannot be read: " + e.what() +
                       ".\rNo check is printed until it can be read.",
                   TMsgDlgType::Error, Platform::mbOK);
        return nullptr;
    }
    ReportDamage(path, contents.DamagedLines);

    std::vector<TFinding> open;         // entries a crash left open, resolved now
    std::vector<TJournalEntry> toCount; // printed, not yet counted
    // Starts at the saved number, so the journal can raise it but not lower it.
    std::int32_t highest = settings.LastCheckNumber;
    for (const TJournalEntry& entry : contents.Entries) {
        switch (entry.Last.State) {
        case TJournalState::Started:
        case TJournalState::Sent: open.push_back(Resolve(entry)); break;
        case TJournalState::Printed: toCount.push_back(entry); break;
        // "not printed" and "counted" are final states and need no work.
        default: break;
        }
    }
    try {
        for (TFinding& finding : open) {
            // Written before the settings are saved: after another crash the entry reads as
            // printed or not printed, and the user is not asked again.
            AppendJournalLine(path, LineFor(finding.Entry.Last,
                                            finding.Printed ? TJournalState::Printed : TJournalState::NotPrinted,
                                            finding.Entry.Place, "found at the next start: " + finding.Note));
            if (finding.Printed) toCount.push_back(finding.Entry);
        }
    } catch (const Platform::Exception& e) {
        MessageDlg("The print journal " + path + " cannot be written: " + e.what() +
                       ".\rNo check is printed until it can be written.",
                   TMsgDlgType::Error, Platform::mbOK);
        return nullptr;
    }
    // With 1040 saved and checks 1041 and 1043 printed, highest becomes 1043. An entry at or below
    // the saved number changes nothing here but is still marked counted later.
    for (const TJournalEntry& entry : toCount) highest = std::max(highest, entry.Last.Check);
    const std::int32_t before = settings.LastCheckNumber;
    // Stays True when the number need not rise: there is nothing to save, so the entries can be
    // marked counted right away.
    bool counted = true;
    if (highest > settings.LastCheckNumber) {
        settings.LastCheckNumber = highest;
        counted = SaveSettingsReported(settings);
    }

    // Printed entries whose number was already saved are settled without a box.
    if (!open.empty() || settings.LastCheckNumber != before) {
        std::string text = "Pellory was stopped while checks were being printed. The print journal shows:";
        for (const TFinding& finding : open)
            text += "\r" + CheckText(finding.Entry.Last) + ": " + (finding.Printed ? "printed" : "not printed") + " (" +
                    finding.Note + ")";
        for (const TJournalEntry& entry : toCount) {
            const bool found = std::any_of(open.begin(), open.end(),
                                           [&](const TFinding& f) { return f.Entry.Last.Entry == entry.Last.Entry; });
            // Entries resolved just now are listed above already; of the others, only those above
            // the old number are news to the user.
            if (!found && entry.Last.Check > before)
                text += "\r" + CheckText(entry.Last) + ": printed (its number was not saved yet)";
        }
        text += settings.LastCheckNumber != before
                    ? "\r\rThe last printed check number is now " + IntToStr(settings.LastCheckNumber) + "."
                    : "\r\rThe last printed check number stays " + IntToStr(settings.LastCheckNumber) + ".";
        MessageDlg(text, TMsgDlgType::Information, Platform::mbOK);
    }

    try {
        // Only once the settings file holds the number: otherwise the next start counts them again.
        if (counted)
            for (const TJournalEntry& entry : toCount)
                AppendJournalLine(path, LineFor(entry.Last, TJournalState::Counted, entry.Place, {}));
        // Tries the journal before a check goes to the printer, even when there was nothing to
        // record: a new file gets its header, an existing one an empty append. Filling the
        // select-checks list does without this, as its PRINT prepares the journal again.
        if (requireWritable) {
            if (!Platform::FileExists(path))
                Platform::AppendDurably(path, std::string(JournalHeader) + "\n");
            else
                Platform::AppendDurably(path, std::string());
        }
    } catch (const Platform::Exception& e) {
        MessageDlg("The print journal " + path + " cannot be written: " + e.what() +
                       ".\rNo check is printed until it can be written.",
                   TMsgDlgType::Error, Platform::mbOK);
        return nullptr;
    }
    // The lines added above reuse existing entry numbers, so LastEntry is still the highest: after
    // 7, the first Begin gives 8.
    return std::make_unique<TPrintJournal>(path, contents.LastEntry);
}

} // namespace Pellory
