#include "TextFile.h"

#include "core/Dates.h"
#include "platform/Services.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Pellory {

namespace {

constexpr char Cr = '\r';
constexpr char Lf = '\n';
// The marks are built 64 bytes at a time, so the buffer has that much room past a block.
constexpr std::size_t ScanWidth = 64;

// A bit for each carriage return among the 64 bytes at p.
std::uint64_t CrMask64(const char* p)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(Cr);
    const auto mask = [&](int offset) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + offset));
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr))));
    };
    return mask(0) | mask(16) << 16 | mask(32) << 32 | mask(48) << 48;
#else
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < ScanWidth; ++i) bits |= static_cast<std::uint64_t>(p[i] == Cr) << i;
    return bits;
#endif
}

} // namespace

TTextFile::TTextFile(const std::string& path, std::size_t bufferSize)
    : file(path),
      blockSize(std::max<std::size_t>(bufferSize, 1)),
      buffer(blockSize + ScanWidth),
      crMarks((blockSize + ScanWidth - 1) / ScanWidth)
{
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
    for (std::size_t w = 0; w < crWords; ++w) crMarks[w] = CrMask64(buffer.data() + w * ScanWidth);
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
    std::memcpy(head, line.data(), line.size());
    return line.size();
}

} // namespace Pellory
