// The program's one Windows-1252 codec: its texts (the extract's, the settings',
// its own) are Windows-1252 bytes; the file system's names and the desktop's
// window titles are UTF-8.
#pragma once
#include <string>
#include <string_view>

namespace Platform {

// The Unicode character of a Windows-1252 byte; 0 for the five unassigned codes.
char32_t AnsiToUnicode(unsigned char byte);
// The Windows-1252 byte of a Unicode character; -1 when Windows-1252 lacks it.
int UnicodeToAnsi(char32_t ch);

std::string AnsiToUtf8(std::string_view text);
// Characters Windows-1252 lacks, and broken UTF-8 sequences, become "?".
std::string Utf8ToAnsi(std::string_view text);

// A file system path (UTF-8) as a text of the program, for a box, a label or the
// error report: the one helper every shown path goes through, so that "é" never
// shows as "Ã©".
inline std::string DisplayPath(std::string_view path) { return Utf8ToAnsi(path); }

} // namespace Platform
