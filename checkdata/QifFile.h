// QIF files that finance programs write, read for the checks of one account: a
// survey of the whole file (its accounts, how it writes dates and amounts), then
// forward passes that give one check a call, as the extract reader does. The
// file is only ever opened for reading.
#pragma once
#include "checkdata/CheckSource.h"
#include "checkdata/TextFile.h"
#include "platform/Files.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Pellory {

// How the day and the month of a date are ordered. Dates that begin with a year
// of three or four digits are read year, month, day whatever the order.
enum class TQifDateOrder { Unknown, MonthFirst, DayFirst };

struct TQifAccount {
    std::string Name; // as the file writes it; empty for transactions before any account
    std::string Type; // from the account's "T" line, else from the header of its transactions
};

// What one pass over the whole file found.
struct TQifSurvey {
    bool AnyTypeHeader = false;    // a "!Type:" line
    bool AnyAccountHeader = false; // an "!Account" line
    bool Binary = false;           // the file begins with bytes that no text holds
    bool AnyTransaction = false;   // a transaction with a date or an amount that can be read
    std::vector<TQifAccount> Accounts;
    TQifDateOrder Declared = TQifDateOrder::Unknown; // "!Option:MDY" or "!Option:DMY"
    bool DayFirstSeen = false;    // a date whose first part is above 12
    bool MonthFirstSeen = false;  // a date whose second part is above 12
    std::string AmbiguousDate;    // the first date that reads as two different days
    bool DecimalPointSeen = false; // an amount with a point that can only be a decimal point
    bool DecimalCommaSeen = false; // an amount with a comma that can only be a decimal comma
    bool Utf8 = false;            // a byte-order mark
    bool IsQif() const { return !Binary && (AnyTypeHeader || AnyAccountHeader || AnyTransaction); }
    // The order that the dates show, Unknown when they leave it open.
    TQifDateOrder DateOrder() const;
    // The decimal mark: a comma only when no amount has a decimal point.
    char DecimalMark() const { return !DecimalPointSeen && DecimalCommaSeen ? ',' : '.'; }
};

// Reads the whole file once; raises EInOutError when it cannot be read.
TQifSurvey SurveyQifFile(const std::string& path);

// How the checks are read from the file.
struct TQifReading {
    TQifDateOrder Order = TQifDateOrder::MonthFirst;
    char DecimalMark = '.';
    std::string Account;     // the account whose checks are read, as the file writes its name
    std::string DisplayName; // the file's name in the boxes
};

// The parts of a date as the file writes them: numbers with their count of
// digits, and whether an apostrophe stands before the year.
struct TQifDateParts {
    int Part[3] = {};
    int Digits[3] = {};
    bool Apostrophe = false;
    bool NamedMonth = false; // the month in English words: Part holds day, month and year
    bool YearFirst() const { return !NamedMonth && Digits[0] >= 3; }
    // Whether the date reads the same whatever the order of day and month.
    bool OrderFree() const { return NamedMonth || YearFirst(); }
};
// 12/25/2024, 25.12.2024, 2024-12-25, 12/25/24, 1/15'01, " 1/ 5' 1": three numbers
// with "/", "-", "." or "'" between them and blanks anywhere; 20241225; a
// month in words, before or after the day (25 Dec 2024, 25-DEC-24, December 25, 2024);
// any of them followed by a time of day.
bool SplitQifDate(std::string_view text, TQifDateParts& parts);
// A year of two digits or less takes the century of currentYear, except after
// an apostrophe, which stands for the years from 2000 on.
bool TryParseQifDate(std::string_view text, TQifDateOrder order, int currentYear, Platform::TDateTime& date);

enum class TQifAmount { Ok, Unreadable, TooLarge };
// The amount as the extract writes a payment, without its sign: "1,234.56".
// A comma or a point that is not the decimal mark, a blank or an apostrophe
// groups the digits; more than two decimals must be zeros. An amount of a
// million or more does not fit the check (TooLarge).
TQifAmount NormaliseQifAmount(std::string_view text, char decimalMark, std::string& amount);

// An array whose elements are not set when it is made: the blocks and their
// marks are written before they are read, and a small file touches little of them.
template <typename T> class TBlockArray {
public:
    explicit TBlockArray(std::size_t size) : items(new T[size]) {}
    T* data() { return items.get(); }
    const T* data() const { return items.get(); }
    T& operator[](std::size_t i) { return items[i]; }
    const T& operator[](std::size_t i) const { return items[i]; }

private:
    std::unique_ptr<T[]> items;
};

