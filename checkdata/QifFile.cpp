#include "QifFile.h"

#include "ListGroup.h"

#include "core/Dates.h"
#include "core/Texts.h"
#include "platform/Codepage.h"
#include "platform/Services.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Pellory {

namespace {

constexpr std::size_t TextLength = 60; // payee and memo, as the extract keeps them

// The sections of a file: transactions of an account (also before any header),
// investment transactions, the account list, and the other lists.
enum TSection : int { SecTransactions, SecInvestments, SecAccounts, SecOther };

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsCi(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool StartsWithCi(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsCi(text.substr(0, prefix.size()), prefix);
}

std::string_view Trim(std::string_view text)
{
    std::size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
    return text.substr(first, last - first);
}

bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// The usual form of a date: two digits, a separator, two digits, a separator
// and four digits (12/25/2024, 25.12.2024, 12/25'2024).
constexpr std::size_t UsualDateSize = 10;

bool IsUsualDate(std::string_view text)
{
    if (text.size() != UsualDateSize) return false;
    const char* const t = text.data();
    const auto separator = [](char c) { return c == '/' || c == '-' || c == '.' || c == '\''; };
    return IsDigit(t[0]) && IsDigit(t[1]) && separator(t[2]) && IsDigit(t[3]) && IsDigit(t[4]) && separator(t[5]) &&
           IsDigit(t[6]) && IsDigit(t[7]) && IsDigit(t[8]) && IsDigit(t[9]);
}

// Whether the usual date text at `text` is the one at `last` (a date of its
// usual form, with its day at dayAt) but for a day of 1 to 28, which every
// month has: that day, else 0.
inline int OtherDayOfMonth(const char* text, const char* last, std::size_t dayAt)
{
    std::uint64_t head, lastHead;
    std::uint16_t tail, lastTail;
    std::memcpy(&head, text, sizeof head);
    std::memcpy(&lastHead, last, sizeof lastHead);
    std::memcpy(&tail, text + 8, sizeof tail);
    std::memcpy(&lastTail, last + 8, sizeof lastTail);
    if (((head ^ lastHead) & ~(std::uint64_t{0xffff} << (8 * dayAt))) != 0 || tail != lastTail) return 0;
    const char tens = text[dayAt], ones = text[dayAt + 1];
    if (!IsDigit(tens) || !IsDigit(ones)) return 0;
    const int day = (tens - '0') * 10 + (ones - '0');
    return day >= 1 && day <= 28 ? day : 0;
}

// The section a header line (after its "!") opens. "!Option:" and "!Clear:"
// lines leave the section as it is; "!Option:MDY" and "!Option:DMY" declare the order of the dates.
TSection HeaderSection(std::string_view header, TSection current, std::string_view& typeName,
                       TQifDateOrder* declared)
{
    if (StartsWithCi(header, "Type:")) {
        typeName = Trim(header.substr(5));
        for (const char* name : {"Bank", "Cash", "CCard", "Oth A", "Oth L", "Oth S", "Invoice"})
            if (EqualsCi(typeName, name)) return SecTransactions;
        if (EqualsCi(typeName, "Invst")) return SecInvestments;
        return SecOther;
    }
    if (EqualsCi(Trim(header), "Account")) return SecAccounts;
    if (StartsWithCi(header, "Option:")) {
        const std::string_view option = Trim(header.substr(7));
        if (declared && EqualsCi(option, "MDY")) *declared = TQifDateOrder::MonthFirst;
        if (declared && EqualsCi(option, "DMY")) *declared = TQifDateOrder::DayFirst;
        return current;
    }
    if (StartsWithCi(header, "Clear:")) return current;
    return SecOther;
}

// The account types of the format, as an account's "T" line and the "!Type:"
// header of its transactions write them.
bool IsKnownAccountType(std::string_view type)
{
    type = Trim(type);
    for (const char* name : {"Bank", "Cash", "CCard", "Oth A", "Oth L", "Oth S", "Invoice", "Invst"})
        if (EqualsCi(type, name)) return true;
    return false;
}

// A check number: digits alone (blanks around them allowed) that fit a 32-bit signed integer.
bool TryQifCheckNumberWithBlanks(std::string_view text, std::int32_t& number)
{
    text = Trim(text);
    if (text.empty() || text.size() > 10) return false;
    std::int64_t n = 0;
    for (const char c : text) {
        if (!IsDigit(c)) return false;
        n = n * 10 + (c - '0');
    }
    if (n > std::numeric_limits<std::int32_t>::max()) return false;
    number = static_cast<std::int32_t>(n);
    return true;
}

inline __attribute__((always_inline)) bool TryQifCheckNumber(std::string_view text, std::int32_t& number)
{
    // Up to nine digits alone, the way check numbers are written, always fit.
    if (!text.empty() && text.size() <= 9) {
        std::int32_t n = 0;
        std::size_t k = 0;
        while (k < text.size() && IsDigit(text[k])) n = n * 10 + (text[k++] - '0');
        if (k == text.size()) {
            number = n;
            return true;
        }
    }
    return TryQifCheckNumberWithBlanks(text, number);
}

} // namespace

bool IsValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t follow = 0;
        if (c < 0x80) follow = 0;
        else if (c >= 0xC2 && c <= 0xDF) follow = 1;
        else if (c >= 0xE0 && c <= 0xEF) follow = 2;
        else if (c >= 0xF0 && c <= 0xF4) follow = 3;
        else return false;
        for (std::size_t k = 1; k <= follow; ++k) {
            if (i + k >= text.size()) return false;
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += follow + 1;
    }
    return true;
}

namespace {

// A text of UTF-8 in the program's character set, Windows-1252: a letter that
// it lacks becomes its letter without the accent (Polish, Czech, Romanian,
// Turkish and other names: "Łódź" is "Lódz"), any other character "?".
std::string Utf8ToCheckText(std::string_view text)
{
    // U+0100 to U+017F, Latin Extended-A, by their letters.
    static constexpr char ExtendedA[] = "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlL"
                                        "lLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
    static_assert(sizeof ExtendedA == 0x80 + 1);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (length == 1) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        char32_t c = b & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        const int ansi = c < 0x80 ? -1 : Platform::UnicodeToAnsi(c); // an overlong form is no letter
        if (ansi >= 0) out += static_cast<char>(ansi);
        else if (c >= 0x100 && c < 0x180) out += ExtendedA[c - 0x100];
        else if (c >= 0x218 && c <= 0x21B) out += "SsTt"[c - 0x218]; // Romanian S and T with a comma below
        else if (c >= 0x2010 && c <= 0x2012) out += '-';                // hyphens
        else if (c == 0x2212) out += '-';                               // the minus sign
        else out += '?';
    }
    return out;
}

// A text of Mac OS Roman, as the Macintosh's programs wrote texts with their
// carriage returns alone, in Windows-1252 ("?" for what it lacks).
std::string MacRomanToCheckText(std::string_view text)
{
    static constexpr char16_t Upper[128] = {
        0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
        0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
        0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
        0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
        0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
        0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
        0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
        0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
        0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
        0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};
    std::string out(text);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) continue;
        const char32_t u = Upper[b - 0x80];
        const int ansi = Platform::UnicodeToAnsi(u);
        c = ansi >= 0 ? static_cast<char>(ansi) : u == 0x0131 ? 'i' : '?';
    }
    return out;
}

// A payee or memo: in the program's character set, its first 60 characters,
// trailing blanks removed. A text that is no UTF-8 is Windows-1252, or Mac OS
// Roman in a file of carriage returns alone (macRoman).
void AssignText(std::string& field, std::string_view text, bool macRoman)
{
    std::size_t n = text.size() < TextLength ? text.size() : TextLength;
    // Whether a byte has its high bit set, eight bytes at a time.
    std::uint64_t high = 0;
    if (n >= 8) {
        std::uint64_t eight;
        for (std::size_t i = 0; i + 8 <= n; i += 8) {
            std::memcpy(&eight, text.data() + i, sizeof eight);
            high |= eight;
        }
        // The last eight, which overlap the ones before.
        std::memcpy(&eight, text.data() + n - 8, sizeof eight);
        high |= eight;
    } else {
        for (std::size_t i = 0; i < n; ++i) high |= static_cast<unsigned char>(text[i]);
    }
    // Texts of UTF-8 (as most programs on Linux write them) become the program's
    // character set; other texts are taken as Windows-1252 already.
    if ((high & 0x8080808080808080u) != 0 && IsValidUtf8(text)) {
        field = Utf8ToCheckText(text);
        n = field.size() < TextLength ? field.size() : TextLength;
        while (n > 0 && static_cast<unsigned char>(field[n - 1]) <= 32) --n;
        field.resize(n);
        return;
    }
    if ((high & 0x8080808080808080u) != 0 && macRoman) {
        field = MacRomanToCheckText(text.substr(0, n));
        while (n > 0 && static_cast<unsigned char>(field[n - 1]) <= 32) --n;
        field.resize(n);
        return;
    }
    while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= 32) --n;
    // The field keeps its capacity: no allocation once it has held a text this long.
    field.assign(text.data(), n);
}

