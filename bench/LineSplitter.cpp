/*
 * Counts the lines of a file and those starting with "^" in one pass, carrying from block to block
 * only whether the next byte starts a line.
 */
#include "LineSplitter.h"

#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace PelloryBench {

TSplit SplitLines(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    // Static, so calls must not overlap.
    static char block[64 * 1024];
    TSplit split;
    bool atLineStart = true;
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0) {
            ::close(fd);
            throw std::runtime_error("cannot read " + path);
        }
        if (n == 0) break;
        const char* p = block;
        const char* const end = block + n;
        while (p < end) {
            if (atLineStart) {
                ++split.Lines;
                if (*p == '^') ++split.Closes;
            }
            const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            if (!lf) {
                // The line goes on in the next block, whose first byte must not count as a new
                // line.
                atLineStart = false;
                break;
            }
            p = static_cast<const char*>(lf) + 1;
            atLineStart = true;
        }
    }
    ::close(fd);
    return split;
}

} // namespace PelloryBench