// The file's lines, with any line end (CR LF, LF, CR), a byte-order mark
// skipped and trailing blanks and control characters removed.
class TQifLines {
public:
    static constexpr std::size_t BlockSize = 1024 * 1024;
    static constexpr std::size_t MaxKept = 4096; // of a line longer than that, only its head is kept
    // Marks the line ends of `words` groups of 64 bytes, a word of marks to a
    // group: a bit for each line feed and each carriage return that no line
    // feed follows. The byte after the groups must be readable. With codes,
    // starts gets a bit for each byte after a line end of the groups that is
    // one of codes or Ctrl-Z (see TLineCodes).
    using TMarker = void (*)(const char* data, std::size_t words, const TLineCodes* codes, std::uint64_t* marks,
                             std::uint64_t* starts);
    // Of the bytes of `words` groups of 64 bytes that are a or b and follow a
    // line end (or stand where startsBefore has a bit, in the first group),
    // marks those whose line holds `holding` or b before its line end, and the
    // last of them when its line has no line end in the groups: a word of
    // marks to a group. starts gets a bit for each of them, marked or not.
    // Answers one past the last group with a mark, 0 without one.
    using TPairMarker = std::size_t (*)(const char* data, std::size_t words, char a, char b, char holding,
                                        std::uint64_t startsBefore, std::uint64_t* starts, std::uint64_t* marks);