// The same for a text with 63 bytes readable from its start: its first 60
// bytes looked at, and copied, all at once.
inline void AssignTextInBlock(std::string& field, std::string_view text, bool macRoman)
{
#if defined(__SSE2__)
    const std::size_t n = text.size() < TextLength ? text.size() : TextLength;
    const char* const p = text.data();
    const auto high = [p](int at) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(
            _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)))));
    };
    // Bytes 0 to 59; the last sixteen overlap the ones before.
    const std::uint64_t highs = high(0) | high(16) << 16 | high(32) << 32 | high(44) << 44;
    if ((highs & ((std::uint64_t{1} << n) - 1)) == 0) {
        std::size_t kept = n;
        while (kept > 0 && static_cast<unsigned char>(p[kept - 1]) <= 32) --kept;
        // A copy of always the same length, cut down to the text.
        field.assign(p, TextLength);
        field.resize(kept);
        return;
    }
#endif
    AssignText(field, text, macRoman);
}

// Whether the first size (at most 16) bytes at a and b are the same; 16 bytes are readable at both.
inline bool SameSixteen(const char* a, const char* b, std::size_t size)
{
#if defined(__SSE2__)
    const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(a)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)))));
    const unsigned wanted = (1u << size) - 1;
    return (same & wanted) == wanted;
#else
    return std::memcmp(a, b, size) == 0;
#endif
}

// What the decimal mark of one amount can be, from its last separator: a point
// followed by other than three digits can only be a decimal point, a comma
// followed by one or two digits only a decimal comma; of a point and a comma, the later one.
enum class TMarkEvidence { None, Point, Comma };

TMarkEvidence DecimalMarkOf(std::string_view text)
{
    // Signs, blanks and parentheses after the digits are passed over.
    std::size_t n = text.size();
    while (n > 0 && !IsDigit(text[n - 1]) && text[n - 1] != '.' && text[n - 1] != ',') --n;
    std::size_t digits = 0;
    while (n > 0 && IsDigit(text[n - 1])) --n, ++digits;
    if (n == 0) return TMarkEvidence::None;
    const char last = text[n - 1];
    if (last != '.' && last != ',') return TMarkEvidence::None;
    const TMarkEvidence mark = last == '.' ? TMarkEvidence::Point : TMarkEvidence::Comma;
    const std::string_view before = text.substr(0, n - 1);
    if (before.find(last == '.' ? ',' : '.') != std::string_view::npos) return mark;
    if (before.find(last) != std::string_view::npos) return TMarkEvidence::None; // a separator of thousands, repeated
    if (last == '.' && digits != 3) return TMarkEvidence::Point;
    if (last == ',' && (digits == 1 || digits == 2)) return TMarkEvidence::Comma;
    return TMarkEvidence::None;
}

void AmountEvidence(std::string_view text, TQifSurvey& survey)
{
    switch (DecimalMarkOf(text)) {
    case TMarkEvidence::Point: survey.DecimalPointSeen = true; break;
    case TMarkEvidence::Comma: survey.DecimalCommaSeen = true; break;
    case TMarkEvidence::None: break;
    }
}

bool HasDigit(std::string_view text)
{
    for (const char c : text)
        if (IsDigit(c)) return true;
    return false;
}

int CurrentYear()
{
    if (!Platform::Services().Clock) return 0;
    int year, month, day;
    DecodeDate(Platform::Date(), year, month, day);
    return year;
}

// The line ends of 64 bytes from their carriage returns and line feeds, and
// whether the byte after them is a line feed: a carriage return before a line
// feed is no line end of its own.
inline std::uint64_t LineEnds(std::uint64_t cr, std::uint64_t lf, bool lfAfter)
{
    return lf | (cr & ~(lf >> 1 | static_cast<std::uint64_t>(lfAfter) << 63));
}

// The bytes of 64 that start a line, from the line ends of the group and the
// last line end of the group before.
inline std::uint64_t StartsAfter(std::uint64_t ends, std::uint64_t endsBefore) { return ends << 1 | endsBefore >> 63; }

void MarkLineEndsPlain(const char* data, std::size_t words, const TLineCodes* codes, std::uint64_t* marks,
                       std::uint64_t* starts)
{
    std::uint64_t before = 0;
    for (std::size_t w = 0; w < words; ++w, data += 64) {
        std::uint64_t cr = 0, lf = 0;
#if defined(__SSE2__)
        const __m128i crs = _mm_set1_epi8('\r');
        const __m128i lfs = _mm_set1_epi8('\n');
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * k));
            cr |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, crs)))) << (16 * k);
            lf |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lfs)))) << (16 * k);
        }
#else
        for (int k = 0; k < 64; ++k) {
            cr |= static_cast<std::uint64_t>(data[k] == '\r') << k;
            lf |= static_cast<std::uint64_t>(data[k] == '\n') << k;
        }
#endif
        const std::uint64_t ends = LineEnds(cr, lf, data[64] == '\n');
        marks[w] = ends;
        if (!codes) continue;
        // Of the line starts, those whose byte is a code.
        std::uint64_t kept = 0;
        for (std::uint64_t at = StartsAfter(ends, before); at != 0; at &= at - 1) {
            const int i = __builtin_ctzll(at);
            if (codes->Kind(data[i]) != TLineCodes::Pass) kept |= std::uint64_t{1} << i;
        }
        starts[w] = kept;
        before = ends;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void MarkLineEndsAvx2(const char* data, std::size_t words, const TLineCodes* codes,
                                                      std::uint64_t* marks, std::uint64_t* starts)
{
    const __m256i crs = _mm256_set1_epi8('\r');
    const __m256i lfs = _mm256_set1_epi8('\n');
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    // A byte is a code when the bits of its low and its high half in the tables meet.
    const __m256i lowTable = codes ? _mm256_broadcastsi128_si256(
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes->LowHalves)))
                                   : _mm256_setzero_si256();
    const __m256i highTable = codes ? _mm256_broadcastsi128_si256(
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes->HighHalves)))
                                    : _mm256_setzero_si256();
    const auto bits = [](int mask) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(mask)); };
    const auto isCode = [&](__m256i v) __attribute__((target("avx2"), always_inline)) {
        const __m256i low = _mm256_shuffle_epi8(lowTable, _mm256_and_si256(v, nibble));
        const __m256i high = _mm256_shuffle_epi8(highTable, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
        return ~bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(low, high), _mm256_setzero_si256()))) &
               0xffffffffu;
    };
    std::uint64_t before = 0;
    for (std::size_t w = 0; w < words; ++w, data += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
        const std::uint64_t cr = bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, crs))) |
                                 bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, crs))) << 32;
        const std::uint64_t lf = bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, lfs))) |
                                 bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, lfs))) << 32;
        const std::uint64_t ends = LineEnds(cr, lf, data[64] == '\n');
        marks[w] = ends;
        if (!codes) continue;
        starts[w] = StartsAfter(ends, before) & (isCode(low) | isCode(high) << 32);
        before = ends;
    }
}
#endif

// The pair marking of one group of 64 bytes, from the bits of its bytes that
// are a or b (pair), line ends (ends) and `holding` or b (held); the state runs
// on from group to group.
struct TPairFold {
    std::uint64_t startBit;   // the next group's first byte follows a line end
    std::uint64_t borrow = 0; // of the subtraction that marks the lines from their starts
    std::uint64_t carry = 0;  // of the addition that finds the first held byte of a line
    std::size_t marked = 0;   // one past the last group with a mark, 0 without one
};

inline void FoldPairGroup(TPairFold& fold, std::uint64_t pair, std::uint64_t ends, std::uint64_t held,
                          std::uint64_t* starts, std::uint64_t* marks, std::size_t w)
{
    const std::uint64_t start = pair & (ends << 1 | fold.startBit);
    fold.startBit = ends >> 63;
    starts[w] = start;
    marks[w] = 0;
    // ends - start across the groups: every start borrows from the next line end,
    // which sets the bytes of its line from the start to before the line end
    // (the lines do not overlap, so no borrow runs further).
    std::uint64_t inLine;
    const bool borrowed = __builtin_sub_overflow(ends, start, &inLine);
    fold.borrow = static_cast<std::uint64_t>(borrowed) | __builtin_sub_overflow(inLine, fold.borrow, &inLine);
    inLine &= ~ends;
    const std::uint64_t hits = inLine & held;
    // The other bytes of the lines plus their starts: the carry of each start
    // runs to the first held byte of its line, or past the line to its end.
    std::uint64_t sum;
    const bool carried = __builtin_add_overflow(inLine & ~hits, start, &sum);
    fold.carry = static_cast<std::uint64_t>(carried) | __builtin_add_overflow(sum, fold.carry, &sum);
    // The first held byte of each line that has one; rare, and marked at its start.
    for (std::uint64_t first = sum & hits; first != 0; first &= first - 1) {
        const int at = __builtin_ctzll(first);
        std::size_t k = w;
        std::uint64_t before = starts[k] & ((std::uint64_t{2} << at) - 1);
        while (before == 0) before = starts[--k]; // the line's start is in the groups
        marks[k] |= std::uint64_t{1} << (63 - __builtin_clzll(before));
        if (k >= fold.marked) fold.marked = k + 1;
    }
}

