// The extract opened as a text file: lines end at a carriage return (a line feed
// right after it belongs to the line end), and a Ctrl-Z that begins a line ends the text.
#pragma once
#include "platform/Files.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Pellory {

class TTextFile {
public:
    static constexpr std::size_t DefaultBufferSize = 64 * 1024;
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

    // Reads the next line and its line end. The first `capacity` characters are
    // copied to head; the rest of a longer line is passed over without being kept.
    // Answers the number of characters copied; at the end of the text, 0.
    // Read failures raise EInOutError.
    std::size_t ReadLine(char* head, std::size_t capacity);

    const std::string& Path() const { return file.Path(); }

private:
    // Makes at least one byte available unless the file has ended; answers False at the end.
    bool Fill() { return (pos < end && !pendingLf) || Refill(); }
    bool Refill();

    Platform::TReadFile file;
    std::vector<char> buffer;
    std::size_t pos = 0;
    std::size_t end = 0;
    bool physicalEnd = false;
    bool ended = false;      // a Ctrl-Z began a line
    bool pendingLf = false;  // a carriage return closed the last block; a line feed may follow
};

} // namespace Pellory
