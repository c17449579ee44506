// The extract opened as a text file: lines end at a carriage return (a line feed
// right after it belongs to the line end), and a Ctrl-Z that begins a line ends the text.
#pragma once
#include "platform/Files.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Pellory {

class TLineCodes;

// The marking that the text file does once for every block, over `words` groups
// of 64 bytes at data, one word of marks to a group; all words * 64 bytes must
// be readable. crs gets a bit for every carriage return. With codes, starts gets
// a bit for every line start that follows a line end inside the groups (the byte
// after a carriage return, or after the line feed that belongs to it) whose byte
// is one of codes or Ctrl-Z; with codes of more than eight high halves (see
// TLineCodes) for every such line start.
namespace LineMarks {
using TMarker = void (*)(const char* data, std::size_t words, const TLineCodes* codes, std::uint64_t* crs,
                         std::uint64_t* starts);
void Plain(const char* data, std::size_t words, const TLineCodes* codes, std::uint64_t* crs, std::uint64_t* starts);
// The same with the processor's widest compares, of 64 or 32 bytes; null on a processor without them.
TMarker Wide();
// The one of 32-byte compares; null on a processor without them.
TMarker Avx2();

// Writes the offsets of the bits of `words` words of marks to out, in order,
// and answers their count; out has room for the count and 16 more.
using TLister = std::size_t (*)(const std::uint64_t* marks, std::size_t words, std::uint32_t* out);
std::size_t ListPlain(const std::uint64_t* marks, std::size_t words, std::uint32_t* out);
// The same with the processor's bit count instructions; null on a processor without them.
TLister ListBitCounts();
// The same with the widest the processor has: a compress of 64 bytes, or the bit counts.
TLister ListWide();
} // namespace LineMarks

// The line codes a reader looks for: the first characters of the lines it takes.
// A carriage return is never one, so an empty line never matches.
class TLineCodes {
public:
    enum : unsigned char { Pass = 0, Take = 1, End = 2 };

    explicit constexpr TLineCodes(std::string_view codes)
    {
        for (const char c : codes)
            if (c != '\r' && c != 26) marks[static_cast<unsigned char>(c)] = Take;
        marks[26] = End; // Ctrl-Z
        // A bit for each high half that a code has, eight at most.
        unsigned char bitOfHigh[16] = {};
        int used = 0;
        bool every = false;
        for (int c = 0; c < 256; ++c) {
            if (marks[c] == Pass || bitOfHigh[c >> 4] != 0) continue;
            if (used == 8) every = true;
            else bitOfHigh[c >> 4] = static_cast<unsigned char>(1u << used++);
        }
        for (int c = 0; c < 256; ++c) {
            if (marks[c] == Pass) continue;
            HighHalves[c >> 4] = bitOfHigh[c >> 4];
            LowHalves[c & 15] |= bitOfHigh[c >> 4];
        }
        if (every)
            for (int i = 0; i < 16; ++i) LowHalves[i] = HighHalves[i] = 0xff;
    }
    constexpr bool operator[](char c) const { return marks[static_cast<unsigned char>(c)] == Take; }
    // Take for a code looked for, End for the Ctrl-Z that ends the text, Pass for the rest.
    constexpr unsigned char Kind(char c) const { return marks[static_cast<unsigned char>(c)]; }

    // Whether the vector marking marks line starts of other bytes too: with codes
    // of more than eight high halves.
    constexpr bool MarksOtherStarts() const { return HighHalves[0] == 0xff; }

    // For the vector marking: a byte b is a code or Ctrl-Z when
    // LowHalves[b & 15] & HighHalves[b >> 4] is not 0 (always, with codes of more
    // than eight high halves).
    unsigned char LowHalves[16] = {};
    unsigned char HighHalves[16] = {};

private:
    unsigned char marks[256] = {};
};

class TTextFile {
public:
    // Each block costs a read() and the slower reading of its last line, which
    // goes on past it: blocks of 1 MiB cost the extract reader about 6 % less
    // CPU time than blocks of 64 KiB (bench/README.md).
    static constexpr std::size_t DefaultBufferSize = 1024 * 1024;
    static constexpr char CtrlZ = 26;

    // Opens the file for reading at its start; raises EInOutError. The file is
    // read in blocks of bufferSize through one buffer that lives as long as the object.
    explicit TTextFile(const std::string& path, std::size_t bufferSize = DefaultBufferSize);
    TTextFile(const TTextFile&) = delete;
    TTextFile& operator=(const TTextFile&) = delete;

    // True at the physical end of the file or when the next line begins with Ctrl-Z.
    // Bytes after such a Ctrl-Z are never read.
    bool Eof()
    {
        if (ended) return true;
        if (!Fill()) return true;
        ended = buffer[pos] == CtrlZ;
        return ended;
    }

