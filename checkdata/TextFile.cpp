#include "TextFile.h"

#include <algorithm>
#include <cstring>

namespace Pellory {

namespace {
constexpr char Cr = '\r';
constexpr char Lf = '\n';
} // namespace

TTextFile::TTextFile(const std::string& path, std::size_t bufferSize)
    : file(path), buffer(std::max<std::size_t>(bufferSize, 1))
{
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
        if (physicalEnd) return false;
        const std::size_t n = file.ReadSome(buffer.data(), buffer.size());
        pos = 0;
        end = n;
        if (n == 0) {
            // Reading stops for good at the first end: a file that grows later is not followed.
            physicalEnd = true;
            return false;
        }
    }
}

std::size_t TTextFile::ReadLine(char* head, std::size_t capacity)
{
    if (Eof()) return 0;
    std::size_t kept = 0;
    while (Fill()) {
        const char* start = buffer.data() + pos;
        const std::size_t available = end - pos;
        const void* cr = std::memchr(start, Cr, available);
        const std::size_t length = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - start) : available;
        if (kept < capacity) {
            const std::size_t take = std::min(length, capacity - kept);
            std::memcpy(head + kept, start, take);
            kept += take;
        }
        if (cr) {
            pos += length + 1;
            if (pos < end) {
                if (buffer[pos] == Lf) ++pos;
            } else {
                pendingLf = true;
            }
            return kept;
        }
        pos = end; // the line goes on in the next block
    }
    return kept; // the last line had no line end
}

} // namespace Pellory
