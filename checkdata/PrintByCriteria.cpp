#include "PrintByCriteria.h"

#include "checkdata/PrintJournal.h"
#include "checkdata/TextFile.h"
#include "core/CriteriaLine.h"
#include "core/Texts.h"
#include "core/WindowPorts.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/FileWaits.h"
#include "platform/Services.h"
#include "printing/AmountToWords.h"
#include "printing/JobWait.h"
#include "printing/PrintCheck.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>

namespace Pellory {

const char* const ExtractMissingText = "Quicken Data file does not exist!";
const char* const ExtractLockedText = "Unable to open Quicken Data file!";
const char* const NoChecksTodayText = "No Checks to Print with Todays Date!";
const char* const NoChecksInDateRangeText = "No Checks to Print within Date Range!";
const char* const CheckDataOpenFailedText = "Unable to open Check Data File \"Quickdat\"!";

namespace {

using Platform::MessageDlg;
using Platform::TMsgDlgType;

constexpr double SecondsPerDay = 86400.0;
// A wait that ends at a limit ends this far past it, so that the limit has been passed.
constexpr double LimitMargin = 0.001;
const char* const ExtractFileName = "Quickdat.QIF";

std::string LastChars(const std::string& text, std::size_t count)
{
    return text.size() <= count ? text : text.substr(text.size() - count);
}

const TCheck& SelectedCheckType(const TSettings& settings)
{
    if (settings.CheckTypeIndex < 0 || settings.CheckTypeIndex > 2)
        throw Platform::Exception("The check type of the settings (" + IntToStr(settings.CheckTypeIndex) +
                                  ") is none of the three");
    return settings.CheckTypes[settings.CheckTypeIndex];
}

// An amount that the check cannot show whole (cut by the amount field, or
// beyond the words for it) is never printed, and not asked for either.
bool WarnIfAmountTooLarge(const TCheckRecord& check)
{
    const bool fits = check.AmountRest.empty() && AmountFitsCheck(check.Amount);
    if (fits && AmountWordsComeOutRight(check.Amount)) return false;
    MessageDlg("Check Number " + IntToStr(check.Number) + " to " + check.Payee + " for $" + check.Amount +
                   check.AmountRest +
                   (fits ? " is not printed: its amount has no comma before the thousands, so its words would be wrong."
                         : " is not printed: a check can show amounts up to $999,999.99."),
               TMsgDlgType::Warning, Platform::mbOK);
    return true;
}

// A job that failed: the failure is what the user sees, whether or not the
// journal takes the line (without it, the next start looks for the job itself).
void NoteNotPrinted(TPrintJournal& journal, std::int64_t entry, const TCheckRecord& check,
                    const Platform::TJobPlace& place, const std::string& why)
{
    try {
        journal.Write(entry, check, TJournalState::NotPrinted, place, why);
    } catch (const std::exception&) {
    }
}

// One check's job, each step in the journal before the next: the entry before
// the job starts, where it goes once it has begun, printed once the print
// system has finished it, and counted once the settings file holds its number.
void PrintJournaled(TSettings& settings, TPrintJournal& journal, const TCheckRecord& check)
{
    const std::int64_t entry = journal.Begin(check);
    Platform::TJobPlace place;
    bool begun = false;
    TCheckJob job;
    job.Title = journal.JobTitle(entry, check);
    job.Begun = [&](Platform::IPrinter& printer) {
        place = printer.JobPlace();
        journal.Write(entry, check, TJournalState::Sent, place);
        begun = true;
    };
    try {
        // A job that fails raises here, before the number is counted as printed.
        PrintCheck(settings, check, SelectedCheckType(settings), job);
    } catch (const std::exception& e) {
        // Nothing was handed over: the job was thrown away before its end.
        NoteNotPrinted(journal, entry, check, place, e.what());
        throw;
    }
    if (begun) {
        Platform::IPrinter& printer = *Platform::Services().Printer;
        const Platform::TJobPlace went = printer.JobPlace();
        if (went.Kind != Platform::TJobPlace::None &&
            (went.Kind != place.Kind || went.Where != place.Where || went.JobId != place.JobId)) {
            place = went;
            journal.Write(entry, check, TJournalState::Sent, place);
        }
        try {
            WaitForJob(printer, place, "Check " + IntToStr(check.Number));
        } catch (const Platform::EPrinter& e) {
            NoteNotPrinted(journal, entry, check, place, e.what());
            throw;
        }
    }
    // A check stopped by an Abort to a bitmap box still moves the number on, as after every Yes.
    std::exception_ptr unrecorded;
    try {
        journal.Write(entry, check, begun ? TJournalState::Printed : TJournalState::NotPrinted, place,
                      begun ? std::string() : "stopped before its job began");
    } catch (...) {
        // The check is out: it is counted all the same, and the run ends after.
        unrecorded = std::current_exception();
    }
    bool kept = true;
    if (settings.LastCheckNumber < check.Number) {
        settings.LastCheckNumber = check.Number;
        kept = SaveSettingsReported(settings);
    }
    if (unrecorded) std::rethrow_exception(unrecorded);
    if (kept) journal.Write(entry, check, TJournalState::Counted, place);
}

// answerYes carries the answer to the last confirmation; it starts as Yes, so
// with confirmations off every check handed here is printed.
void ConfirmAndPrint(TSettings& settings, TPrintJournal& journal, const TCheckRecord& check, bool& answerYes,
                     bool indentDate)
{
    if (WarnIfAmountTooLarge(check)) return;
    if (!settings.SkipConfirmations)
        answerYes = MessageDlg(ConfirmPrompt(check, indentDate), TMsgDlgType::Confirmation,
                               Platform::mbYes | Platform::mbNo) == Platform::mrYes;
    if (!answerYes) return;
    PrintJournaled(settings, journal, check);
}

bool IsWithinDays(TDateTime date, TDateTime from, TDateTime to)
{
    return std::floor(from) <= date && date <= std::floor(to);
}

// Criteria 1 to 16: every check that meets the criterion is confirmed and printed, in the order of the extract.
void RunOverChecks(TSettings& settings, TPrintJournal& journal, ICheckSource& source, std::uint8_t criterion)
{
    TCheckRecord record;
    bool isCheck = false;
    bool atEnd = false;
    bool anyMatch = false;
    bool answerYes = true;
    do {
        source.Read(record, isCheck, atEnd);
        if (!isCheck) continue;
        bool meets = false;
        switch (criterion) {
        case CriterionToday: meets = record.Date == Platform::Date(); break;
        case CriterionDateRange: meets = IsWithinDays(record.Date, settings.DateFrom, settings.DateTo); break;
        // The bar rises with every check printed in this run.
        case CriterionAfterLast: meets = record.Number > settings.LastCheckNumber; break;
        case CriterionFromNumber: meets = record.Number >= settings.StartNumber; break;
        case CriterionNumberRange:
            meets = settings.RangeStart <= record.Number && record.Number <= settings.RangeEnd;
            break;
        default: break;
        }
        if (!meets) continue;
        anyMatch = true;
        ConfirmAndPrint(settings, journal, record, answerYes, criterion == CriterionNumberRange);
    } while (!atEnd);

    if (anyMatch) return;
    std::string text;
    switch (criterion) {
    case CriterionToday: text = NoChecksTodayText; break;
    case CriterionDateRange: text = NoChecksInDateRangeText; break;
    case CriterionAfterLast: text = "No Checks to Print After Check Number " + IntToStr(settings.LastCheckNumber); break;
    case CriterionFromNumber:
        text = "No Checks to Print At Check Number " + IntToStr(settings.StartNumber) + " or beyond!";
        break;
    case CriterionNumberRange:
        text = "No Checks to Print Between Check Number " + IntToStr(settings.RangeStart) + " and " +
               IntToStr(settings.RangeEnd) + "!";
        break;
    default: return;
    }
    MessageDlg(text, TMsgDlgType::Information, Platform::mbOK);
}

// The source that the select-checks list's PRINT reads again, while the list is up.
const TCheckSourceOpener* listSource = nullptr;

// Criterion 32: the list is filled with the last check of the extract at the
// top; the extract is closed while the user chooses, and read again by PRINT.
void RunPickFromList(TSettings& settings, std::unique_ptr<ICheckSource>& extract, const TCheckSourceOpener& reopen)
{
    ISelectChecksList* list = WindowPorts().SelectChecks;
    if (!list) throw std::logic_error("no select-checks list installed");
    list->ClearList();
    TCheckRecord record;
    bool isCheck = false;
    bool atEnd = false;
    do {
        extract->Read(record, isCheck, atEnd);
        if (IsListed(settings, record, isCheck)) list->AddLine(ListLine(record));
    } while (!atEnd);
    extract.reset();
    struct TListSource {
        const TCheckSourceOpener* saved = listSource;
        ~TListSource() { listSource = saved; }
    } restore;
    listSource = &reopen;
    list->ShowList();
}

TCheckSourceOpener ExtractOpener(const TSettings& settings)
{
    const std::string path = ExtractPath(settings);
    return {"Quickdat", [path] { return std::unique_ptr<ICheckSource>(std::make_unique<TExtractSource>(path)); }};
}

void RunCriterion(TSettings& settings, std::unique_ptr<ICheckSource>& extract, const TCheckSourceOpener& reopen)
{
    const std::uint8_t criterion = settings.PrintCriteria();
    // What a crash left open is settled first: the list and the runs go by LastCheckNumber.
    std::unique_ptr<TPrintJournal> journal;
    if (criterion != 0 && (criterion & (criterion - 1)) == 0 && criterion <= CriterionFromList) {
        journal = PreparePrintJournal(settings, criterion != CriterionFromList);
        if (!journal) {
            extract.reset();
            return;
        }
    }
    switch (criterion) {
    case CriterionToday:
    case CriterionDateRange:
    case CriterionAfterLast:
    case CriterionFromNumber:
    case CriterionNumberRange: RunOverChecks(settings, *journal, *extract, criterion); break;
    case CriterionFromList: RunPickFromList(settings, extract, reopen); break;
    default: break; // no run, no message
    }
    extract.reset();
}

void ShowMainWindow()
{
    if (IMainWindow* main = WindowPorts().Main) main->ShowMain();
}

void BringMainToFront()
{
    if (IMainWindow* main = WindowPorts().Main) main->BringToFront();
}

} // namespace

std::string ExtractPath(const TSettings& settings)
{
    const std::string& dir = settings.ProgramDir;
    if (!dir.empty() && dir.back() == '/') return dir + ExtractFileName;
    return dir + "/" + ExtractFileName;
}

std::string ConfirmPrompt(const TCheckRecord& check, bool indentDate)
{
    return "Print Check Number: " + IntToStr(check.Number) + "\r" + "Pay To: " + check.Payee + "\r" + "For $" +
           check.Amount + "\r" + (indentDate ? "    Date: " : "Date: ") + FormatDate(check.Date);
}

bool IsListed(const TSettings& settings, const TCheckRecord& check, bool isCheck)
{
    if (!isCheck) return false;
    // Every check from the last printed number on is listed.
    if (check.Number >= settings.LastCheckNumber) return true;
    const bool withinDays = !settings.ListByDays || check.Date >= Platform::Date() - settings.ListDaysPrior;
    // In 64 bits: a negative or large number of check numbers back must not wrap around.
    const bool withinNumbers =
        !settings.ListByNumbers || static_cast<std::int64_t>(check.Number) >=
                                       static_cast<std::int64_t>(settings.LastCheckNumber) - settings.ListNumbersPrior;
    return withinDays && withinNumbers;
}

std::string ListLine(const TCheckRecord& check)
{
    return IntToStr(check.Number) + "  " + LastChars(std::string(10, ' ') + FormatDate(check.Date), 18) + "  " +
           LastChars(std::string(36, ' ') + check.Payee, 30) + "  " +
           LastChars(std::string(13, ' ') + "$" + check.Amount, 12);
}

void RunPrintCriterion(TSettings& settings, std::unique_ptr<ICheckSource> source, const TCheckSourceOpener& reopen)
{
    RunCriterion(settings, source, reopen);
}

bool PrintSelectedChecks(TSettings& settings, const std::vector<std::string>& lines, const std::vector<bool>& selected)
{
    std::unique_ptr<ICheckSource> extract;
    const TCheckSourceOpener source = listSource ? *listSource : ExtractOpener(settings);
    try {
        extract = source.Open();
    } catch (const Platform::EInOutError&) {
        MessageDlg("Unable to open Check Data File \"" + source.Name + "\"!", TMsgDlgType::Error, Platform::mbOK);
        return false;
    }
    const std::unique_ptr<TPrintJournal> journal = PreparePrintJournal(settings, true);
    if (!journal) return true;
    TCheckRecord record;
    bool isCheck = false;
    bool atEnd = false;
    bool answerYes = true;
    // From the bottom line up: the order of the extract.
    for (std::size_t i = lines.size(); i > 0 && !atEnd; --i) {
        const std::size_t index = i - 1;
        if (index >= selected.size() || !selected[index]) continue;
        const std::string& line = lines[index];
        std::int32_t number = 0;
        if (!TryStrToInt(line.substr(0, line.find(' ')), number)) continue;
        do extract->Read(record, isCheck, atEnd);
        while (record.Number != number && !atEnd);
        if (record.Number == number && isCheck) ConfirmAndPrint(settings, *journal, record, answerYes, false);
    }
    return true;
}

void PrintByCriteria(TSettings& settings)
{
    const std::string fileBefore = LastCheckFile();
    const std::string path = ExtractPath(settings);
    bool extractSeen = false;
    bool extractOpened = false;
    std::exception_ptr failure;
    try {
        // Watched from before the first look, so that nothing Quicken does in between is missed.
        const std::unique_ptr<Platform::IFileWait> watch = Platform::WatchFile(path, PollPause);
        double waitStart = Platform::SteadySeconds();
        const auto waited = [&](double days) { return Platform::SteadySeconds() - waitStart > days * SecondsPerDay; };
        // Sleeps until the extract may have changed, or until just past the limit.
        const auto pause = [&](double days) {
            watch->Wait(days * SecondsPerDay - (Platform::SteadySeconds() - waitStart) + LimitMargin);
        };
        do {
            if (Platform::FileExists(path)) {
                extractSeen = true;
                waitStart = Platform::SteadySeconds();
                do {
                    // The unshared open succeeds only once Quicken has let go of the extract.
                    if (Platform::CanOpenUnshared(path)) {
                        std::unique_ptr<ICheckSource> extract;
                        try {
                            extract = std::make_unique<TExtractSource>(path);
                        } catch (const Platform::EInOutError&) {
                            // counts as a failed attempt
                        }
                        if (extract) {
                            extractOpened = true;
                            ShowMainWindow();
                            BringMainToFront();
                            RunCriterion(settings, extract, ExtractOpener(settings));
                            extractSeen = false;
                        }
                    }
                    if (!extractOpened) pause(OpenWait);
                } while (!extractOpened && !waited(OpenWait));
                if (extractSeen) MessageDlg(ExtractLockedText, TMsgDlgType::Error, Platform::mbOK);
            } else {
                pause(AppearWait);
            }
        } while (!extractOpened && !waited(AppearWait));
        if (!extractOpened && !extractSeen) {
            BringMainToFront();
            MessageDlg(ExtractMissingText, TMsgDlgType::Error, Platform::mbOK);
        }
    } catch (...) {
        // The run ends here; the extract was closed on the way out.
        failure = std::current_exception();
    }
    if (Platform::FileExists(path)) Platform::DeleteFile(path);
    ShowMainWindow();
    // The line names the last check number, which the run may have raised.
    if (IMainWindow* main = WindowPorts().Main)
        if (const auto line = CriteriaLine(settings)) main->SetCriterionLine(*line);
    if (failure) Platform::HandleException(failure);
    NoteCheckFiles(fileBefore);
}

} // namespace Pellory