    // Reads the next line and its line end; line shows its first `capacity`
    // characters, and the rest of a longer line is passed over without being
    // kept. The view stays valid until the next read. Answers False, with
    // nothing read, at the end of the text. Read failures raise EInOutError.
    bool NextLine(std::string_view& line, std::size_t capacity)
    {
        // Most lines lie inside the block: they are shown where they are.
        if (pos < end && buffer[pos] != CtrlZ) {
            const std::size_t cr = NextCr();
            if (cr < end) {
                TakeLine(line, cr, capacity);
                return true;
            }
        }
        return NextLineSlow(line, capacity);
    }

    // Reads lines up to and including the next one whose code (first character)
    // is one of codes, passing over the others and empty lines unseen; line shows
    // the first `capacity` characters of the line found, as NextLine does.
    // Answers False at the end of the text.
    bool NextLineWithCode(const TLineCodes& codes, std::string_view& line, std::size_t capacity)
    {
        for (;;) {
            if (PassOverLines(codes)) {
                TakeLine(line, NextCr(), capacity);
                return true;
            }
            if (!NextLineSlow(line, capacity)) return false;
            if (!line.empty() && codes[line[0]]) return true;
        }
    }

    // The lines inside the block whose code (first character) is one of the codes
    // asked for, from the current line on, as TakeLinesInBlock hands them out.
    class TListedLines {
    public:
        // The next such line where it lies, ended by its carriage return, with the
        // 64 bytes from its start readable; it is read, with its line end, and the
        // view stays valid until the next read. Null at a line that begins with
        // Ctrl-Z and where no such line is left in the block; the lines between are passed over unseen.
        const char* Next()
        {
            if (next == last) [[unlikely]] {
                // After the block's first line, which has no start of its own in the list: on to the list.
                if (!rest) return nullptr;
                next = rest;
                last = restLast;
                rest = nullptr;
                if (next == last) return nullptr;
            }
            const char* const line = data + *next;
            if (*line == CtrlZ) return nullptr;
            ++next;
            taken = line;
            return line;
        }

    private:
        friend class TTextFile;
        const char* data = nullptr;
        const std::uint32_t* next = nullptr;
        const std::uint32_t* last = nullptr;
        const std::uint32_t* rest = nullptr;
        const std::uint32_t* restLast = nullptr;
        const char* taken = nullptr; // the last line handed out
    };

    // Hands the lines inside the block with one of codes, from the current one on,
    // to take(lines), which reads them with lines.Next() and answers True where it
    // stops after a line, False once Next gave null. Answers what take answered:
    // after False, NextLine reads on from the line that begins with Ctrl-Z or
    // goes on past the block, or from the next block. A line handed out counts as read when take raises.
    template <class TTake>
    bool TakeLinesInBlock(const TLineCodes& codes, TTake&& take)
    {
        if (pos >= end) return false;
        if (startsFor != &codes) {
            // The line starts of the block are marked and listed for the codes asked for.
            startsFor = &codes;
            MarkBlock();
        }
        // The lines are found by the listed starts; pos follows only where this is
        // left. Where the last call stopped, the list is taken up again at the
        // start it had reached.
        const char* const data = buffer.data();
        const std::uint32_t* const first = listed.get();
        const std::uint32_t* const last = first + listedCount;
        TListedLines lines;
        lines.data = data;
        lines.next = first + nextListed;
        lines.last = last;
        if (pos != listedAt) {
            lines.next = LowerBound(first, last, pos);
            if (lines.next == last || *lines.next != pos) {
                // The line at pos has no start of its own in the list: the block's first line.
                const unsigned char kind = codes.Kind(data[pos]);
                if (kind == TLineCodes::End || pos >= lastLineStart) return false;
                if (kind == TLineCodes::Take) {
                    firstLine = static_cast<std::uint32_t>(pos);
                    lines.rest = lines.next;
                    lines.restLast = last;
                    lines.next = &firstLine;
                    lines.last = &firstLine + 1;
                }
            }
        }
        bool stopped;
        try {
            stopped = take(lines);
        } catch (...) {
            if (lines.taken) PassLine(LineEnd(static_cast<std::size_t>(lines.taken - data)));
            listedAt = SIZE_MAX;
            throw;
        }
        if (stopped) {
            PassLine(LineEnd(static_cast<std::size_t>(lines.taken - data)));
            listedAt = pos;
            nextListed = static_cast<std::size_t>((lines.rest ? lines.rest : lines.next) - first);
            return true;
        }
        listedAt = SIZE_MAX;
        if (lines.next != lines.last) {
            // Ctrl-Z, which is not read.
            pos = *lines.next;
        } else if (lastLineStart > pos) {
            // No line with a code is left: on to the line that the block's last line end begins.
            pos = lastLineStart;
            // A carriage return that closes the block leaves its line feed to the next one.
            pendingLf = pos == end && buffer[end - 1] == '\r';
        }
        return false;
    }

    // Reads the next line and its line end. The first `capacity` characters are
    // copied to head; the rest of a longer line is passed over without being kept.
    // Answers the number of characters copied; at the end of the text, 0.
    // Read failures raise EInOutError.
    std::size_t ReadLine(char* head, std::size_t capacity);

