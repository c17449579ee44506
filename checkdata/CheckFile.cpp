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


// Trailing characters with codes 0 to 32 go; bytes above 127 are text.
inline void AssignTrimmed(std::string& field, const char* text, std::size_t n)
{
    while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= 32) --n;
    // The field keeps its capacity: no allocation once it has held a text this long.
    field.clear();
    field.append(text, n);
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

bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// The usual "D" text, three numbers of one to three digits with separators and
// spaces, read as TryParseExtractDate reads it; False for every other text, which
// is then left to TryParseExtractDate.
inline bool ParseThreePartDate(const char* at, const char* end, char separator, TOrder order, int currentYear,
                               TDateTime& date)
{
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        while (at != end && *at == ' ') ++at;
        if (at == end || !IsDigit(*at)) return false;
        int n = *at++ - '0';
        if (at != end && IsDigit(*at)) {
            n = n * 10 + (*at++ - '0');
            if (at != end && IsDigit(*at)) {
                n = n * 10 + (*at++ - '0');
                if (at != end && IsDigit(*at)) return false; // four digits and more: the general reading
            }
        }
        parts[i] = n;
        while (at != end && *at == ' ') ++at;
        if (i < 2) {
            if (at == end || *at != separator) return false;
            ++at;
        }
    }
    if (at != end && *at == separator) ++at;
    while (at != end && *at == ' ') ++at;
    if (at != end) return false;
    int year = 0, month = 0, day = 0;
    switch (order) {
    case TOrder::MonthDayYear: month = parts[0]; day = parts[1]; year = parts[2]; break;
    case TOrder::DayMonthYear: day = parts[0]; month = parts[1]; year = parts[2]; break;
    case TOrder::YearMonthDay: year = parts[0]; month = parts[1]; day = parts[2]; break;
    }
    if (year <= 99) year += currentYear - currentYear % 100;
    // A date that does not exist is left to the general reading, which gives the same answer.
    return TryEncodeDate(year, month, day, date);
}

// The dates of the last two "D" texts that parsed: the transactions of a day
// share their date, written the same way or (padded with blanks or not) in one
// of two ways, so most "D" lines repeat a text just seen. A date depends on the
// text, the current year, the date separator and the order of the parts, and is
// taken again only when all four are the same.
class TLastDate {
public:
    // text has at most 8 characters, and 8 bytes from it are readable.
    bool Parse(const char* text, std::size_t size, int currentYear, TDateTime& date)
    {
        const char separator = DateSeparator();
        const TOrder order = DateOrder();
        if (currentYear == 0) return TryParseExtractDate(std::string_view(text, size), 0, date);
        std::uint64_t key;
        std::memcpy(&key, text, sizeof key);
        if (size < 8) key &= (std::uint64_t(1) << (8 * size)) - 1;
        for (const TEntry& e : entries) {
            if (e.Key == key && e.Size == size && e.Year == currentYear && e.Separator == separator &&
                e.Order == order) {
                date = e.Value;
                return true;
            }
        }
        if (!(separator != '\0' && ParseThreePartDate(text, text + size, separator, order, currentYear, date)) &&
            !TryParseExtractDate(std::string_view(text, size), currentYear, date))
            return false;
        entries[1] = entries[0];
        TEntry& e = entries[0];
        e.Key = key;
        e.Size = size;
        e.Year = currentYear;
        e.Separator = separator;
        e.Order = order;
        e.Value = date;
        return true;
    }

private:
    struct TEntry {
        std::uint64_t Key = 0;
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
    record.AmountRest.clear();
    record.Payee.clear();
    record.Memo.clear();

    // After an "N" line without a whole number, the lines up to and including the
    // next "^" line are passed over, and the next transaction is read in its place.
    bool skipping = false;
    const int currentYear = extract.YearOpened();
    // One line of TakenCodes: its code and head, the longest head any code takes,
    // with at least 9 bytes readable from the head. Answers False at the "^" line that ends the transaction.
    const auto take = [&](char code, const char* head, std::size_t length) __attribute__((always_inline)) -> bool {
        switch (code) {
        case 'D': {
            if (skipping) break;
            // Characters 2 to 9.
            TDateTime date = 0;
            if (LastDate.Parse(head + 1, length - 1 < 8 ? length - 1 : 8, currentYear, date))
                record.Date = date;
            else
                Platform::MessageDlg(DateErrorText, Platform::TMsgDlgType::Error, Platform::mbAbort);
            break;
        }
        case 'T':
            if (skipping) break;
            // Characters 3 to 12, and 13 to the end of the head; character 2 is not taken.
            if (length > 2) {
                AssignTrimmed(record.Amount, head + 2, length - 2 < 10 ? length - 2 : 10);
                if (length > 12)
                    AssignTrimmed(record.AmountRest, head + 12, length - 12);
                else
                    record.AmountRest.clear();
            } else {
                record.Amount.clear();
                record.AmountRest.clear();
            }
            break;
        case 'N': {
            if (skipping) break;
            // Characters 2 to 7.
            std::int32_t number = 0;
            if (TryCheckNumber(std::string_view(head + 1, length - 1 < 6 ? length - 1 : 6), number)) {
                record.Number = number;
                IsCheck = true;
            } else {
                // No check: its texts are dropped so that none of them can end up on the check that follows.
                skipping = true;
                IsCheck = false;
                record.Amount.clear();
                record.AmountRest.clear();
                record.Payee.clear();
                record.Memo.clear();
            }
            break;
        }
        case 'P':
            if (!skipping) AssignTrimmed(record.Payee, head + 1, length - 1 < 60 ? length - 1 : 60);
            break;
        case 'M':
            if (!skipping) AssignTrimmed(record.Memo, head + 1, length - 1 < 60 ? length - 1 : 60);
            break;
        case '^':
            if (!skipping) return false;
            skipping = false;
            break;
        default: break; // every other code, and an empty line
        }
        return true;
    };

    // The lines are looked at where they lie in the extract's buffer; a line that
    // goes on past a block is read whole, up to its head, by NextLine.
    std::string_view line;
    while (!extract.TakeLinesInBlock(TakenCodes, HeadSize, take) && extract.NextLine(line, HeadSize)) {
        if (line.empty()) continue;
        // take reads a few bytes past a head, as it may inside the block.
        char head[HeadSize + 16] = {};
        std::memcpy(head, line.data(), line.size());
        if (!take(head[0], head, line.size())) break;
    }
    if (extract.Eof()) AtEnd = true;
}

} // namespace Pellory