// After the last group: a line that has no line end in the groups is marked at its start.
// Answers one past the last group with a mark, 0 without one.
inline std::size_t EndPairGroups(TPairFold& fold, const std::uint64_t* starts, std::uint64_t* marks, std::size_t words)
{
    if (!fold.borrow) return fold.marked;
    for (std::size_t k = words; k-- > 0;)
        if (starts[k] != 0) {
            marks[k] |= std::uint64_t{1} << (63 - __builtin_clzll(starts[k]));
            if (k >= fold.marked) fold.marked = k + 1;
            break;
        }
    return fold.marked;
}

std::size_t MarkPairPlain(const char* data, std::size_t words, char a, char b, char holding, std::uint64_t startsBefore,
                          std::uint64_t* starts, std::uint64_t* marks)
{
    TPairFold fold {startsBefore};
#if defined(__SSE2__)
    const __m128i as = _mm_set1_epi8(a);
    const __m128i bs = _mm_set1_epi8(b);
    const __m128i hs = _mm_set1_epi8(holding);
    const __m128i crs = _mm_set1_epi8('\r');
    const __m128i lfs = _mm_set1_epi8('\n');
#endif
    for (std::size_t w = 0; w < words; ++w, data += 64) {
        std::uint64_t pair = 0, ends = 0, held = 0;
#if defined(__SSE2__)
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * k));
            const __m128i isB = _mm_cmpeq_epi8(v, bs);
            pair |= static_cast<std::uint64_t>(
                        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, as), isB))))
                    << (16 * k);
            ends |= static_cast<std::uint64_t>(static_cast<unsigned>(
                        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, crs), _mm_cmpeq_epi8(v, lfs)))))
                    << (16 * k);
            held |= static_cast<std::uint64_t>(
                        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, hs), isB))))
                    << (16 * k);
        }
#else
        for (int k = 0; k < 64; ++k) {
            pair |= static_cast<std::uint64_t>(data[k] == a || data[k] == b) << k;
            ends |= static_cast<std::uint64_t>(data[k] == '\r' || data[k] == '\n') << k;
            held |= static_cast<std::uint64_t>(data[k] == holding || data[k] == b) << k;
        }
#endif
        FoldPairGroup(fold, pair, ends, held, starts, marks, w);
    }
    return EndPairGroups(fold, starts, marks, words);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) std::size_t MarkPairAvx2(const char* data, std::size_t words, char a, char b,
                                                         char holding, std::uint64_t startsBefore,
                                                         std::uint64_t* starts, std::uint64_t* marks)
{
    TPairFold fold {startsBefore};
    const __m256i as = _mm256_set1_epi8(a);
    const __m256i bs = _mm256_set1_epi8(b);
    const __m256i hs = _mm256_set1_epi8(holding);
    const __m256i crs = _mm256_set1_epi8('\r');
    const __m256i lfs = _mm256_set1_epi8('\n');
    const auto bits = [](int mask) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(mask)); };
    for (std::size_t w = 0; w < words; ++w, data += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
        const __m256i lowB = _mm256_cmpeq_epi8(low, bs);
        const __m256i highB = _mm256_cmpeq_epi8(high, bs);
        const std::uint64_t pair = bits(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(low, as), lowB))) |
                                   bits(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(high, as), highB)))
                                       << 32;
        const std::uint64_t ends =
            bits(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(low, crs), _mm256_cmpeq_epi8(low, lfs)))) |
            bits(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(high, crs), _mm256_cmpeq_epi8(high, lfs))))
                << 32;
        const std::uint64_t held = bits(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(low, hs), lowB))) |
                                   bits(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(high, hs), highB)))
                                       << 32;
        FoldPairGroup(fold, pair, ends, held, starts, marks, w);
    }
    return EndPairGroups(fold, starts, marks, words);
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// The same markings 64 bytes at a time, where the processor has AVX-512BW.
__attribute__((target("avx512f,avx512bw"))) void MarkLineEndsAvx512(const char* data, std::size_t words,
                                                                    const TLineCodes* codes, std::uint64_t* marks,
                                                                    std::uint64_t* starts)
{
    const __m512i crs = _mm512_set1_epi8('\r');
    const __m512i lfs = _mm512_set1_epi8('\n');
    const __m512i nibble = _mm512_set1_epi8(0x0f);
    // The tables once in each 16 bytes, as the shuffle looks them up.
    unsigned char lows[64] = {}, highs[64] = {};
    if (codes)
        for (int k = 0; k < 64; k += 16) {
            std::memcpy(lows + k, codes->LowHalves, 16);
            std::memcpy(highs + k, codes->HighHalves, 16);
        }
    const __m512i lowTable = _mm512_loadu_si512(lows);
    const __m512i highTable = _mm512_loadu_si512(highs);
    std::uint64_t before = 0;
    for (std::size_t w = 0; w < words; ++w, data += 64) {
        const __m512i v = _mm512_loadu_si512(data);
        const std::uint64_t ends =
            LineEnds(_mm512_cmpeq_epi8_mask(v, crs), _mm512_cmpeq_epi8_mask(v, lfs), data[64] == '\n');
        marks[w] = ends;
        if (!codes) continue;
        // A byte is a code when the bits of its low and its high half in the tables meet.
        const __m512i low = _mm512_shuffle_epi8(lowTable, _mm512_and_si512(v, nibble));
        const __m512i high = _mm512_shuffle_epi8(highTable, _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble));
        starts[w] = StartsAfter(ends, before) & _mm512_test_epi8_mask(low, high);
        before = ends;
    }
}

// The marks of the lines of the first held bytes at `first` of group w, at their starts.
__attribute__((noinline)) void MarkHeldLines(std::uint64_t first, std::size_t w, const std::uint64_t* starts,
                                             std::uint64_t* marks, std::size_t& marked)
{
    for (; first != 0; first &= first - 1) {
        const int at = __builtin_ctzll(first);
        std::size_t k = w;
        std::uint64_t before = starts[k] & ((std::uint64_t{2} << at) - 1);
        while (before == 0) before = starts[--k]; // the line's start is in the groups
        marks[k] |= std::uint64_t{1} << (63 - __builtin_clzll(before));
        if (k >= marked) marked = k + 1;
    }
}

// The fold of `count` groups from group `from` on, from their bits, as
// FoldPairGroup does it; a function of its own, so that its work stays in the
// general registers (the mask registers of AVX-512 have fewer ports, and moves
// to and from them are slow), with one subtraction with borrow and one
// addition with carry a group.
__attribute__((noinline, target("bmi"))) void FoldPairGroups(TPairFold& fold, const std::uint64_t* pair,
                                                             const std::uint64_t* ends, const std::uint64_t* held,
                                                             std::size_t from, std::size_t count, std::uint64_t* starts,
                                                             std::uint64_t* marks)
{
    std::uint64_t startBit = fold.startBit;
    auto borrow = static_cast<unsigned char>(fold.borrow);
    auto carry = static_cast<unsigned char>(fold.carry);
    std::size_t marked = fold.marked;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint64_t e = ends[k];
        const std::uint64_t start = pair[k] & (e << 1 | startBit);
        startBit = e >> 63;
        starts[from + k] = start;
        marks[from + k] = 0;
        unsigned long long inLine, sum;
        borrow = _subborrow_u64(borrow, e, start, &inLine);
        inLine &= ~e;
        const std::uint64_t hits = inLine & held[k];
        carry = _addcarry_u64(carry, inLine & ~hits, start, &sum);
        if (const std::uint64_t first = sum & hits) [[unlikely]]
            MarkHeldLines(first, from + k, starts, marks, marked);
    }
    fold.startBit = startBit;
    fold.borrow = borrow;
    fold.carry = carry;
    fold.marked = marked;
}

