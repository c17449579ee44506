// The simplest useful line splitter, the yardstick of the reader's speed: it
// read()s 64 KiB blocks, finds each LF with memchr and looks at the first byte
// of every line.
#pragma once
#include <string>

namespace PelloryBench {

struct TSplit {
    long Lines = 0;  // lines that began, the last one with or without its LF
    long Closes = 0; // lines that begin with "^"
};

// Raises std::runtime_error when the file cannot be read.
TSplit SplitLines(const std::string& path);

} // namespace PelloryBench
