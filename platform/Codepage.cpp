/*
 * Converts text between Windows-1252 and UTF-8 by way of single Unicode code points. Both
 * directions share the High table: encoding indexes it by byte, decoding searches it for the
 * character. Neither direction fails: what cannot be converted comes out as a C1 control or as
 * "?". No state is kept between calls.
 */
#include "Codepage.h"

namespace Platform {

namespace {
// Windows-1252 characters 0x80 to 0x9F; 0 marks the five unassigned codes.
constexpr char16_t High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // Example: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
} // namespace

char32_t AnsiToUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0) return High[byte - 0x80];
    return byte;
}

int UnicodeToAnsi(char32_t ch)
{
    // These ranges have equal numbers in both sets. Code points 0x80 to 0x9F are left to the
    // search, which does not find them, so a C1 control yields -1.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return static_cast<int>(ch);
    if (ch == 0) return -1;
    for (int i = 0; i < 32; ++i)
        if (High[i] == ch) return 0x80 + i;
    return -1;
}

std::string AnsiToUtf8(std::string_view text)
{
    std::string out;
    // A lower bound only: a byte from 0x80 up grows to two or three bytes, and the string then
    // reallocates.
    out.reserve(text.size());
    for (const char ch : text) {
        // The cast keeps bytes from 0x80 up positive where char is signed.
        const char32_t c = AnsiToUnicode(static_cast<unsigned char>(ch));
        // An unassigned byte stays visible as the C1 control of the same number.
        AppendUtf8(out, c != 0 ? c : static_cast<unsigned char>(ch));
    }
    return out;
}

std::string Utf8ToAnsi(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the length; 0 marks a stray continuation byte or a lead
        // of 0xF8 and above.
        int length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        // Checked before the loop below reads ahead, so a sequence cut off by the end of the text
        // is never read past it.
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) valid = false;
            else c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are broken sequences too:
        // "\xC0\xAF" must never pass for "/".
        if (valid && ((length == 2 && c < 0x80) || (length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
                      (length == 4 && (c < 0x10000 || c > 0x10FFFF))))
            valid = false;
        if (!valid) {
            // A broken sequence: one "?" for its lead byte and its continuation bytes.
            out += '?';
            // Only continuation bytes are skipped, so the character that interrupted the sequence
            // survives: 0xE2 0x82 0x41 becomes "?A".
            ++i;
            while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
            continue;
        }
        const int ansi = UnicodeToAnsi(c);
        out += ansi < 0 ? '?' : static_cast<char>(ansi);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

} // namespace Platform
