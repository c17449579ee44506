// The program's single-byte character set, Windows-1252, and the file system's
// UTF-8: texts are Windows-1252 bytes, paths are UTF-8, and a path that is shown
// is converted first (DisplayPath), so that "é" never shows as "Ã©".
#pragma once
#include <string>

namespace Platform {

// UTF-8 to Windows-1252. A character Windows-1252 lacks, and each byte of a
// broken sequence, becomes "?".
std::string Utf8ToAnsi(const std::string& utf8);
// Windows-1252 to UTF-8. The five codes Windows-1252 leaves unassigned
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the control characters of the same number.
std::string AnsiToUtf8(const std::string& ansi);

// A file system path as a text of the program, for a box, a label or the error report.
inline std::string DisplayPath(const std::string& path) { return Utf8ToAnsi(path); }

} // namespace Platform
