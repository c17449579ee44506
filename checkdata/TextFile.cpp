#include "TextFile.h"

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

namespace CrMarks {

void Plain(const char* data, std::size_t words, std::uint64_t* crs, std::uint64_t* lfs)
{
    for (std::size_t w = 0; w < words; ++w, data += ScanWidth) {
#if defined(__SSE2__)
        const auto mask = [&](int offset, __m128i c) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + offset));
            return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, c))));
        };
        const __m128i cr = _mm_set1_epi8(Cr);
        const __m128i lf = _mm_set1_epi8(Lf);
        crs[w] = mask(0, cr) | mask(16, cr) << 16 | mask(32, cr) << 32 | mask(48, cr) << 48;
        lfs[w] = mask(0, lf) | mask(16, lf) << 16 | mask(32, lf) << 32 | mask(48, lf) << 48;
#else
        std::uint64_t c = 0, l = 0;
        for (std::size_t i = 0; i < ScanWidth; ++i) {
            c |= static_cast<std::uint64_t>(data[i] == Cr) << i;
            l |= static_cast<std::uint64_t>(data[i] == Lf) << i;
        }
        crs[w] = c;
        lfs[w] = l;
#endif
    }
}

void LineStarts(const std::uint64_t* crs, std::uint64_t* lfs, std::size_t words)
{
    std::uint64_t crCarry = 0;   // a carriage return in the last byte of the word before
    std::uint64_t pairCarry = 0; // a line feed after a carriage return there
    for (std::size_t w = 0; w < words; ++w) {
        const std::uint64_t after = crs[w] << 1 | crCarry;
        crCarry = crs[w] >> 63;
        const std::uint64_t pair = after & lfs[w];
        lfs[w] = (after & ~lfs[w]) | pair << 1 | pairCarry;
        pairCarry = pair >> 63;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {
__attribute__((target("avx2"))) inline std::uint64_t Bits(__m256i bytes, __m256i c)
{
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, c))));
}

__attribute__((target("avx2"))) void MarkAvx2(const char* data, std::size_t words, std::uint64_t* crs, std::uint64_t* lfs)
{
    const __m256i cr = _mm256_set1_epi8(Cr);
    const __m256i lf = _mm256_set1_epi8(Lf);
    for (std::size_t w = 0; w < words; ++w, data += ScanWidth) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
        crs[w] = Bits(high, cr) << 32 | Bits(low, cr);
        lfs[w] = Bits(high, lf) << 32 | Bits(low, lf);
    }
}
} // namespace

TMarker Wide()
{
    // Safe to ask before the program's own start-up has run.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? MarkAvx2 : nullptr;
}
#else
TMarker Wide() { return nullptr; }
#endif

} // namespace CrMarks

TTextFile::TTextFile(const std::string& path, std::size_t bufferSize)
    : file(path),
      blockSize(std::clamp<std::size_t>(bufferSize, 1, LargestBlock)),
      buffer(blockSize + ScanWidth),
      crMarks((blockSize + ScanWidth - 1) / ScanWidth),
      startMarks(crMarks.size())
{
    // Chosen once, at the first opening.
    static const CrMarks::TMarker chosen = [] {
        const CrMarks::TMarker wide = CrMarks::Wide();
        return wide ? wide : CrMarks::Plain;
    }();
    markCrs = chosen;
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
        crWord = 0;
        crBits = 0;
        return false;
    }
    crWords = (n + ScanWidth - 1) / ScanWidth;
    markCrs(buffer.data(), crWords, crMarks.data(), startMarks.data());
    // The bytes past the block are left over from before: their marks go.
    const std::size_t tail = n % ScanWidth;
    if (tail) crMarks[crWords - 1] &= (std::uint64_t(1) << tail) - 1;
    CrMarks::LineStarts(crMarks.data(), startMarks.data(), crWords);
    // A line that would begin past the block begins in the next one.
    if (tail) startMarks[crWords - 1] &= (std::uint64_t(1) << tail) - 1;
    crWord = 0;
    crBits = crMarks[0];
    return true;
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
