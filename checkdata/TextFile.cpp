#include "TextFile.h"

#include "ListGroup.h"

#include "core/Dates.h"
#include "platform/Services.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Pellory {

namespace {

constexpr char Cr = '\r';
constexpr char Lf = '\n';
// The marks are built 64 bytes at a time, so the buffer has that much room past a block.
constexpr std::size_t ScanWidth = 64;
// A larger block would only take more memory.
constexpr std::size_t LargestBlock = std::size_t(1) << 30;

} // namespace

namespace LineMarks {

namespace {

// The line starts of a group from its carriage returns and line feeds: the byte
// after a carriage return unless it is a line feed, and the byte after that line
// feed. The marks of the group before carry over into the first two bytes.
inline std::uint64_t LineStarts(std::uint64_t crs, std::uint64_t lfs, std::uint64_t crsBefore, std::uint64_t lfsBefore)
{
    const std::uint64_t afterCr = crs << 1 | crsBefore >> 63;
    const std::uint64_t afterCrLf = (crs << 2 | crsBefore >> 62) & (lfs << 1 | lfsBefore >> 63);
    return (afterCr & ~lfs) | afterCrLf;
}

} // namespace

void Plain(const char* data, std::size_t words, const TLineCodes* codes, std::uint64_t* crs, std::uint64_t* starts)
{
    std::uint64_t crsBefore = 0, lfsBefore = 0;
    for (std::size_t w = 0; w < words; ++w, data += ScanWidth) {
        std::uint64_t crBits = 0, lfBits = 0;
#if defined(__SSE2__)
        const __m128i cr = _mm_set1_epi8(Cr);
        const __m128i lf = _mm_set1_epi8(Lf);
        for (int offset = 0; offset < 64; offset += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + offset));
            crBits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr))))
                      << offset;
            lfBits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf))))
                      << offset;
        }
#else
        for (std::size_t i = 0; i < ScanWidth; ++i) {
            crBits |= static_cast<std::uint64_t>(data[i] == Cr) << i;
            lfBits |= static_cast<std::uint64_t>(data[i] == Lf) << i;
        }
#endif
        crs[w] = crBits;
        if (!codes) continue;
        std::uint64_t lineStarts = LineStarts(crBits, lfBits, crsBefore, lfsBefore);
        crsBefore = crBits;
        lfsBefore = lfBits;
        // Only the starts whose byte is a code or Ctrl-Z are kept.
        std::uint64_t kept = 0;
        for (; lineStarts != 0; lineStarts &= lineStarts - 1) {
            const int i = std::countr_zero(lineStarts);
            if (codes->Kind(data[i]) != TLineCodes::Pass) kept |= std::uint64_t(1) << i;
        }
        starts[w] = kept;
    }
}

namespace {

// Four offsets of a word are written whether it has them or not, and the
// count moves on by those it has: no branch on the count but for words of more.
__attribute__((always_inline)) inline std::size_t ListBits(const std::uint64_t* marks, std::size_t words,
                                                           std::uint32_t* out)
{
    std::uint32_t* o = out;
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t bits = marks[w];
        const auto base = static_cast<std::uint32_t>(w * ScanWidth);
        const int count = std::popcount(bits);
        for (int i = 0; i < 4; ++i) {
            o[i] = base + static_cast<std::uint32_t>(std::countr_zero(bits));
            bits &= bits - 1;
#if defined(__GNUC__)
            // The compiler is kept from turning the writes back into a branch on the bits left.
            asm("" : "+r"(bits));
#endif
        }
        if (count > 4)
            for (int i = 4; bits != 0; ++i) {
                o[i] = base + static_cast<std::uint32_t>(std::countr_zero(bits));
                bits &= bits - 1;
            }
        o += count;
    }
    return static_cast<std::size_t>(o - out);
}

} // namespace

std::size_t ListPlain(const std::uint64_t* marks, std::size_t words, std::uint32_t* out)
{
    return ListBits(marks, words, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {
__attribute__((target("popcnt,bmi"))) std::size_t ListBmi(const std::uint64_t* marks, std::size_t words,
                                                          std::uint32_t* out)
{
    return ListBits(marks, words, out);
}
} // namespace

// The offsets of a word's bits gathered by one compress of the offsets 0 to 63, sixteen at a time.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) std::size_t ListCompress(const std::uint64_t* marks,
                                                                                        std::size_t words,
                                                                                        std::uint32_t* out)
{
    const __m512i offsets = _mm512_load_si512(GroupOffsets);
    std::uint32_t* o = out;
    for (std::size_t w = 0; w < words; ++w)
        o += ListGroup(marks[w], static_cast<std::uint32_t>(w * ScanWidth), offsets, o);
    return static_cast<std::size_t>(o - out);
}

TLister ListWide()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt"))
        return ListCompress;
    return __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") ? ListBmi : nullptr;
}

