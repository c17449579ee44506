/*
 * Takes a QIF file from its path to the printing of one account's checks. The file is surveyed in
 * full first, because the account, the date order and the decimal mark must be settled before any
 * check is read. What the survey leaves open is asked of the user, and a cancelled box ends the
 * run before anything is printed. The answers go into a TQifReading, from which an opener makes
 * the check source that RunPrintCriterion reads. File errors raised by the survey or by the first
 * opening end in a message box here.
 */
#include "QifRun.h"

#include "checkdata/PrintByCriteria.h"
#include "core/Dates.h"
#include "core/Texts.h"
#include "core/WindowPorts.h"
#include "platform/Codepage.h"
#include "platform/Errors.h"
#include "platform/Services.h"

#include <memory>

namespace Pellory {

const char* const QifOpenTitle = "Print Checks from QIF File";
const char* const QifFileFilter = "QIF Files (*.qif *.QIF)";

namespace {

using Platform::MessageDlg;
using Platform::TMsgDlgType;

// Without a slash the whole path is the name; a path that ends in a slash gives an empty one.
std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name of the file in the program's character set (from UTF-8 where it is
// valid UTF-8), trimmed, and in lower case for comparing.
std::string Folded(std::string text, bool utf8, bool lower = true)
{
    bool high = false;
    for (const char c : text) high = high || static_cast<unsigned char>(c) >= 0x80;
    // Plain ASCII reads the same in both character sets and skips the conversion. Text with high
    // bytes that is not valid UTF-8 is kept byte for byte, as already being in the program's
    // character set.
    if (utf8 && high && IsValidUtf8(text)) text = Platform::Utf8ToAnsi(text);
    std::size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
    text = text.substr(first, last - first);
    // Only A to Z are lowered, so accented letters must agree in case for two names to match.
    if (lower)
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Both sides are folded, so a file's "BANK " matches "Bank".
bool TypeIs(const std::string& type, std::initializer_list<const char*> names)
{
    const std::string folded = Folded(type, false);
    for (const char* name : names)
        if (folded == Folded(name, false)) return true;
    return false;
}

} // namespace

// Answers the name exactly as the file writes it, since TQifReading looks the account up by that
// spelling; folded names serve only for comparing and showing. An empty string is a valid answer,
// the account without a name, while nullopt means that the user chose none.
std::optional<std::string> ChooseQifAccount(const TSettings& settings, const TQifSurvey& survey,
                                            const std::string& displayName)
{
    // The account named in the preferences wins whatever its type, and the first match is taken
    // when several fold alike. A blank preference is skipped, or it would match an account without
    // a name.
    const std::string wanted = Folded(settings.AccountName, false);
    if (!wanted.empty())
        for (const TQifAccount& account : survey.Accounts)
            if (Folded(account.Name, true) == wanted) return account.Name;

    // These point into survey.Accounts, which must not change while they are in use.
    std::vector<const TQifAccount*> candidates;
    for (const TQifAccount& account : survey.Accounts)
        if (TypeIs(account.Type, {"Bank", "Cash"})) candidates.push_back(&account);
    // The other types count only when there is no bank or cash account: a file with one Bank and
    // one CCard account takes the Bank one without asking.
    if (candidates.empty())
        for (const TQifAccount& account : survey.Accounts)
            if (TypeIs(account.Type, {"CCard", "Oth A", "Oth L", "Oth S", "Invoice"})) candidates.push_back(&account);
    if (candidates.empty()) return std::string();
    if (candidates.size() == 1) return candidates.front()->Name;

    std::vector<std::string> items;
    for (const TQifAccount* account : candidates) {
        // Case is kept here because the name is shown, not compared.
        const std::string name = Folded(account->Name, true, false);
        items.push_back((name.empty() ? std::string("(no name)") : name) + "  (" + account->Type + ")");
    }
    const std::string named =
        settings.AccountName.empty() ? std::string("No account is named in the preferences")
                                     : "None is named \"" + settings.AccountName + "\" as in the preferences";
    const std::optional<int> chosen = Platform::ChooseItem(
        "Choose the Account", "The file \"" + displayName + "\" holds several accounts. " + named +
                                  ".\rPrint the checks of the account:",
        items);
    // The answer is checked against the list before it serves as an index; items and candidates
    // have the same order.
    if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(candidates.size())) return std::nullopt;
    return candidates[*chosen]->Name;
}

// Asks only when the dates leave the order open and it matters. Nullopt means that the question
// was cancelled.
std::optional<TQifDateOrder> ChooseQifDateOrder(const TQifSurvey& survey, const std::string& displayName)
{
    const TQifDateOrder order = survey.DateOrder();
    if (order != TQifDateOrder::Unknown) return order;
    if (survey.AmbiguousDate.empty()) return TQifDateOrder::MonthFirst; // both readings give the same days

    Platform::TDateTime monthFirst = 0, dayFirst = 0;
    const bool m = TryParseQifDate(survey.AmbiguousDate, TQifDateOrder::MonthFirst, 0, monthFirst);
    const bool d = TryParseQifDate(survey.AmbiguousDate, TQifDateOrder::DayFirst, 0, dayFirst);
    // When just one order yields a date there is nothing to ask, and that order is taken.
    if (!m || !d) return m ? TQifDateOrder::MonthFirst : TQifDateOrder::DayFirst;
    // Each reading is written in its own style with the month in words, so the two cannot be
    // confused: 3/4/2024 shows as March 4, 2024 and as 3 April 2024.
    const std::string asMonthFirst = FormatDate("mmmm d, yyyy", monthFirst);
    const std::string asDayFirst = FormatDate("d mmmm yyyy", dayFirst);
    const int answer = MessageDlg(
        "The file \"" + displayName + "\" does not show whether its dates are written month first or day first.\r"
        "Its date " + survey.AmbiguousDate + " is " + asMonthFirst + " read month first, or " + asDayFirst +
            " read day first.\r\r"
            "Are its dates written month first, as in " + asMonthFirst + "?\r"
            "Yes: month first.  No: day first.",
        TMsgDlgType::Confirmation, Platform::mbYes | Platform::mbNo | Platform::mbCancel);
    if (answer == Platform::mrYes) return TQifDateOrder::MonthFirst;
    if (answer == Platform::mrNo) return TQifDateOrder::DayFirst;
    // Any answer but Yes or No counts as a cancel.
    return std::nullopt;
}

void PrintFromQifFile(TSettings& settings, const std::string& path)
{
    const std::string shownPath = Platform::DisplayPath(path);
    const std::string name = Platform::DisplayPath(BaseName(path));
    if (IMainWindow* main = WindowPorts().Main) main->ShowMain();
    // Shared by the survey and the later opening, as the file can become unreadable between the
    // two.
    const auto unreadable = [&](const Platform::Exception& e) {
        MessageDlg("Unable to read the QIF file \"" + shownPath + "\": " + e.Message() + ".", TMsgDlgType::Error,
                   Platform::mbOK);
    };

    TQifSurvey survey;
    try {
        survey = SurveyQifFile(path);
    } catch (const Platform::EInOutError& e) {
        unreadable(e);
        return;
    }
    if (!survey.IsQif()) {
        MessageDlg("The file \"" + shownPath + "\" is not a QIF file: it has no \"!Type:\" header and no transaction.",
                   TMsgDlgType::Error, Platform::mbOK);
        return;
    }
    const std::optional<std::string> account = ChooseQifAccount(settings, survey, name);
    // This tests for a cancelled choice, not for an empty name, which goes on to the reading.
    if (!account) return;
    const std::optional<TQifDateOrder> order = ChooseQifDateOrder(survey, name);
    if (!order) return;

    TQifReading reading;
    reading.Order = *order;
    reading.DecimalMark = survey.DecimalMark();
    reading.Account = *account;
    reading.DisplayName = name;
    // The path and the reading are captured by value, so the opener does not depend on this
    // function's variables. Each call makes a new TQifFile, which reads from the start of the
    // file.
    const TCheckSourceOpener opener{
        name, [path, reading] { return std::unique_ptr<ICheckSource>(std::make_unique<TQifFile>(path, reading)); }};
    std::unique_ptr<ICheckSource> source;
    try {
        // The first source is opened here so that a failure is reported before the printing
        // begins.
        source = opener.Open();
    } catch (const Platform::EInOutError& e) {
        unreadable(e);
        return;
    }
    if (IMainWindow* main = WindowPorts().Main) main->BringToFront();
    // The source is handed over and is null here afterwards; the opener goes along for opening the
    // file again.
    RunPrintCriterion(settings, std::move(source), opener);
}

void PrintFromQifFiles(TSettings& settings, const std::vector<std::string>& paths)
{
    if (paths.empty()) return;
    // Several files are refused as a whole instead of printing the first; the message names only
    // the first two.
    if (paths.size() > 1) {
        MessageDlg("Pellory prints from one QIF file at a time, and \"" + Platform::DisplayPath(paths[1]) +
                       "\" was given besides \"" + Platform::DisplayPath(paths[0]) + "\". Nothing was printed.",
                   TMsgDlgType::Error, Platform::mbOK);
        return;
    }
    PrintFromQifFile(settings, paths[0]);
}

} // namespace Pellory
