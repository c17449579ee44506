// The boundary between the program's single-byte texts and Qt's strings.
// Texts of the extract and the settings are Windows-1252; paths are the file system's bytes.
#pragma once
#include <QString>
#include <string>

namespace Platform {

QString AnsiToQ(const std::string& text); // Windows-1252 to Unicode; "\r" stays
std::string QToAnsi(const QString& text); // characters outside Windows-1252 become "?"
QString PathToQ(const std::string& path);
std::string QToPath(const QString& path);
// A message text for display: each carriage return becomes a line break.
QString DisplayText(const std::string& text);

} // namespace Platform