    explicit TQifLines(const std::string& path);
    TQifLines(const TQifLines&) = delete;
    TQifLines& operator=(const TQifLines&) = delete;
    // The codes whose lines TakeLinesInBlock finds by their marked starts, the
    // block's line starts marked with its line ends; other codes are looked for
    // line by line. codes must outlive the reading.
    void MarkStartsFor(const TLineCodes& codes)
    {
        startsFor = &codes;
        marked = false;
    }
    // The next line; the view lives until the next call. False at the end of the file.
    bool Next(std::string_view& line)
    {
        // Most lines lie inside the block: they are shown where they are.
        if (!carrying && pos < end) {
            EnsureMarks();
            const std::size_t at = NextEnd();
            if (at < end) {
                line = Cut(pos, at);
                pos = at + 1;
                return true;
            }
        }
        return NextSlow(line);
    }
    // Hands every line that lies whole inside the block, from the next one on,
    // whose code (first character) is one of codes to take(line), until take
    // answers False; the other lines and empty lines are passed over unseen.
    // Each line is read before take sees it, and take reads no other line.
    // Answers True when take answered False; False at the line that goes on
    // past the block and at the end of the block: Next reads on from there.
    template <typename F>
    bool TakeLinesInBlock(const TLineCodes& codes, F&& take)
    {
        if (carrying) {
            carried.clear();
            carrying = false;
        }
        if (pos >= end) return false;
        EnsureMarks();
        if (&codes == startsFor) return TakeMarkedLines(codes, take);
        // One loop over the marked line ends, its state in locals, written back
        // before take sees a line.
        const char* const data = buffer.data();
        const std::uint64_t* const mark = marks.data();
        std::size_t at = pos;
        std::size_t w = word;
        std::uint64_t b = bits;
        for (;;) {
            while (b == 0) {
                if (w + 1 >= words) {
                    pos = at;
                    word = w;
                    bits = b;
                    return false;
                }
                b = mark[++w];
            }
            const std::size_t lineEnd = w * 64 + static_cast<std::size_t>(__builtin_ctzll(b));
            b &= b - 1;
            const std::size_t from = at;
            at = lineEnd + 1;
            if (!codes[data[from]]) continue;
            pos = at;
            word = w;
            bits = b;
            if (!take(Cut(from, lineEnd))) return true;
        }
    }
    // The next line whose code (first character) is one of codes, the others and
    // empty lines passed over unseen.
    bool NextWithCode(const TLineCodes& codes, std::string_view& line)
    {
        for (;;) {
            if (TakeLinesInBlock(codes, [&line](std::string_view found) {
                    line = found;
                    return false;
                }))
                return true;
            if (!Next(line)) return false;
            if (!line.empty() && codes[line[0]]) return true;
        }
    }
    // Passes over the lines before the next one that begins with "!" (a header).
    void SkipToHeader();
    // Hands every header (a line that begins with "!") and every line that
    // begins with code and holds `holding` to take(line), until take answers
    // False; the other lines are passed over, told by their first character
    // and their bytes without being read. Each line is read before take sees
    // it, and take reads no other line. Answers True when take answered False;
    // False at the end of the file and at such a line that goes on past its
    // block, which Next reads.
    template <typename F>
    bool PassOverLinesUnless(char code, char holding, F&& take);
    bool AtEnd();
    bool HadByteOrderMark() const { return byteOrderMark; }
    // Whether the file's first block holds a NUL byte that other bytes follow,
    // as binary files do and text files do not; read before any line.
    bool BinaryStart()
    {
        if (!started) Refill();
        return binaryStart;
    }
    // Whether the file's first line ends with a carriage return alone, as the
    // Macintosh's programs ended lines; read before any line.
    bool MacLineEnds()
    {
        if (!started) Refill();
        return macLineEnds;
    }

private:
    // TakeLinesInBlock for the codes of the marked starts: the line at pos, then
    // the listed starts after it, each with its listed line end. pos is a line start.
    template <typename F>
    bool TakeMarkedLines(const TLineCodes& codes, F&& take)
    {
        const char* const data = buffer.data();
        const std::uint32_t* const list = listed.get();
        const std::uint32_t* const listEnds = listedEnds.get();
        const std::size_t count = listedCount;
        enum { Taken, Stopped, PastBlock };
        // One line, from at to its line end.
        const auto one = [&](std::size_t at, std::size_t lineEnd) __attribute__((always_inline)) {
            if (!codes[data[at]]) return Taken;
            if (lineEnd >= end) {
                // The line goes on past the block: Next reads it.
                ResumeAt(at);
                return PastBlock;
            }
            pos = lineEnd + 1;
            return take(Cut(at, lineEnd)) ? Taken : Stopped;
        };
        std::size_t i;
        try {
            if (pos == listedAt) {
                // Where the last call stopped: the list goes on from the start it had reached.
                i = nextListed;
            } else {
                // The line at pos may have no start of its own in the list: the block's first line.
                i = FirstListedAfter(pos);
                switch (one(pos, EndOf(pos))) {
                case Taken: break;
                case Stopped:
                    ResumeAt(pos);
                    listedAt = pos;
                    nextListed = i;
                    return true;
                case PastBlock: return false;
                }
            }
            for (; i < count; ++i) {
                switch (one(list[i], listEnds[i])) {
                case Taken: break;
                case Stopped:
                    ResumeAt(pos);
                    listedAt = pos;
                    nextListed = i + 1;
                    return true;
                case PastBlock: return false;
                }
            }
        } catch (...) {
            // The line that take was given is read.
            ResumeAt(pos);
            listedAt = SIZE_MAX;
            throw;
        }
        // No line with a code is left in the block: on to its last line.
        ResumeAt(lastLineStart > pos ? lastLineStart : pos);
        return false;
    }
    // The index of the first listed start after at.
    std::size_t FirstListedAfter(std::size_t at) const
    {
        std::size_t first = 0, last = listedCount;
        while (first < last) {
            const std::size_t middle = first + (last - first) / 2;
            if (listed[middle] <= at)
                first = middle + 1;
            else
                last = middle;
        }
        return first;
    }
    // The same, from the line's first 16 bytes where it ends among them (the
    // buffer is readable 64 bytes past the block), else from the marks.
    std::size_t EndWithin16(const char* data, std::size_t at) const
    {
#if defined(__SSE2__)
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')))));
        if (ends != 0) {
            const std::size_t e = at + static_cast<std::size_t>(__builtin_ctz(ends));
            // A carriage return before a line feed is no line end of its own; bytes past the block are none.
            if (data[e] == '\n' || data[e + 1] != '\n') return e < end ? e : end;
            return e + 1 < end ? e + 1 : end;
        }
#endif
        return EndOf(at);
    }
    // The line end of the line that begins at `at`, or end when it has none in the block.
    std::size_t EndOf(std::size_t at) const
    {
        const std::size_t w = at / 64, shift = at % 64;
        const std::uint64_t ahead = marks[w] >> shift | (marks[w + 1] << 1) << (63 - shift);
        if (ahead != 0) return at + static_cast<std::size_t>(__builtin_ctzll(ahead));
        // A line of 64 bytes or more.
        if (const std::uint64_t later = marks[w + 1] & (~std::uint64_t{0} << shift))
            return (w + 1) * 64 + static_cast<std::size_t>(__builtin_ctzll(later));
        for (std::size_t k = w + 2; k < words; ++k)
            if (marks[k] != 0) return k * 64 + static_cast<std::size_t>(__builtin_ctzll(marks[k]));
        return end;
    }
    // The line from `from` to its line end at `to`, inside the block: at most
    // MaxKept characters of it, trailing blanks and control characters removed
    // (the carriage return before a line feed among them).
    std::string_view Cut(std::size_t from, std::size_t to) const
    {
        const char* const start = buffer.data() + from;
        std::size_t length = to - from;
        if (length > MaxKept) length = MaxKept;
        while (length > 0 && static_cast<unsigned char>(start[length - 1]) <= 32) --length;
        return std::string_view(start, length);
    }
    // Goes on at a line start of the block: the line ends before it count as taken.
    void ResumeAt(std::size_t at)
    {
        pos = at;
        if (marked) {
            word = at / 64;
            bits = word < words ? marks[word] & (~std::uint64_t{0} << (at % 64)) : 0;
        }
    }
    // The line ends of a block are marked when a reading first needs them.
    void EnsureMarks()
    {
        if (!marked) MarkBlock();
    }
    void MarkBlock();
    // Where the line that begins at `at` ends: at its first carriage return or
    // line feed, else at the end of the block; holds tells whether `holding`
    // is among its bytes.
    std::size_t ScanLine(std::size_t at, char holding, bool& holds) const;
    bool Refill();
    bool NextSlow(std::string_view& line);
    // The next line end of the block not yet taken, or end when none is left.
    std::size_t NextEnd()
    {
        while (bits == 0) {
            if (word + 1 >= words) return end;
            bits = marks[++word];
        }
        const std::size_t at = word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
        bits &= bits - 1;
        return at;
    }

