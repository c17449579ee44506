#include "CheckFile.h"

#include "core/Texts.h"
#include "platform/Services.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace Pellory {

const char* const DateErrorText = "Error in Quicken Data File \"Quickdat\".  Invalid Date.";

namespace {

// The longest head of a line that any code takes: the code and 60 characters.
constexpr std::size_t HeadSize = 61;

enum class TOrder { MonthDayYear, DayMonthYear, YearMonthDay };

TOrder DateOrder()
{
    for (const char c : DatePattern) {
        switch (c) {
        case 'd': case 'D': return TOrder::DayMonthYear;
        case 'y': case 'Y': return TOrder::YearMonthDay;
        case 'm': case 'M': return TOrder::MonthDayYear;
        default: break;
        }
    }
    return TOrder::MonthDayYear;
}

// Walks a "D" text: numbers, separators and the spaces before them.
class TDateScanner {
public:
    TDateScanner(std::string_view text, char separator)
        : at(text.data()), end(text.data() + text.size()), separator(separator)
    {
    }

    bool Number(int& value)
    {
        SkipSpaces();
        if (at == end || !IsDigit(*at)) return false;
        int n = 0;
        // A number stops once it reaches four digits' worth; a fifth digit is left to fail the text.
        do n = n * 10 + (*at++ - '0');
        while (at != end && IsDigit(*at) && n < 1000);
        value = n;
        return true;
    }

    bool Separator()
    {
        SkipSpaces();
        if (at != end && *at == separator) {
            ++at;
            return true;
        }
        return false;
    }

    bool AtEndAfterSpaces()
    {
        SkipSpaces();
        return at == end;
    }

private:
    static bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }
    void SkipSpaces()
    {
        while (at != end && *at == ' ') ++at;
    }

    const char* at;
    const char* end;
    char separator;
};

int CurrentYear()
{
    int year, month, day;
    DecodeDate(Platform::Date(), year, month, day);
    return year;
}

std::string_view Chars(std::string_view line, std::size_t first, std::size_t last)
{
    if (line.size() < first) return {};
    return line.substr(first - 1, last - first + 1);
}

// Trailing characters with codes 0 to 32 go; bytes above 127 are text.
void AssignTrimmed(std::string& field, std::string_view text)
{
    std::size_t n = text.size();
    while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= 32) --n;
    // The field keeps its capacity: no allocation once it has held a text this long.
    field.clear();
    field.append(text.data(), n);
}

// The "N" text by the system's text-to-integer conversion. Plain digits, the way
// check numbers are written, are read here directly: up to nine always fit.
bool TryCheckNumber(std::string_view text, std::int32_t& value)
{
    if (text.size() > 9) return TryStrToInt(text, value);
    std::int32_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return TryStrToInt(text, value);
        n = n * 10 + (c - '0');
    }
    if (text.empty()) return false;
    value = n;
    return true;
}

// The dates of the last two "D" texts that parsed: the transactions of a day
// share their date, written the same way or (padded with blanks or not) in one
// of two ways, so most "D" lines repeat a text just seen. A date depends on the
// text, the current year, the date separator and the order of the parts, and is
// taken again only when all four are the same.
class TLastDate {
public:
    bool Parse(std::string_view text, int currentYear, TDateTime& date)
    {
        const char separator = DateSeparator();
        const TOrder order = DateOrder();
        if (currentYear != 0 && text.size() <= sizeof(TEntry::Chars)) {
            for (TEntry& e : entries) {
                if (e.Size == text.size() && e.Year == currentYear && e.Separator == separator && e.Order == order &&
                    std::memcmp(e.Chars, text.data(), e.Size) == 0) {
                    date = e.Value;
                    return true;
                }
            }
        }
        if (!TryParseExtractDate(text, currentYear, date)) return false;
        // Without a current year of its own the date may change with the clock: not kept.
        if (currentYear == 0 || text.size() > sizeof(TEntry::Chars)) return true;
        entries[1] = entries[0];
        TEntry& e = entries[0];
        std::memcpy(e.Chars, text.data(), text.size());
        e.Size = text.size();
        e.Year = currentYear;
        e.Separator = separator;
        e.Order = order;
        e.Value = date;
        return true;
    }

private:
    struct TEntry {
        char Chars[8] = {};
        std::size_t Size = SIZE_MAX;
        int Year = 0;
        char Separator = 0;
        TOrder Order = TOrder::MonthDayYear;
        TDateTime Value = 0;
    };
    TEntry entries[2];
};
// The reader runs on the one user-interface thread.
TLastDate LastDate;

