/*
 * Converts between calendar dates, day values and text. At start-up InitLocaleDates turns the C
 * library's date format into DatePattern and replaces the English month names with the locale's,
 * converted to the program's character set. FormatDate then walks a pattern letter by letter over
 * a decoded date and takes month names from those tables. The pattern, names and separator are
 * plain globals without a lock, so a change to one shows in every later call that reads it.
 */
#include "Dates.h"

#include "platform/Codepage.h"

#include <cmath>
#include <cerrno>
#include <cstdio>
#include <iconv.h>
#include <langinfo.h>
#include <cstring>
#include <stdexcept>

namespace Pellory {

std::string DatePattern = "m/d/yy";

namespace {
std::string shortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
std::string longMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                              "July",    "August",   "September", "October", "November", "December"};
char dateSeparator = '/';

} // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // With 0 days for an impossible month, a range check on the day fails too, and the table is
    // never indexed outside 0 to 11.
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Leaves date untouched when it answers false. 29 February 1900 is refused: 1900 divides by 100
// but not by 400, so DaysInMonth gives 28.
bool TryEncodeDate(int year, int month, int day, TDateTime& date)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    date = static_cast<double>(Platform::DayNumber(year, month, day));
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime date = 0;
    if (!TryEncodeDate(year, month, day, date)) throw std::invalid_argument("invalid date");
    return date;
}

void DecodeDate(TDateTime date, int& year, int& month, int& day)
{
    // The fraction is dropped with floor because a plain cast rounds towards zero: -1.25 must fall
    // on day -2, not on day -1.
    Platform::CivilFromDayNumber(static_cast<long long>(std::floor(date)), year, month, day);
}

std::string ShortMonthName(int month) { return month >= 1 && month <= 12 ? shortMonths[month - 1] : std::string(); }
std::string LongMonthName(int month) { return month >= 1 && month <= 12 ? longMonths[month - 1] : std::string(); }
char DateSeparator() { return dateSeparator; }
void SetDateSeparator(char separator) { dateSeparator = separator; }

// Copies ordinary characters and replaces each % conversion with pattern letters, so "%-d.%m.%Y"
// becomes "d.mm.yyyy". A lone % at the end is kept as it is.
std::string PatternFromLocaleFormat(const std::string& format)
{
    std::string pattern;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            pattern += format[i];
            continue;
        }
        char c = format[++i];
        // Flags and widths of the GNU extensions: "-" drops the leading zero, the rest are passed over.
        bool noPadding = false;
        // The bound keeps ++i inside the text; a format that ends in a flag leaves the flag in c,
        // which the switch then drops.
        while ((c == '-' || c == '_' || c == '0' || c == '^' || c == '#' || (c >= '1' && c <= '9')) &&
               i + 1 < format.size())
        {
            noPadding = noPadding || c == '-';
            c = format[++i];
        }
        // E and O are modifiers before the real letter, so %Ey is read like %y. With nothing after
        // them the loop ends and the pattern so far is returned.
        if (c == 'E' || c == 'O') {
            if (i + 1 == format.size()) break;
            c = format[++i];
        }
        switch (c) {
        case 'd': pattern += noPadding ? "d" : "dd"; break;
        case 'e': pattern += "d"; break;
        case 'm': pattern += noPadding ? "m" : "mm"; break;
        case 'b':
        case 'h': pattern += "mmm"; break;
        case 'B': pattern += "mmmm"; break;
        case 'y': pattern += "yy"; break;
        case 'Y':
        case 'G': pattern += "yyyy"; break;
        case 'D': pattern += "mm/dd/yy"; break;
        case 'F': pattern += "yyyy-mm-dd"; break;
        case '%': pattern += '%'; break;
        default: break; // weekday names and the like have no pattern letter
        }
    }
    return pattern;
}

std::string LocaleTextToAnsi(const std::string& text, const char* codeset)
{
    bool ascii = true;
    for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // ASCII text needs no conversion, and without a codeset name none is possible; both come back
    // unchanged.
    if (ascii || !codeset || !*codeset) return text;
    if (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0) return Platform::Utf8ToAnsi(text);
    // Another character set: through UTF-8 to the program's one codec.
    iconv_t cd = iconv_open("UTF-8", codeset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    std::string utf8;
    char buffer[256];
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    while (inLeft > 0) {
        char* o = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        utf8.append(buffer, static_cast<std::size_t>(o - buffer));
        // E2BIG only means that the 256-byte buffer is full: iconv has moved in and inLeft on, and
        // the next round continues there. Any other failure uses up one byte, so the loop always
        // ends.
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A broken sequence: skip one byte of the input.
            utf8 += '?';
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return Platform::Utf8ToAnsi(utf8);
}

void InitLocaleDates()
{
    static const nl_item abmon[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                      ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
    static const nl_item mon[12] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                    MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
    const char* codeset = nl_langinfo(CODESET);
    for (int i = 0; i < 12; ++i) {
        // A missing or empty name keeps the one already in the table.
        if (const char* s = nl_langinfo(abmon[i]); s && *s) shortMonths[i] = LocaleTextToAnsi(s, codeset);
        if (const char* s = nl_langinfo(mon[i]); s && *s) longMonths[i] = LocaleTextToAnsi(s, codeset);
    }
    const char* format = nl_langinfo(D_FMT);
    const std::string pattern = PatternFromLocaleFormat(format ? format : "");
    // A format that yields no date letter, such as "%x", leaves DatePattern as it was.
    if (pattern.find_first_of("dDmMyY") != std::string::npos) DatePattern = pattern;
    // The separator is the first character between the numbers of the format.
    dateSeparator = '/';
    // Spaces are passed over: "dd.mm.yyyy" gives '.', while "d mmm yyyy" has no candidate and
    // keeps '/'.
    for (const char c : pattern) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && c != ' ') {
            dateSeparator = c;
            break;
        }
    }
}

static std::string TwoDigits(int v)
{
    char buffer[16];
    // The remainder cuts a year to its last two digits, 2005 to "05"; days and months pass through
    // whole.
    std::snprintf(buffer, sizeof buffer, "%02d", v % 100);
    return buffer;
}

// Measures the run of equal letters at i, ignoring case, and consumes at most the longest form
// known for that letter; what is left of the run is read as a new field.
std::string FormatDate(const std::string& pattern, TDateTime date)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    std::string out;
    const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = lower(pattern[i]);
        std::size_t run = 1;
        while (i + run < pattern.size() && lower(pattern[i + run]) == c) ++run;
        if (c == 'd') {
            // "ddd" is therefore "dd" followed by "d": day 5 gives "055".
            const std::size_t take = run >= 2 ? 2 : 1;
            out += take == 2 ? TwoDigits(day) : std::to_string(day);
            i += take;
        } else if (c == 'm') {
            const std::size_t take = run >= 4 ? 4 : run;
            if (take == 1) out += std::to_string(month);
            else if (take == 2) out += TwoDigits(month);
            else if (take == 3) out += ShortMonthName(month);
            else out += LongMonthName(month);
            i += take;
        } else if (c == 'y') {
            // One to three letters give the two-digit year, four give the full one. A fifth starts
            // again, so "yyyyy" shows 2024 as "202424".
            if (run >= 4) {
                char buffer[16];
                std::snprintf(buffer, sizeof buffer, "%04d", year);
                out += buffer;
                i += 4;
            } else {
                out += TwoDigits(year);
                i += run;
            }
        } else {
            // Appends the original character, not the lowered c, so capitals in literal text
            // survive.
            out += pattern[i];
            ++i;
        }
    }
    return out;
}

} // namespace Pellory