    const std::string& Path() const { return file.Path(); }

    // The current year at the opening of the file, taken from the clock once for
    // the whole pass; 0 when no clock was installed then.
    int YearOpened() const { return yearOpened; }

private:
    // Makes at least one byte available unless the file has ended; answers False at the end.
    bool Fill() { return (pos < end && !pendingLf) || Refill(); }
    bool Refill();
    // Reads the next block and marks its carriage returns; answers False at the physical end.
    bool ReadBlock();
    // Marks the block's carriage returns, and marks and lists the line starts for startsFor when it is set.
    void MarkBlock();
    // Lists the block's marked starts before its last line start.
    void ListStarts();
    // The carriage return that ends the line that begins at `at`, inside the block.
    std::size_t LineEnd(std::size_t at) const
    {
        std::size_t word = at / 64;
        std::uint64_t ahead = crMarks[word] & (~std::uint64_t(0) << (at % 64));
        while (ahead == 0) ahead = crMarks[++word];
        return word * 64 + static_cast<std::size_t>(std::countr_zero(ahead));
    }
    // pos moves past the line that ends at the carriage return cr inside the
    // block; a carriage return that closes the block leaves its line feed to the next one.
    void PassLine(std::size_t cr)
    {
        pos = cr + 1 + (buffer[cr + 1] == '\n');
        pendingLf = cr + 1 == end;
    }
    // The first of the listed starts from first to last that is not before `at`.
    static const std::uint32_t* LowerBound(const std::uint32_t* first, const std::uint32_t* last, std::size_t at)
    {
        while (first < last) {
            const std::uint32_t* const middle = first + (last - first) / 2;
            if (*middle < at)
                first = middle + 1;
            else
                last = middle;
        }
        return first;
    }
    bool NextLineSlow(std::string_view& line, std::size_t capacity);

    // The carriage return that ends the line at pos, or end when none is left in the block.
    std::size_t NextCr() const
    {
        if (pos >= end) return end;
        std::size_t word = pos / 64;
        std::uint64_t ahead = crMarks[word] & (~std::uint64_t(0) << (pos % 64));
        while (ahead == 0) {
            if (++word >= crWords) return end;
            ahead = crMarks[word];
        }
        return word * 64 + static_cast<std::size_t>(std::countr_zero(ahead));
    }

    // Passes over the lines inside the block whose code is not one of codes.
    // Answers True at a line inside the block that has one; False at a line that
    // begins with Ctrl-Z or goes on past the block.
    bool PassOverLines(const TLineCodes& codes)
    {
        const char* const data = buffer.data();
        while (pos < end) {
            const char code = data[pos];
            if (code == CtrlZ) return false;
            const std::size_t cr = NextCr();
            if (cr >= end) return false; // no line end left in the block
            if (codes[code]) return true;
            TakeLineEnd(cr);
        }
        return false;
    }

    // pos moves past the carriage return at cr and a line feed after it.
    void TakeLineEnd(std::size_t cr)
    {
        pos = cr + 1;
        if (pos < end) {
            if (buffer[pos] == '\n') ++pos;
        } else {
            pendingLf = true;
        }
    }

    // The line from pos to the carriage return at cr; pos moves past its line end.
    void TakeLine(std::string_view& line, std::size_t cr, std::size_t capacity)
    {
        const std::size_t length = cr - pos;
        line = std::string_view(buffer.data() + pos, length < capacity ? length : capacity);
        TakeLineEnd(cr);
    }

    Platform::TReadFile file;
    std::size_t blockSize;
    std::vector<char> buffer;           // one block, and room to scan past its end
    std::vector<std::uint64_t> crMarks; // a bit for every carriage return of the block
    std::size_t crWords = 0;            // words of crMarks that cover the block
    std::vector<std::uint64_t> startMarks; // a bit for every line start with one of startsFor's codes
    const TLineCodes* startsFor = nullptr;  // the codes of the last TakeLinesInBlock
    std::size_t lastLineStart = 0;          // the start of the line after the block's last line end; 0 without one
    // The marked starts before lastLineStart, in order, with room for the
    // listing's writes past the last one; the pages only a long block of short lines reaches are not touched.
    std::unique_ptr<std::uint32_t[]> listed;
    std::size_t listedSize = 0;
    std::size_t listedCount = 0;
    std::size_t nextListed = 0;      // the first listed start not yet taken when pos is listedAt
    std::size_t listedAt = SIZE_MAX; // the pos that the last TakeLinesInBlock left
    std::uint32_t firstLine = 0;     // the start of the block's first line, handed out before the list
    LineMarks::TMarker mark = nullptr;
    LineMarks::TLister lister = nullptr;
    std::string carried;                // the kept head of a line that crosses a block boundary
    std::size_t pos = 0;
    std::size_t end = 0;
    int yearOpened = 0;
    bool physicalEnd = false;
    bool ended = false;      // a Ctrl-Z began a line
    bool pendingLf = false;  // a carriage return closed the last block; a line feed may follow
};

} // namespace Pellory
