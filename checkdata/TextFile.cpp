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

void Plain(const char* data, std::size_t words, std::uint64_t* marks)
{
    for (std::size_t w = 0; w < words; ++w, data += ScanWidth) {
#if defined(__SSE2__)
        const __m128i cr = _mm_set1_epi8(Cr);
        const auto mask = [&](int offset) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + offset));
            return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr))));
        };
        marks[w] = mask(0) | mask(16) << 16 | mask(32) << 32 | mask(48) << 48;
#else
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < ScanWidth; ++i) bits |= static_cast<std::uint64_t>(data[i] == Cr) << i;
        marks[w] = bits;
#endif
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {
__attribute__((target("avx2"))) void MarkAvx2(const char* data, std::size_t words, std::uint64_t* marks)
{
    const __m256i cr = _mm256_set1_epi8(Cr);
    for (std::size_t w = 0; w < words; ++w, data += ScanWidth) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
        const auto lowBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, cr)));
        const auto highBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, cr)));
        marks[w] = static_cast<std::uint64_t>(highBits) << 32 | lowBits;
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
      crMarks((blockSize + ScanWidth - 1) / ScanWidth)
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
    // A byte that is no line feed closes the block, for the readers that look one byte past a line end.
    buffer[n] = '\0';
    crWords = (n + ScanWidth - 1) / ScanWidth;
    markCrs(buffer.data(), crWords, crMarks.data());
    // The bytes past the block are left over from before: their marks go.
    if (const std::size_t tail = n % ScanWidth) crMarks[crWords - 1] &= (std::uint64_t(1) << tail) - 1;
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