TLister ListBitCounts()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") ? ListBmi : nullptr;
}
#else
TLister ListWide() { return nullptr; }
TLister ListBitCounts() { return nullptr; }
#endif

#if defined(__x86_64__) && defined(__GNUC__)
namespace {
#define PELLORY_AVX2 __attribute__((target("avx2"), always_inline)) inline

PELLORY_AVX2 std::uint64_t Movemask(__m256i low, __m256i high)
{
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32 |
           static_cast<std::uint32_t>(_mm256_movemask_epi8(low));
}

// A byte that is no code and no Ctrl-Z gives 0xff, the others 0.
PELLORY_AVX2 __m256i NoCode(__m256i bytes, __m256i lowTable, __m256i highTable)
{
    const __m256i halfMask = _mm256_set1_epi8(0x0f);
    const __m256i low = _mm256_shuffle_epi8(lowTable, _mm256_and_si256(bytes, halfMask));
    const __m256i high = _mm256_shuffle_epi8(highTable, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), halfMask));
    return _mm256_cmpeq_epi8(_mm256_and_si256(low, high), _mm256_setzero_si256());
}

__attribute__((target("avx2"))) void MarkAvx2(const char* data, std::size_t words, const TLineCodes* codes,
                                              std::uint64_t* crs, std::uint64_t* starts)
{
    const __m256i cr = _mm256_set1_epi8(Cr);
    if (!codes) {
        for (std::size_t w = 0; w < words; ++w, data += ScanWidth) {
            const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
            const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
            crs[w] = Movemask(_mm256_cmpeq_epi8(low, cr), _mm256_cmpeq_epi8(high, cr));
        }
        return;
    }
    const __m256i lf = _mm256_set1_epi8(Lf);
    const __m256i lowTable =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes->LowHalves)));
    const __m256i highTable =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes->HighHalves)));
    std::uint64_t crsBefore = 0, lfsBefore = 0;
    for (std::size_t w = 0; w < words; ++w, data += ScanWidth) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
        const std::uint64_t crBits = Movemask(_mm256_cmpeq_epi8(low, cr), _mm256_cmpeq_epi8(high, cr));
        const std::uint64_t lfBits = Movemask(_mm256_cmpeq_epi8(low, lf), _mm256_cmpeq_epi8(high, lf));
        const std::uint64_t noCode = Movemask(NoCode(low, lowTable, highTable), NoCode(high, lowTable, highTable));
        crs[w] = crBits;
        starts[w] = LineStarts(crBits, lfBits, crsBefore, lfsBefore) & ~noCode;
        crsBefore = crBits;
        lfsBefore = lfBits;
    }
}
#undef PELLORY_AVX2

// The same with 64-byte compares: a group at a time.
__attribute__((target("avx512f,avx512bw"))) void MarkAvx512(const char* data, std::size_t words,
                                                            const TLineCodes* codes, std::uint64_t* crs,
                                                            std::uint64_t* starts)
{
    const __m512i cr = _mm512_set1_epi8(Cr);
    if (!codes) {
        for (std::size_t w = 0; w < words; ++w, data += ScanWidth)
            crs[w] = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(data), cr);
        return;
    }
    const __m512i lf = _mm512_set1_epi8(Lf);
    const __m512i halfMask = _mm512_set1_epi8(0x0f);
    const __m512i lowTable =
        _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes->LowHalves)));
    const __m512i highTable =
        _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes->HighHalves)));
    std::uint64_t crsBefore = 0, lfsBefore = 0;
    for (std::size_t w = 0; w < words; ++w, data += ScanWidth) {
        const __m512i bytes = _mm512_loadu_si512(data);
        const std::uint64_t crBits = _mm512_cmpeq_epi8_mask(bytes, cr);
        const std::uint64_t lfBits = _mm512_cmpeq_epi8_mask(bytes, lf);
        const __m512i low = _mm512_shuffle_epi8(lowTable, _mm512_and_si512(bytes, halfMask));
        const __m512i high = _mm512_shuffle_epi8(highTable, _mm512_and_si512(_mm512_srli_epi16(bytes, 4), halfMask));
        // A byte that is a code or Ctrl-Z.
        const std::uint64_t code = _mm512_test_epi8_mask(low, high);
        crs[w] = crBits;
        starts[w] = LineStarts(crBits, lfBits, crsBefore, lfsBefore) & code;
        crsBefore = crBits;
        lfsBefore = lfBits;
    }
}
} // namespace

TMarker Avx2()
{
    // Safe to ask before the program's own start-up has run.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? MarkAvx2 : nullptr;
}

TMarker Wide()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return MarkAvx512;
    return Avx2();
}
#else
TMarker Avx2() { return nullptr; }
TMarker Wide() { return nullptr; }
#endif

} // namespace LineMarks