__attribute__((target("avx512f,avx512bw"))) std::size_t MarkPairAvx512(const char* data, std::size_t words, char a,
                                                                       char b, char holding, std::uint64_t startsBefore,
                                                                       std::uint64_t* starts, std::uint64_t* marks)
{
    TPairFold fold {startsBefore};
    const __m512i as = _mm512_set1_epi8(a);
    const __m512i bs = _mm512_set1_epi8(b);
    const __m512i hs = _mm512_set1_epi8(holding);
    const __m512i crs = _mm512_set1_epi8('\r');
    const __m512i lfs = _mm512_set1_epi8('\n');
    // The bits of a run of groups, then their fold.
    constexpr std::size_t Run = 64;
    std::uint64_t pair[Run], ends[Run], held[Run];
    for (std::size_t from = 0; from < words; from += Run) {
        const std::size_t count = words - from < Run ? words - from : Run;
        for (std::size_t k = 0; k < count; ++k, data += 64) {
            const __m512i v = _mm512_loadu_si512(data);
            const __mmask64 isB = _mm512_cmpeq_epi8_mask(v, bs);
            pair[k] = _kor_mask64(_mm512_cmpeq_epi8_mask(v, as), isB);
            ends[k] = _kor_mask64(_mm512_cmpeq_epi8_mask(v, crs), _mm512_cmpeq_epi8_mask(v, lfs));
            held[k] = _kor_mask64(_mm512_cmpeq_epi8_mask(v, hs), isB);
        }
        FoldPairGroups(fold, pair, ends, held, from, count, starts, marks);
    }
    return EndPairGroups(fold, starts, marks, words);
}
#endif

// The marking of MarkLineEndsAvx512 with codes, and the listing of the line
// starts of the codes and of their line ends (see MarkEndsOfStarts) in the same
// pass, where the processor has AVX-512 VBMI2: each group's bits are gathered by
// one compress of the offsets 0 to 63. Answers the count of starts; endCount
// gets that of the line ends. starts and ends have room for their count and 16 more.
// (GCC 12 takes the intrinsics' undefined start values for uninitialised ones.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt,bmi"))) std::size_t MarkAndListAvx512(
    const char* data, std::size_t words, const TLineCodes& codes, std::uint64_t* marks, std::uint32_t* starts,
    std::uint32_t* ends, std::size_t& endCount)
{
    const __m512i crs = _mm512_set1_epi8('\r');
    const __m512i lfs = _mm512_set1_epi8('\n');
    const __m512i nibble = _mm512_set1_epi8(0x0f);
    unsigned char lows[64], highs[64];
    for (int k = 0; k < 64; k += 16) {
        std::memcpy(lows + k, codes.LowHalves, 16);
        std::memcpy(highs + k, codes.HighHalves, 16);
    }
    const __m512i lowTable = _mm512_loadu_si512(lows);
    const __m512i highTable = _mm512_loadu_si512(highs);
    const __m512i offsets = _mm512_load_si512(LineMarks::GroupOffsets);
    std::uint32_t* s = starts;
    std::uint32_t* e = ends;
    std::uint64_t before = 0;
    unsigned char carry = 0;
    for (std::size_t w = 0; w < words; ++w, data += 64) {
        const __m512i v = _mm512_loadu_si512(data);
        const std::uint64_t lineEnds =
            LineEnds(_mm512_cmpeq_epi8_mask(v, crs), _mm512_cmpeq_epi8_mask(v, lfs), data[64] == '\n');
        marks[w] = lineEnds;
        const __m512i low = _mm512_shuffle_epi8(lowTable, _mm512_and_si512(v, nibble));
        const __m512i high = _mm512_shuffle_epi8(highTable, _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble));
        const std::uint64_t start = StartsAfter(lineEnds, before) & _mm512_test_epi8_mask(low, high);
        before = lineEnds;
        // The line ends of the starts, as MarkEndsOfStarts finds them.
        unsigned long long sum;
        carry = _addcarry_u64(carry, ~lineEnds, start, &sum);
        const auto base = static_cast<std::uint32_t>(w * 64);
        s += LineMarks::ListGroup(start, base, offsets, s);
        e += LineMarks::ListGroup(sum & lineEnds, base, offsets, e);
    }
    endCount = static_cast<std::size_t>(e - ends);
    return static_cast<std::size_t>(s - starts);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool HasAvx512Vbmi2()
{
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
#else
    return false;
#endif
}

bool HasAvx512()
{
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#else
    return false;
#endif
}

bool HasAvx2()
{
#if defined(__x86_64__) && defined(__GNUC__)
    // Safe to ask before the program's own start-up has run.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// Of the line ends, those of the lines that begin at the starts: a start plus
// the bytes that are no line ends carries to the next line end (the lines do
// not overlap, so no carry runs further), across the groups.
void MarkEndsOfStarts(const std::uint64_t* ends, const std::uint64_t* starts, std::size_t words, std::uint64_t* out)
{
#if defined(__x86_64__) && defined(__GNUC__)
    unsigned char carry = 0;
    for (std::size_t w = 0; w < words; ++w) {
        unsigned long long sum;
        carry = _addcarry_u64(carry, ~ends[w], starts[w], &sum);
        out[w] = sum & ends[w];
    }
#else
    bool carry = false;
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t sum;
        const bool first = __builtin_add_overflow(~ends[w], starts[w], &sum);
        carry = __builtin_add_overflow(sum, static_cast<std::uint64_t>(carry), &sum) || first;
        out[w] = sum & ends[w];
    }
#endif
}

std::string_view TrimRight(std::string_view line)
{
    std::size_t n = line.size();
    while (n > 0 && static_cast<unsigned char>(line[n - 1]) <= 32) --n;
    return line.substr(0, n);
}

} // namespace

// ---- lines ----

TQifLines::TQifLines(const std::string& path)
    : file(path), buffer(BlockSize + 64), marks(BlockSize / 64 + 1), startMarks(BlockSize / 64 + 1),
      endMarks(BlockSize / 64 + 1), pairMarks(BlockSize / 64 + 1), pairStarts(BlockSize / 64 + 1)
{
    // Chosen once, at the first opening.
    static const bool avx2 = HasAvx2();
    static const bool avx512 = HasAvx512();
#if defined(__x86_64__) && defined(__GNUC__)
    markLineEnds = avx512 ? MarkLineEndsAvx512 : avx2 ? MarkLineEndsAvx2 : MarkLineEndsPlain;
    markPair = avx512 ? MarkPairAvx512 : avx2 ? MarkPairAvx2 : MarkPairPlain;
#else
    markLineEnds = MarkLineEndsPlain;
    markPair = MarkPairPlain;
#endif
    static const LineMarks::TLister chosenList = [] {
        const LineMarks::TLister wide = LineMarks::ListWide();
        return wide ? wide : LineMarks::ListPlain;
    }();
    lister = chosenList;
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool vbmi2 = HasAvx512Vbmi2();
    markAndList = vbmi2 ? MarkAndListAvx512 : nullptr;
#endif
}

void TQifLines::MarkBlock()
{
    listedCount = 0;
    if (startsFor && listedSize < words * 64 + 16) {
        // A start for every byte at most, and the listing's writes past the last one.
        listedSize = words * 64 + 16;
        listed.reset(new std::uint32_t[listedSize]);
        listedEnds.reset(new std::uint32_t[listedSize]);
    }
    if (startsFor && markAndList) {
        // Marked and listed in one pass.
        std::size_t endCount = 0;
        listedCount =
            markAndList(buffer.data(), words, *startsFor, marks.data(), listed.get(), listedEnds.get(), endCount);
        // The last start's line may have no line end in the block.
        if (endCount < listedCount) listedEnds[listedCount - 1] = static_cast<std::uint32_t>(end);
    } else {
        markLineEnds(buffer.data(), words, startsFor, marks.data(), startMarks.data());
        if (startsFor) {
            MarkEndsOfStarts(marks.data(), startMarks.data(), words, endMarks.data());
            listedCount = lister(startMarks.data(), words, listed.get());
            if (lister(endMarks.data(), words, listedEnds.get()) < listedCount)
                listedEnds[listedCount - 1] = static_cast<std::uint32_t>(end);
        }
    }
    marks[words] = 0;
    lastLineStart = 0;
    for (std::size_t w = words; w-- > 0;) {
        if (marks[w] != 0) {
            lastLineStart = w * 64 + 64 - static_cast<std::size_t>(__builtin_clzll(marks[w]));
            break;
        }
    }
    listedAt = SIZE_MAX;
    marked = true;
    word = pos / 64;
    bits = word < words ? marks[word] & (~std::uint64_t{0} << (pos % 64)) : 0;
}

std::size_t TQifLines::ScanLine(std::size_t at, char holding, bool& holds) const
{
    const char* const data = buffer.data();
    bool seen = false;
    std::size_t i = at;
#if defined(__SSE2__)
    // Most lines end within 16 bytes; the buffer is readable 64 bytes past the block.
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')))));
        const unsigned held = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(holding))));
        if (ends != 0) {
            const unsigned length = static_cast<unsigned>(__builtin_ctz(ends));
            if (at + length <= end) {
                holds = (held & ((1u << length) - 1)) != 0;
                return at + length;
            }
        } else if (at + 16 <= end) {
            seen = held != 0;
            i = at + 16;
        }
    }
#endif
    for (; i < end; ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n') break;
        seen = seen || c == holding;
    }
    holds = seen;
    return i;
}