// The codes of the lines that the reader takes; every other line is passed over.
constexpr TLineCodes TakenCodes("DTNPM^");
constexpr TLineCodes CloseCode("^");

// Passes over lines up to and including the next "^" line, or to the end of the extract.
void SkipTransaction(TTextFile& extract)
{
    std::string_view line;
    extract.NextLineWithCode(CloseCode, line, 1);
}

} // namespace

bool TryParseExtractDate(std::string_view text, int currentYear, TDateTime& date)
{
    const char separator = DateSeparator() != '\0' ? DateSeparator() : '/';
    const TOrder order = DateOrder();
    TDateScanner scan(text, separator);

    int first = 0, second = 0, third = 0;
    if (!scan.Number(first) || !scan.Separator() || !scan.Number(second)) return false;

    int year = 0, month = 0, day = 0;
    if (scan.Separator()) {
        if (!scan.Number(third)) return false;
        switch (order) {
        case TOrder::MonthDayYear: month = first; day = second; year = third; break;
        case TOrder::DayMonthYear: day = first; month = second; year = third; break;
        case TOrder::YearMonthDay: year = first; month = second; day = third; break;
        }
        scan.Separator();
    } else {
        year = currentYear != 0 ? currentYear : CurrentYear();
        if (order == TOrder::DayMonthYear) {
            day = first;
            month = second;
        } else {
            month = first;
            day = second;
        }
    }
    if (!scan.AtEndAfterSpaces()) return false;
    if (year <= 99) {
        const int current = currentYear != 0 ? currentYear : CurrentYear();
        year += current - current % 100;
    }
    return TryEncodeDate(year, month, day, date);
}

bool TryParseExtractDate(std::string_view text, TDateTime& date) { return TryParseExtractDate(text, 0, date); }

void ReadCheckFile(TCheckRecord& record, bool& IsCheck, bool& AtEnd, TTextFile& extract)
{
    IsCheck = false;
    record.Amount.clear();
    record.Payee.clear();
    record.Memo.clear();

    // The lines are looked at where they lie in the extract's buffer, up to the
    // longest head that any code takes.
    std::string_view line;
    bool closed = false;
    while (!closed && extract.NextLineWithCode(TakenCodes, line, HeadSize)) {
        switch (line[0]) {
        case 'D': {
            TDateTime date = 0;
            if (LastDate.Parse(Chars(line, 2, 9), extract.YearOpened(), date))
                record.Date = date;
            else
                Platform::MessageDlg(DateErrorText, Platform::TMsgDlgType::Error, Platform::mbAbort);
            break;
        }
        case 'T': AssignTrimmed(record.Amount, Chars(line, 3, 12)); break;
        case 'N': {
            std::int32_t number = 0;
            if (TryCheckNumber(Chars(line, 2, 7), number)) {
                record.Number = number;
                IsCheck = true;
            } else {
                // No check: its transaction is passed over and the next one read in its place.
                // Its texts are dropped so that none of them can end up on the check that follows.
                SkipTransaction(extract);
                IsCheck = false;
                record.Amount.clear();
                record.Payee.clear();
                record.Memo.clear();
            }
            break;
        }
        case 'P': AssignTrimmed(record.Payee, Chars(line, 2, 61)); break;
        case 'M': AssignTrimmed(record.Memo, Chars(line, 2, 61)); break;
        case '^': closed = true; break;
        default: break;
        }
    }
    if (extract.Eof()) AtEnd = true;
}

} // namespace Pellory