    Platform::TReadFile file;
    TMarker markLineEnds;
    TPairMarker markPair;
    TBlockArray<char> buffer;              // one block, and room to mark past its end
    TBlockArray<std::uint64_t> marks;      // a bit for every line end of the block, and a word of 0 after it
    TBlockArray<std::uint64_t> startMarks; // a bit for every line start with a code of startsFor
    const TLineCodes* startsFor = nullptr;
    // The marked starts of the block in order, with room for the listing's writes
    // past the last one; made at the first block that needs them, as large as it needs.
    std::unique_ptr<std::uint32_t[]> listed;
    std::unique_ptr<std::uint32_t[]> listedEnds; // the line end of each, or end for a line that goes on past the block
    std::size_t listedSize = 0;
    TBlockArray<std::uint64_t> endMarks;   // a bit for every line end of a line with a marked start
    std::size_t listedCount = 0;
    std::size_t listedAt = SIZE_MAX; // the pos that the last TakeMarkedLines left
    std::size_t nextListed = 0;      // then the first listed start after it
    LineMarks::TLister lister;
    // The marking with codes and the listing of the starts and their line ends in
    // one pass, where the processor has it: answers the count of starts, and
    // endCount that of the line ends. Null elsewhere.
    using TMarkAndList = std::size_t (*)(const char* data, std::size_t words, const TLineCodes& codes,
                                         std::uint64_t* marks, std::uint32_t* starts, std::uint32_t* ends,
                                         std::size_t& endCount);
    TMarkAndList markAndList = nullptr;
    std::size_t lastLineStart = 0;      // where the line after the block's last line end begins; 0 without one
    TBlockArray<std::uint64_t> pairMarks; // the bytes that PassOverLinesUnless looks for
    std::size_t pairFrom = SIZE_MAX;      // the first word of the block they cover
    std::size_t pairMarkedTo = 0;         // one past the last word of them with a mark
    char pairCode = 0;
    char pairHolding = 0;
    TBlockArray<std::uint64_t> pairStarts; // the starts of the lines that PassOverLinesUnless looks at
    // The line ends before pos have been taken; bits holds those of marks[word]
    // that have not. Until marked, only pos tells where the reading stands.
    bool marked = false;
    std::size_t words = 0;              // words of marks that cover the block
    std::size_t word = 0;               // the word that bits came from
    std::uint64_t bits = 0;             // line ends of that word not yet taken
    std::size_t pos = 0;
    std::size_t end = 0;
    std::string carried; // a line that goes on past the block
    bool carrying = false; // the line handed out last is the one in carried
    bool physicalEnd = false;
    bool started = false;
    bool blockEndsLine = true; // the block before this one ended with a line end
    std::size_t blockStart = 0; // where the block's text begins: past a byte-order mark
    bool byteOrderMark = false;
    bool binaryStart = false;
    bool macLineEnds = false;
};