void TQifLines::SkipToHeader()
{
    if (carrying) {
        carried.clear();
        carrying = false;
    }
    for (;;) {
        if (pos < end) {
            const char* const data = buffer.data();
            const bool atLineStart = pos == blockStart ? blockEndsLine : data[pos - 1] == '\r' || data[pos - 1] == '\n';
            if (atLineStart && data[pos] == '!') return;
            const char* p = data + pos + 1;
            while (p < data + end) {
                p = static_cast<const char*>(std::memchr(p, '!', static_cast<std::size_t>(data + end - p)));
                if (!p) break;
                if (p[-1] == '\r' || p[-1] == '\n') {
                    // The line ends before it have been passed over.
                    ResumeAt(static_cast<std::size_t>(p - data));
                    return;
                }
                ++p;
            }
            ResumeAt(end);
        }
        if (!Refill()) return;
    }
}

bool TQifLines::Refill()
{
    if (physicalEnd) return false;
    bool afterCr = false;
    if (end > 0) {
        blockEndsLine = buffer[end - 1] == '\r' || buffer[end - 1] == '\n';
        afterCr = buffer[end - 1] == '\r';
    }
    const std::size_t n = file.ReadSome(buffer.data(), BlockSize);
    pos = 0;
    blockStart = 0;
    end = n;
    pairFrom = SIZE_MAX;
    listedAt = SIZE_MAX;
    if (n == 0) {
        physicalEnd = true;
        words = word = 0;
        bits = 0;
        return false;
    }
    // Bytes past the end are no line ends.
    std::memset(buffer.data() + n, 0, 64);
    words = (n + 63) / 64;
    marked = false;
    word = 0;
    bits = 0;
    if (!started) {
        started = true;
        if (n >= 3 && std::memcmp(buffer.data(), "\xEF\xBB\xBF", 3) == 0) {
            byteOrderMark = true;
            pos = 3;
            blockStart = 3;
        }
        // Carriage returns alone: the first line end is one, no line feed after it.
        if (const void* cr = std::memchr(buffer.data(), '\r', n)) {
            const char* const at = static_cast<const char*>(cr);
            const void* lf = std::memchr(buffer.data(), '\n', static_cast<std::size_t>(at - buffer.data()));
            macLineEnds = !lf && at + 1 < buffer.data() + n && at[1] != '\n';
        }
        // A NUL byte with other bytes after it: no text. (Zeros that only pad
        // the end of a small file are no reason to refuse it.)
        if (const void* nul = std::memchr(buffer.data(), 0, n)) {
            const char* p = static_cast<const char*>(nul);
            const char* const stop = buffer.data() + n;
            while (p < stop && *p == 0) ++p;
            binaryStart = p < stop;
        }
    }
    // The line feed after a carriage return that closed the block before belongs to that line end.
    if (afterCr && buffer[0] == '\n') pos = 1;
    return true;
}

bool TQifLines::AtEnd()
{
    for (;;) {
        if (pos < end) return false;
        if (!Refill()) return !carrying || carried.empty();
    }
}

bool TQifLines::NextSlow(std::string_view& line)
{
    bool partial = false; // part of this line is in carried
    if (carrying) {
        // The line handed out last time was the carried one.
        carried.clear();
        carrying = false;
    }
    const auto keep = [this](std::size_t from, std::size_t to) {
        if (carried.size() < MaxKept)
            carried.append(buffer.data() + from, std::min(to - from, MaxKept - carried.size()));
    };
    for (;;) {
        if (pos < end) {
            EnsureMarks();
            const std::size_t at = NextEnd();
            if (at < end) {
                if (partial) {
                    keep(pos, at);
                    carrying = true;
                    line = TrimRight(carried);
                } else {
                    line = Cut(pos, at);
                }
                pos = at + 1;
                return true;
            }
            // The line goes on in the next block.
            if (!partial) {
                carried.clear();
                partial = true;
            }
            keep(pos, end);
            pos = end;
        }
        if (!Refill()) {
            if (!partial) return false;
            carrying = true;
            line = TrimRight(carried);
            return true;
        }
    }
}

// ---- dates and amounts ----

namespace {

// What may follow the date of a "D" line: blanks, or a time of day after a
// blank or a "T" (10:30, 00:00:00, 12:00:00 AM, 10:30:00.000Z, 10:30+01:00),
// as programs that keep a time with the date write it.
bool IsTimeOfDay(std::string_view text)
{
    std::size_t i = 0;
    const auto blanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    blanks();
    if (i == text.size()) return true;
    if (text[i] == 'T' || text[i] == 't') {
        ++i;
    } else if (i == 0) {
        return false;
    }
    blanks();
    // Hours, then minutes and seconds after colons, each one or two digits.
    const auto number = [&] {
        std::size_t digits = 0;
        while (i < text.size() && IsDigit(text[i]) && digits < 3) ++i, ++digits;
        return digits >= 1 && digits <= 2;
    };
    if (!number()) return false;
    int colons = 0;
    while (i < text.size() && text[i] == ':' && colons < 2) {
        ++i, ++colons;
        if (!number()) return false;
    }
    if (colons == 0) return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i;
    }
    blanks();
    if (i + 1 < text.size() && (text[i] == 'A' || text[i] == 'a' || text[i] == 'P' || text[i] == 'p') &&
        (text[i + 1] == 'M' || text[i + 1] == 'm'))
        i += 2;
    else if (i < text.size() && (text[i] == 'Z' || text[i] == 'z'))
        ++i;
    else if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
        if (!number()) return false;
        if (i < text.size() && text[i] == ':') ++i;
        while (i < text.size() && IsDigit(text[i])) ++i;
    }
    blanks();
    return i == text.size();
}

} // namespace

namespace {

// The month (1 to 12) of an English month name or its first three letters or
// more ("Dec", "Sept", "december"), 0 for another word.
int MonthOfName(std::string_view word)
{
    static constexpr const char* Names[] = {"january", "february", "march",     "april",   "may",      "june",
                                            "july",    "august",   "september", "october", "november", "december"};
    if (word.size() < 3) return 0;
    for (int m = 0; m < 12; ++m) {
        const std::string_view name = Names[m];
        if (word.size() <= name.size() && EqualsCi(word, name.substr(0, word.size()))) return m + 1;
    }
    return 0;
}

// A date whose month is a word: day, month, year (25 Dec 2024, 25-DEC-24) or
// month, day, year (Dec 25, 2024), and what may follow a date.
bool SplitNamedMonthDate(std::string_view text, TQifDateParts& parts)
{
    std::string_view item[3];
    bool word[3] = {};
    std::size_t i = 0;
    for (int k = 0; k < 3; ++k) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '-' || text[i] == '/' ||
                                   text[i] == '.' || text[i] == ','))
            ++i;
        const std::size_t from = i;
        const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
        if (i < text.size() && IsDigit(text[i])) {
            while (i < text.size() && IsDigit(text[i]) && i - from < 5) ++i;
        } else {
            while (i < text.size() && letter(text[i]) && i - from < 10) ++i;
            word[k] = true;
        }
        if (i == from) return false;
        item[k] = text.substr(from, i - from);
    }
    // Which of the three is the month, and which the day.
    int monthAt, dayAt;
    if (word[1] && !word[0] && !word[2]) monthAt = 1, dayAt = 0;
    else if (word[0] && !word[1] && !word[2]) monthAt = 0, dayAt = 1;
    else return false;
    const int month = MonthOfName(item[monthAt]);
    const std::string_view day = item[dayAt], year = item[2];
    if (month == 0 || day.size() > 2 || (year.size() != 2 && year.size() != 4)) return false;
    parts.Part[0] = day.size() == 1 ? day[0] - '0' : (day[0] - '0') * 10 + (day[1] - '0');
    parts.Part[1] = month;
    parts.Part[2] = 0;
    for (const char c : year) parts.Part[2] = parts.Part[2] * 10 + (c - '0');
    parts.Digits[0] = static_cast<int>(day.size());
    parts.Digits[1] = 2;
    parts.Digits[2] = static_cast<int>(year.size());
    parts.Apostrophe = false;
    parts.NamedMonth = true;
    return IsTimeOfDay(text.substr(i));
}

// The dates of numbers alone.
bool SplitNumericDate(std::string_view text, TQifDateParts& parts);

} // namespace