TTextFile::TTextFile(const std::string& path, std::size_t bufferSize)
    : file(path),
      blockSize(std::clamp<std::size_t>(bufferSize, 1, LargestBlock)),
      buffer(blockSize + ScanWidth),
      // One word more, always 0, for the readers that look at the word after a line's start.
      crMarks((blockSize + ScanWidth - 1) / ScanWidth + 1),
      startMarks(crMarks.size())
{
    // Chosen once, at the first opening.
    static const LineMarks::TMarker chosen = [] {
        const LineMarks::TMarker wide = LineMarks::Wide();
        return wide ? wide : LineMarks::Plain;
    }();
    mark = chosen;
    static const LineMarks::TLister chosenList = [] {
        const LineMarks::TLister wide = LineMarks::ListWide();
        return wide ? wide : LineMarks::ListPlain;
    }();
    lister = chosenList;
    if (Platform::Services().Clock) {
        int month, day;
        DecodeDate(Platform::Date(), yearOpened, month, day);
    }
}

bool TTextFile::ReadBlock()
{
    const std::size_t n = file.ReadSome(buffer.data(), blockSize);
    pos = 0;
    end = n;
    if (n == 0) {
        // Reading stops for good at the first end: a file that grows later is not followed.
        physicalEnd = true;
        crWords = 0;
        listedCount = 0;
        listedAt = SIZE_MAX;
        return false;
    }
    // A byte that is no line feed closes the block, for the readers that look one byte past a line end.
    buffer[n] = '\0';
    crWords = (n + ScanWidth - 1) / ScanWidth;
    MarkBlock();
    return true;
}

void TTextFile::MarkBlock()
{
    mark(buffer.data(), crWords, startsFor, crMarks.data(), startMarks.data());
    // The bytes past the block are left over from before: their marks go.
    if (const std::size_t tail = end % ScanWidth) {
        crMarks[crWords - 1] &= (std::uint64_t(1) << tail) - 1;
        startMarks[crWords - 1] &= (std::uint64_t(1) << tail) - 1;
    }
    crMarks[crWords] = 0;
    lastLineStart = 0;
    for (std::size_t w = crWords; w-- > 0;) {
        if (crMarks[w] != 0) {
            const std::size_t cr = w * 64 + 63 - static_cast<std::size_t>(std::countl_zero(crMarks[w]));
            lastLineStart = cr + 1 + (buffer[cr + 1] == Lf);
            break;
        }
    }
    listedAt = SIZE_MAX;
    listedCount = 0;
    if (startsFor) ListStarts();
}

void TTextFile::ListStarts()
{
    // Only the words up to the one of the block's last line start hold starts before it.
    const std::size_t words = lastLineStart > 0 ? std::min(lastLineStart / ScanWidth + 1, crWords) : 0;
    if (listedSize < crWords * ScanWidth + 16) {
        listedSize = crWords * ScanWidth + 16;
        listed = std::make_unique_for_overwrite<std::uint32_t[]>(listedSize);
    }
    std::uint32_t* const first = listed.get();
    // The start of the block's last line goes on past the block; with codes of
    // more than eight high halves, starts of other bytes go too.
    std::size_t count = lister(startMarks.data(), words, first);
    while (count > 0 && first[count - 1] >= lastLineStart) --count;
    if (startsFor->MarksOtherStarts()) {
        const char* const data = buffer.data();
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i)
            if (startsFor->Kind(data[first[i]]) != TLineCodes::Pass) first[kept++] = first[i];
        count = kept;
    }
    listedCount = count;
}

bool TTextFile::Refill()
{
    for (;;) {
        if (pos < end) {
            if (pendingLf) {
                pendingLf = false;
                if (buffer[pos] == Lf) {
                    ++pos;
                    continue;
                }
            }
            return true;
        }
        if (physicalEnd || !ReadBlock()) return false;
    }
}

bool TTextFile::NextLineSlow(std::string_view& line, std::size_t capacity)
{
    if (Eof()) return false;
    std::size_t cr = NextCr();
    if (cr < end) {
        TakeLine(line, cr, capacity);
        return true;
    }
    // The line goes on past the block: its head is gathered across the blocks it spans.
    carried.clear();
    for (;;) {
        const std::size_t length = cr - pos;
        if (carried.size() < capacity)
            carried.append(buffer.data() + pos, std::min(length, capacity - carried.size()));
        if (cr < end) {
            pos = cr + 1;
            if (pos < end) {
                if (buffer[pos] == Lf) ++pos;
            } else {
                pendingLf = true;
            }
            break;
        }
        pos = end;
        if (physicalEnd || !ReadBlock()) break; // the last line had no line end
        cr = NextCr();
    }
    line = carried;
    return true;
}

std::size_t TTextFile::ReadLine(char* head, std::size_t capacity)
{
    std::string_view line;
    if (!NextLine(line, capacity)) return 0;
    if (!line.empty()) std::memcpy(head, line.data(), line.size());
    return line.size();
}

} // namespace Pellory