template <typename F>
bool TQifLines::PassOverLinesUnless(char code, char holding, F&& take)
{
    if (carrying) {
        carried.clear();
        carrying = false;
    }
    for (;;) {
        if (pos < end) {
            const char* const data = buffer.data();
            const std::size_t first = pos / 64;
            // The bytes are marked once for the rest of the block.
            // Only the lines that can hold `holding` (and the headers) are marked:
            // the others are passed over without a look at each.
            if (pairCode != code || pairHolding != holding || first < pairFrom) {
                std::uint64_t startsBefore = 0;
                if (first > 0) startsBefore = data[first * 64 - 1] == '\r' || data[first * 64 - 1] == '\n';
                // The block's first line starts where its text does.
                else if (blockEndsLine)
                    startsBefore = std::uint64_t{1} << blockStart;
                pairMarkedTo = first + markPair(data + first * 64, words - first, code, '!', holding, startsBefore,
                                                pairStarts.data() + first, pairMarks.data() + first);
                pairCode = code;
                pairHolding = holding;
                pairFrom = first;
            }
            std::size_t next = pos; // the first byte not passed over
            // The words after the last mark are passed over unseen.
            const std::uint64_t* const pairs = pairMarks.data();
            const std::size_t to = pairMarkedTo;
            for (std::size_t w = first; w < to; ++w) {
                std::uint64_t found = pairs[w];
                if (w == first) found &= ~std::uint64_t{0} << (pos % 64);
                if (found == 0) {
                    // Eight words at a time where they have no marks.
                    while (w + 9 <= to && (pairs[w + 1] | pairs[w + 2] | pairs[w + 3] | pairs[w + 4] | pairs[w + 5] |
                                           pairs[w + 6] | pairs[w + 7] | pairs[w + 8]) == 0)
                        w += 8;
                    continue;
                }
                while (found != 0) {
                    const std::size_t at = w * 64 + static_cast<std::size_t>(__builtin_ctzll(found));
                    found &= found - 1;
                    if (at >= end) break;
                    if (at < next) continue; // inside a line handed out
                    bool holds = false;
                    const std::size_t lineEnd = ScanLine(at, data[at] == '!' ? '!' : holding, holds);
                    if (lineEnd >= end) {
                        // The line goes on past the block: Next reads it.
                        ResumeAt(at);
                        return false;
                    }
                    if (!holds) continue;
                    next = lineEnd + 1;
                    if (data[lineEnd] == '\r' && data[next] == '\n') ++next;
                    ResumeAt(next);
                    if (!take(Cut(at, lineEnd))) return true;
                }
            }
            ResumeAt(end);
        }
        if (!Refill()) return false;
    }
}

// The checks of one account of a QIF file, one a call; other transactions and
// the file's lists are passed over. A check whose date or amount cannot be
// read, or does not fit the check, is passed over after a warning box.
class TQifFile : public ICheckSource {
public:
    TQifFile(const std::string& path, const TQifReading& reading); // raises EInOutError
    void Read(TCheckRecord& record, bool& IsCheck, bool& AtEnd) override;

private:
    TQifLines lines;
    TQifReading reading;
    int currentYear = 0;
    bool macRoman = false; // texts that are no UTF-8 are Mac OS Roman
    // The section the lines are in, and the account whose transactions follow.
    int section = 0;
    std::string account;
    bool accountChosen = false; // account is the one whose checks are read
    std::string pendingName;
    std::string date;
    std::string amount;
    std::string altAmount;
    // The last date text read well and its date: the dates of a file repeat.
    char lastDate[32] = {};
    std::size_t lastDateSize = 0; // 0 before a date was read well
    Platform::TDateTime lastWhen = 0;
    // Where the day of the last date stands when it has the usual form
    // (25.12.2024), else -1, and the day: the next days of its month follow from it.
    int lastDayAt = -1;
    int lastDay = 0;
};

// Whether text is UTF-8 throughout (as most programs on Linux write their texts).
bool IsValidUtf8(std::string_view text);

// The warning for a check that is passed over; reason says why.
std::string PassedOverText(std::int32_t number, const std::string& fileName, const std::string& reason);

} // namespace Pellory