bool SplitQifDate(std::string_view text, TQifDateParts& parts)
{
    parts.NamedMonth = false;
    if (SplitNumericDate(text, parts)) return true;
    // A month in words: only where the date is no date of numbers.
    for (const char c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return SplitNamedMonthDate(text, parts);
    return false;
}

namespace {

bool SplitNumericDate(std::string_view text, TQifDateParts& parts)
{
    // The usual form first: 12/25/2024, 25.12.2024.
    if (IsUsualDate(text)) {
        const char* const t = text.data();
        parts.Part[0] = (t[0] - '0') * 10 + (t[1] - '0');
        parts.Part[1] = (t[3] - '0') * 10 + (t[4] - '0');
        parts.Part[2] = ((t[6] - '0') * 10 + (t[7] - '0')) * 100 + (t[8] - '0') * 10 + (t[9] - '0');
        parts.Digits[0] = parts.Digits[1] = 2;
        parts.Digits[2] = 4;
        parts.Apostrophe = t[5] == '\'';
        return true;
    }
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    skipBlanks();
    // Eight digits alone, as some banks' downloads write a date: year, month, day.
    if (text.size() >= i + 8 && (text.size() == i + 8 || !IsDigit(text[i + 8]))) {
        std::size_t k = 0;
        while (k < 8 && IsDigit(text[i + k])) ++k;
        if (k == 8) {
            const char* const t = text.data() + i;
            parts.Part[0] = ((t[0] - '0') * 10 + (t[1] - '0')) * 100 + (t[2] - '0') * 10 + (t[3] - '0');
            parts.Part[1] = (t[4] - '0') * 10 + (t[5] - '0');
            parts.Part[2] = (t[6] - '0') * 10 + (t[7] - '0');
            parts.Digits[0] = 4;
            parts.Digits[1] = parts.Digits[2] = 2;
            parts.Apostrophe = false;
            return IsTimeOfDay(text.substr(i + 8));
        }
    }
    for (int k = 0; k < 3; ++k) {
        skipBlanks();
        if (k > 0) {
            if (i >= text.size()) return false;
            const char separator = text[i];
            if (separator != '/' && separator != '-' && separator != '.' && separator != '\'') return false;
            if (k == 2) parts.Apostrophe = separator == '\'';
            ++i;
            skipBlanks();
        }
        int value = 0, digits = 0;
        while (i < text.size() && IsDigit(text[i])) {
            if (++digits > 4) return false;
            value = value * 10 + (text[i] - '0');
            ++i;
        }
        if (digits == 0) return false;
        parts.Part[k] = value;
        parts.Digits[k] = digits;
    }
    return IsTimeOfDay(text.substr(i));
}

} // namespace

bool TryParseQifDate(std::string_view text, TQifDateOrder order, int currentYear, Platform::TDateTime& date)
{
    TQifDateParts parts;
    if (!SplitQifDate(text, parts)) return false;
    int year, month, day;
    if (parts.YearFirst()) {
        year = parts.Part[0];
        month = parts.Part[1];
        day = parts.Part[2];
    } else {
        if (order == TQifDateOrder::DayFirst || parts.NamedMonth) {
            day = parts.Part[0];
            month = parts.Part[1];
        } else {
            month = parts.Part[0];
            day = parts.Part[1];
        }
        year = parts.Part[2];
        if (parts.Digits[2] <= 2) {
            if (parts.Apostrophe) {
                year += 2000;
            } else {
                if (currentYear == 0) currentYear = CurrentYear();
                year += currentYear - currentYear % 100;
            }
        }
    }
    return TryEncodeDate(year, month, day, date);
}

namespace {

// The length of the currency sign at text[at] ("$", or the euro or pound sign in
// UTF-8 or Windows-1252), 0 for none.
std::size_t CurrencySignAt(std::string_view text, std::size_t at)
{
    if (at >= text.size()) return 0;
    const std::string_view rest = text.substr(at);
    if (rest[0] == '$' || rest[0] == '\x80' || rest[0] == '\xA3') return 1;
    if (rest.substr(0, 3) == "\xE2\x82\xAC") return 3;
    if (rest.substr(0, 2) == "\xC2\xA3") return 2;
    return 0;
}

// The length of the currency sign that ends at text[end - 1], 0 for none.
std::size_t CurrencySignBefore(std::string_view text, std::size_t end)
{
    for (const std::size_t length : {std::size_t{3}, std::size_t{2}, std::size_t{1}})
        if (end >= length && CurrencySignAt(text, end - length) == length) return length;
    return 0;
}

// The length of the no-break space at text[at] (U+00A0, U+202F or U+2009 in
// UTF-8, or the Windows-1252 byte A0), 0 for none.
std::size_t NoBreakSpaceAt(std::string_view text, std::size_t at)
{
    const std::string_view rest = text.substr(at);
    if (rest[0] == '\xA0') return 1;
    if (rest.substr(0, 2) == "\xC2\xA0") return 2;
    if (rest.substr(0, 3) == "\xE2\x80\xAF" || rest.substr(0, 3) == "\xE2\x80\x89") return 3;
    return 0;
}

// The amount as the extract writes a payment: the whole digits (without leading
// zeros) grouped by commas, "0" for none, a point and the two decimals.
void AssignAmount(std::string& amount, const char* whole, std::size_t wholeDigits, char tenths, char hundredths)
{
    char out[48];
    char* o = out;
    if (wholeDigits == 0) {
        *o++ = '0';
    } else {
        // The first group has one to three digits, every other group three.
        std::size_t group = wholeDigits % 3 == 0 ? 3 : wholeDigits % 3;
        for (std::size_t k = 0; k < wholeDigits;) {
            if (k > 0) *o++ = ',';
            for (const std::size_t stop = k + group; k < stop; ++k) *o++ = whole[k];
            group = 3;
        }
    }
    *o++ = '.';
    *o++ = tenths;
    *o++ = hundredths;
    amount.assign(out, static_cast<std::size_t>(o - out));
}

// The amount written as the extract writes it but for its sign and its marks,
// "-1.234,56" or "1,234.56": it is copied, the marks made a comma and a point.
// False for every other text.
inline __attribute__((always_inline)) bool CopyGroupedAmount(std::string_view text, char decimalMark,
                                                          std::string& amount)
{
    const std::size_t n = text.size();
    const std::size_t i = n > 0 && text[0] == '-' ? 1 : 0;
    if (n < i + 4 || text[n - 3] != decimalMark || !IsDigit(text[n - 2]) || !IsDigit(text[n - 1])) return false;
    const char* const p = text.data() + i;
    const std::size_t whole = n - i - 3; // the characters before the mark
    const char grouping = decimalMark == ',' ? '.' : ',';
    // One to three digits without a leading zero ("0" alone allowed), then a
    // group of three after the separator.
    std::size_t head = whole;
    if (whole >= 5 && whole <= 7) {
        if (p[whole - 4] != grouping || !IsDigit(p[whole - 3]) || !IsDigit(p[whole - 2]) || !IsDigit(p[whole - 1]))
            return false;
        head = whole - 4;
    } else if (whole > 3) {
        return false;
    }
    for (std::size_t k = 0; k < head; ++k)
        if (!IsDigit(p[k])) return false;
    if (p[0] == '0' && whole > 1) return false;
    if (decimalMark == '.') {
        amount.assign(p, n - i);
        return true;
    }
    amount.assign(p, n - i);
    if (head < whole) amount[head] = ',';
    amount[whole] = '.';
    return true;
}

// The amount as most files write it: a minus sign or none, digits grouped or not,
// the decimal mark and two decimals. False for anything else, which the full reading takes.
bool NormalisePlainAmount(std::string_view text, char decimalMark, std::string& amount)
{
    const char grouping = decimalMark == ',' ? '.' : ',';
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (n < 4) return false;
    if (text[0] == '-') ++i;
    if (text[n - 3] != decimalMark || !IsDigit(text[n - 2]) || !IsDigit(text[n - 1])) return false;
    char whole[6];
    std::size_t wholeDigits = 0;
    for (; i < n - 3; ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            if (wholeDigits == 0 && c == '0') continue; // leading zeros
            if (wholeDigits >= sizeof whole) return false;
            whole[wholeDigits++] = c;
        } else if (c != grouping) {
            return false;
        }
    }
    AssignAmount(amount, whole, wholeDigits, text[n - 2], text[n - 1]);
    return true;
}

} // namespace

