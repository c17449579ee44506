#include "QtText.h"

#include "platform/Codepage.h"

#include <QFile>

namespace Platform {

QString AnsiToQ(const std::string& text)
{
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const char32_t u = AnsiToUnicode(c);
        // An unassigned byte stays visible as the C1 control of the same number.
        out += QChar(static_cast<char16_t>(u != 0 ? u : c));
    }
    return out;
}

std::string QToAnsi(const QString& text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar ch : text) {
        const int ansi = UnicodeToAnsi(ch.unicode());
        out += ansi < 0 ? '?' : static_cast<char>(ansi);
    }
    return out;
}

QString PathToQ(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

std::string QToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString DisplayText(const std::string& text)
{
    QString s = AnsiToQ(text);
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

} // namespace Platform