TQifAmount NormaliseQifAmount(std::string_view text, char decimalMark, std::string& amount)
{
    if (CopyGroupedAmount(text, decimalMark, amount) || NormalisePlainAmount(text, decimalMark, amount))
        return TQifAmount::Ok;
    // The sign (before or after the digits, or parentheses around them) and a
    // currency sign (before or after them) go.
    text = Trim(text);
    bool signed_ = false, currency = false;
    for (;;) {
        std::size_t sign;
        if (!signed_ && !text.empty() && (text.front() == '-' || text.front() == '+')) signed_ = true, sign = 1;
        else if (!signed_ && text.substr(0, 3) == "\xE2\x88\x92") signed_ = true, sign = 3; // U+2212, the minus sign
        else if (!signed_ && text.size() >= 2 && text.front() == '(' && text.back() == ')') {
            signed_ = true;
            text = Trim(text.substr(1, text.size() - 2));
            continue;
        } else if (!currency && (sign = CurrencySignAt(text, 0)) != 0) currency = true;
        else break;
        text = Trim(text.substr(sign));
    }
    for (;;) {
        std::size_t sign = 0;
        if (!signed_ && !text.empty() && text.back() == '-') signed_ = true, sign = 1;
        else if (!currency && (sign = CurrencySignBefore(text, text.size())) != 0) currency = true;
        else break;
        text = Trim(text.substr(0, text.size() - sign));
    }
    const char grouping = decimalMark == ',' ? '.' : ',';
    char whole[24];
    std::size_t wholeDigits = 0;
    char cents[2] = {'0', '0'};
    std::size_t decimals = 0;
    bool afterMark = false;
    bool anyDigit = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (const std::size_t space = NoBreakSpaceAt(text, at)) {
            // A no-break space between the thousands, as the French and others group them.
            if (afterMark) return TQifAmount::Unreadable;
            at += space - 1;
            continue;
        }
        if (IsDigit(c)) {
            anyDigit = true;
            if (afterMark) {
                if (decimals < 2) cents[decimals] = c;
                else if (c != '0') return TQifAmount::Unreadable; // no fractions of a cent
                ++decimals;
            } else {
                if (wholeDigits == 0 && c == '0') continue; // leading zeros
                if (wholeDigits >= sizeof whole) return TQifAmount::TooLarge;
                whole[wholeDigits++] = c;
            }
        } else if (c == decimalMark) {
            if (afterMark) return TQifAmount::Unreadable;
            afterMark = true;
        } else if (c == grouping || c == ' ' || c == '\'') {
            if (afterMark) return TQifAmount::Unreadable;
        } else {
            return TQifAmount::Unreadable;
        }
    }
    if (!anyDigit) return TQifAmount::Unreadable;
    if (wholeDigits > 6) return TQifAmount::TooLarge;
    AssignAmount(amount, whole, wholeDigits, cents[0], cents[1]);
    return TQifAmount::Ok;
}

// ---- the survey ----

TQifDateOrder TQifSurvey::DateOrder() const
{
    if (Declared != TQifDateOrder::Unknown) return Declared;
    if (DayFirstSeen && !MonthFirstSeen) return TQifDateOrder::DayFirst;
    if (MonthFirstSeen && !DayFirstSeen) return TQifDateOrder::MonthFirst;
    return TQifDateOrder::Unknown;
}

TQifSurvey SurveyQifFile(const std::string& path)
{
    TQifLines lines(path);
    TQifSurvey survey;
    if (lines.BinaryStart()) {
        // A program, a picture, a PDF file: not read further.
        survey.Binary = true;
        return survey;
    }
    TSection section = SecTransactions;
    int current = -1; // the account of the transactions; -1 before any
    std::string transactionType = "Bank";
    std::string pendingName, pendingType;
    bool dated = false, amounted = false;

    const auto findAccount = [&](const std::string& name) {
        for (std::size_t i = 0; i < survey.Accounts.size(); ++i)
            if (survey.Accounts[i].Name == name) return static_cast<int>(i);
        survey.Accounts.push_back({name, ""});
        return static_cast<int>(survey.Accounts.size() - 1);
    };
    const auto endTransaction = [&] {
        if (section == SecTransactions && (dated || amounted)) {
            survey.AnyTransaction = true;
            if (current < 0) current = findAccount("");
            TQifAccount& account = survey.Accounts[current];
            if (account.Type.empty()) account.Type = transactionType;
        }
        dated = amounted = false;
    };
    // The account whose lines were read: the one whose transactions follow.
    const auto endAccount = [&] {
        current = findAccount(pendingName);
        if (!pendingType.empty()) survey.Accounts[current].Type = pendingType;
        pendingName.clear();
        pendingType.clear();
    };
    const auto dateEvidence = [&](std::string_view text) {
        TQifDateParts parts;
        if (!SplitQifDate(text, parts)) return false;
        if (!parts.OrderFree()) {
            if (parts.Part[0] > 12) survey.DayFirstSeen = true;
            if (parts.Part[1] > 12) survey.MonthFirstSeen = true;
            if (survey.AmbiguousDate.empty() && parts.Part[0] != parts.Part[1] && parts.Part[0] >= 1 &&
                parts.Part[1] >= 1 && parts.Part[0] <= 12 && parts.Part[1] <= 12)
                survey.AmbiguousDate = std::string(Trim(text));
        }
        return true;
    };

    // Once a transaction has been seen and the order of the dates is known, only
    // the amounts can still tell (until a decimal point has been seen), and the
    // headers with the accounts.
    static constexpr TLineCodes AllCodes("!DTU^");
    static constexpr TLineCodes AmountCodes("!TU");
    // U repeats the amount of T where both are written.
    static constexpr TLineCodes TotalCodes("!T");
    bool sawT = false;
    static constexpr TLineCodes AccountCodes("!NT^");
    static constexpr TLineCodes DateCodes("!D");

    // One line of the file that the survey looks at.
    const auto take = [&](std::string_view line) {
        if (line.empty()) return;
        const char code = line[0];
        const std::string_view rest = line.substr(1);
        if (code == '!') {
            endTransaction();
            // An account without its "^" ends at the header after it.
            if (section == SecAccounts && !pendingName.empty()) endAccount();
            std::string_view typeName;
            section = HeaderSection(rest, section, typeName, &survey.Declared);
            if (StartsWithCi(rest, "Type:")) survey.AnyTypeHeader = true;
            if (section == SecTransactions && !typeName.empty()) {
                transactionType = std::string(typeName);
                // An account type that the format does not know ("Checking") is
                // the one of the account's transactions.
                if (current >= 0 && !IsKnownAccountType(survey.Accounts[current].Type))
                    survey.Accounts[current].Type = transactionType;
            }
            if (section == SecAccounts) {
                survey.AnyAccountHeader = true;
                pendingName.clear(), pendingType.clear();
            }
            return;
        }
        switch (section) {
        case SecTransactions:
            switch (code) {
            case 'D':
                // Once the order is known, a date line only counts for the transaction.
                if (survey.DayFirstSeen || survey.MonthFirstSeen) dated = dated || survey.AnyTransaction || dateEvidence(rest);
                else dated = dateEvidence(rest) || dated;
                break;
            case 'T':
                sawT = true;
                [[fallthrough]];
            case 'U': {
                // A decimal point once seen decides the mark; once a decimal comma
                // has been seen, only an amount with a point can still tell.
                if (!survey.DecimalPointSeen &&
                    (!survey.DecimalCommaSeen || std::memchr(rest.data(), '.', rest.size()) != nullptr))
                    AmountEvidence(rest, survey);
                if (!amounted && !survey.AnyTransaction) {
                    std::string normalised;
                    amounted = NormaliseQifAmount(rest, '.', normalised) != TQifAmount::Unreadable ||
                               NormaliseQifAmount(rest, ',', normalised) != TQifAmount::Unreadable;
                } else {
                    amounted = amounted || HasDigit(rest);
                }
                break;
            }
            case '^': endTransaction(); break;
            default: break;
            }
            break;
        case SecInvestments:
            if (code == 'D') dateEvidence(rest);
            break;
        case SecAccounts:
            if (code == 'N') pendingName = std::string(Trim(rest));
            else if (code == 'T') pendingType = std::string(Trim(rest));
            else if (code == '^') endAccount();
            break;
        default: break;
        }
    };
    // The lines the survey looks at, as far as it knows: the codes of those lines,
    // or none where it looks only for the next header.
    const auto codesNow = [&]() -> const TLineCodes* {
        const bool orderKnown = survey.Declared != TQifDateOrder::Unknown || survey.DayFirstSeen || survey.MonthFirstSeen;
        switch (section) {
        case SecAccounts: return &AccountCodes;
        case SecTransactions:
            if (!(orderKnown && survey.AnyTransaction)) return &AllCodes;
            if (!survey.DecimalPointSeen) return sawT ? &TotalCodes : &AmountCodes;
            return nullptr;
        case SecInvestments: return orderKnown ? nullptr : &DateCodes;
        default: return nullptr;
        }
    };
    std::string_view line;
    for (;;) {
        const TLineCodes* const codes = codesNow();
        if (codes == &TotalCodes && survey.DecimalCommaSeen) {
            // Only an amount with a point can still tell, and the headers: the
            // lines are told by their first character and their points.
            if (lines.PassOverLinesUnless('T', '.', [&](std::string_view found) {
                    take(found);
                    return codesNow() == codes;
                }))
                continue;
            // A line that goes on past its block, or the end.
            if (!lines.Next(line)) break;
            if (!line.empty() && TotalCodes[line[0]]) take(line);
        } else if (codes) {
            // The lines of the block, while the survey looks for the same ones.
            if (lines.TakeLinesInBlock(*codes, [&](std::string_view found) {
                    take(found);
                    return codesNow() == codes;
                }))
                continue;
            if (!lines.Next(line)) break;
            if (!line.empty() && (*codes)[line[0]]) take(line);
        } else {
            lines.SkipToHeader();
            if (!lines.Next(line)) break;
            take(line);
        }
    }
    endTransaction();
    if (lines.HadByteOrderMark()) survey.Utf8 = true;
    return survey;
}

// ---- the checks ----

std::string PassedOverText(std::int32_t number, const std::string& fileName, const std::string& reason)
{
    return "Check number " + IntToStr(number) + " in \"" + fileName + "\" is passed over: " + reason + ".";
}

namespace {
// The lines of an account's transactions that the checks are read from, and the headers.
constexpr TLineCodes CheckCodes("!DTUNPM^");
} // namespace

TQifFile::TQifFile(const std::string& path, const TQifReading& reading)
    : lines(path), reading(reading), currentYear(CurrentYear()), accountChosen(reading.Account.empty())
{
    lines.MarkStartsFor(CheckCodes);
    macRoman = lines.MacLineEnds();
}

void TQifFile::Read(TCheckRecord& record, bool& IsCheck, bool& AtEnd)
{
    IsCheck = false;
    record.Amount.clear();
    record.Payee.clear();
    record.Memo.clear();

    bool chosen = section == SecTransactions && accountChosen;
    // Dates and amounts are read where their lines are; the text is kept only for the warning.
    // In one object, so that the functions below, and the one that TakeLinesInBlock
    // is given, refer to them through one reference each.
    struct {
        bool dated = false, dateRead = false, amounted = false, altAmounted = false, check = false;
        TQifAmount amountRead = TQifAmount::Unreadable;
        Platform::TDateTime when = 0;
        std::int32_t number = 0;
        // The "U" text while it is still where the line was read: copied before the reading moves on.
        std::string_view altView;
        bool altPending = false;
    } tx;
    const auto keepAlt = [&] {
        if (tx.altPending) {
            altAmount.assign(tx.altView);
            tx.altPending = false;
        }
    };
    const auto reset = [&] {
        tx.dated = tx.dateRead = tx.amounted = tx.altAmounted = tx.check = tx.altPending = false;
        record.Amount.clear();
        record.Payee.clear();
        record.Memo.clear();
    };
    // A finished transaction of the account: answers whether it is a check to hand out.
    // A check whose date or amount cannot be printed: passed over after a warning.
    const auto passOver = [&]() __attribute__((noinline)) {
        std::string reason;
        const std::string& text = amount;
        if (!tx.dated) reason = "it has no date";
        else if (!tx.dateRead) reason = "its date \"" + date + "\" cannot be read";
        else if (!tx.amounted && !tx.altAmounted) reason = "it has no amount";
        else {
            switch (tx.amountRead) {
            case TQifAmount::Ok: break;
            case TQifAmount::Unreadable: reason = "its amount \"" + text + "\" cannot be read"; break;
            case TQifAmount::TooLarge: reason = "its amount " + text + " is more than a check can show"; break;
            }
        }
        record.Amount.clear();
        Platform::MessageDlg(PassedOverText(tx.number, reading.DisplayName, reason), Platform::TMsgDlgType::Warning,
                             Platform::mbOK);
        return false;
    };
    const auto take = [&]() __attribute__((always_inline)) {
        if (!tx.check) return false;
        if (!tx.amounted && tx.altAmounted) {
            keepAlt();
            amount = altAmount;
            tx.amountRead = NormaliseQifAmount(amount, reading.DecimalMark, record.Amount);
        }
        if (tx.dated && tx.dateRead && (tx.amounted || tx.altAmounted) && tx.amountRead == TQifAmount::Ok) {
            record.Date = tx.when;
            record.Number = tx.number;
            IsCheck = true;
            return true;
        }
        return passOver();
    };

    static constexpr TLineCodes AccountCodes("!N^");
    const auto endAccount = [&] {
        account = pendingName;
        accountChosen = account == reading.Account;
        pendingName.clear();
    };
    // What a line leads to: the next line, a new section (whose lines are read
    // another way), or a check handed out.
    enum TStep { Go, NewSection, HandOut };
    // A line of the account's transactions.
    // inBlock: the line lies in the block, with 64 bytes readable from its start.
    const auto field = [&](char code, std::string_view rest, bool inBlock) __attribute__((always_inline)) {
        switch (code) {
        case 'D':
            tx.dated = true;
            if (lastDateSize != 0 && rest.size() == lastDateSize &&
                (inBlock && lastDateSize <= 16 ? SameSixteen(rest.data(), lastDate, lastDateSize)
                                               : std::memcmp(rest.data(), lastDate, lastDateSize) == 0)) {
                tx.dateRead = true;
                tx.when = lastWhen;
                break;
            }
            if (lastDayAt >= 0 && rest.size() == UsualDateSize && lastDateSize == UsualDateSize) {
                // The last date with another day of its month: its day number moved by the days between.
                const int day = OtherDayOfMonth(rest.data(), lastDate, static_cast<std::size_t>(lastDayAt));
                if (day != 0) {
                    tx.dateRead = true;
                    tx.when = lastWhen + (day - lastDay);
                    std::memcpy(lastDate, rest.data(), UsualDateSize);
                    lastWhen = tx.when;
                    lastDay = day;
                    break;
                }
            }
            tx.dateRead = TryParseQifDate(rest, reading.Order, currentYear, tx.when);
            if (!tx.dateRead) date.assign(Trim(rest));
            else if (!rest.empty() && rest.size() <= sizeof lastDate) {
                std::memset(lastDate, 0, sizeof lastDate);
                std::memcpy(lastDate, rest.data(), rest.size());
                lastDateSize = rest.size();
                lastWhen = tx.when;
                lastDayAt = -1;
                if (IsUsualDate(rest)) {
                    lastDayAt = reading.Order == TQifDateOrder::DayFirst ? 0 : 3;
                    lastDay = (rest[lastDayAt] - '0') * 10 + (rest[lastDayAt + 1] - '0');
                }
            }
            break;
        case 'T':
            tx.amounted = true;
            tx.amountRead = CopyGroupedAmount(rest, reading.DecimalMark, record.Amount)
                                ? TQifAmount::Ok
                                : NormaliseQifAmount(rest, reading.DecimalMark, record.Amount);
            if (tx.amountRead != TQifAmount::Ok) amount.assign(Trim(rest));
            break;
        case 'U':
            // The same amount as T, where both are written.
            if (!tx.amounted) {
                tx.altView = Trim(rest);
                tx.altPending = tx.altAmounted = true;
            }
            break;
        case 'N': tx.check = TryQifCheckNumber(rest, tx.number); break;
        case 'P':
            inBlock ? AssignTextInBlock(record.Payee, rest, macRoman) : AssignText(record.Payee, rest, macRoman);
            break;
        case 'M':
            inBlock ? AssignTextInBlock(record.Memo, rest, macRoman) : AssignText(record.Memo, rest, macRoman);
            break;
        case '^':
            if (take()) return HandOut;
            reset();
            break;
        default: break;
        }
        return Go;
    };
    const auto step = [&](std::string_view line) __attribute__((always_inline)) {
        if (line.empty()) return Go;
        const char code = line[0];
        const std::string_view rest = line.substr(1);
        if (code == '!') {
            // A header ends the transaction before it, closed or not, and the
            // account before it, without its "^".
            const bool handOut = chosen && take();
            if (section == SecAccounts && !pendingName.empty()) endAccount();
            std::string_view typeName;
            section = HeaderSection(rest, static_cast<TSection>(section), typeName, nullptr);
            if (section == SecAccounts) pendingName.clear();
            chosen = section == SecTransactions && accountChosen;
            if (handOut) return HandOut;
            reset();
            return NewSection;
        }
        if (section == SecAccounts) {
            if (code == 'N') pendingName = std::string(Trim(rest));
            else if (code == '^') endAccount();
            return Go;
        }
        if (!chosen) return Go;
        return field(code, rest, false);
    };
    std::string_view line;
    for (;;) {
        bool more = true;
        if (chosen) {
            // The account's lines inside the block, up to a check or a header.
            TStep result = Go;
            if (lines.TakeLinesInBlock(CheckCodes, [&](std::string_view found) __attribute__((always_inline)) {
                    // Inside the account's transactions: a header, or one of their lines.
                    result = found[0] == '!' ? step(found) : field(found[0], found.substr(1), true);
                    return result == Go;
                })) {
                if (result == HandOut) {
                    if (lines.AtEnd()) AtEnd = true;
                    return;
                }
                continue;
            }
            keepAlt();
            more = lines.Next(line);
            if (more && (line.empty() || !CheckCodes[line[0]])) continue;
        } else if (section == SecAccounts) {
            more = lines.NextWithCode(AccountCodes, line);
        } else {
            lines.SkipToHeader();
            more = lines.Next(line);
        }
        if (!more) break;
        if (step(line) == HandOut) {
            if (lines.AtEnd()) AtEnd = true;
            return;
        }
        keepAlt(); // the line may be one that the next reading clears
    }
    AtEnd = true;
    if (chosen && take()) return;
    record.Payee.clear();
    record.Memo.clear();
}

} // namespace Pellory
