// The conversion between the file system's UTF-8 and the program's Windows-1252.
#include "platform/Codepage.h"

#include <gtest/gtest.h>

using namespace Platform;

TEST(Codepage, Utf8ToAnsi)
{
    const std::pair<std::string, std::string> cases[] = {
        {"/home/ann/checks", "/home/ann/checks"},
        {"caf\xC3\xA9", "caf\xE9"},                      // é, two bytes
        {"\xC3\x80\xC3\xBF\xC2\xA0", "\xC0\xFF\xA0"},    // À ÿ and the no-break space
        {"\xE2\x82\xAC \xE2\x80\x9C\xE2\x84\xA2", "\x80 \x93\x99"}, // € “ ™
        {"\xC5\xBD\xC5\xB8", "\x8E\x9F"},                // Ž Ÿ
        {"\xE6\x97\xA5\xE6\x9C\xAC", "??"},              // characters Windows-1252 lacks
        {"\xF0\x9F\x98\x80!", "?!"},                     // one four-byte character
        {"\xC2\x81", "?"},                               // a control character Windows-1252 has no code for
        {"caf\xE9", "caf?"},                             // a Windows-1252 byte is not UTF-8
        {"\xC3", "?"},                                   // a sequence cut short
        {"\xC0\xAF", "??"},                              // an overlong "/"
        {"\xED\xA0\x80", "???"},                         // a surrogate
        {"\xE2\x82", "??"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [utf8, ansi] : cases) EXPECT_EQ(Utf8ToAnsi(utf8), ansi) << utf8;
    EXPECT_EQ(DisplayPath("/tmp/R\xC3\xA9sum\xC3\xA9"), "/tmp/R\xE9sum\xE9");
}

TEST(Codepage, EveryAssignedByteGoesThereAndBack)
{
    for (int b = 1; b < 256; ++b) {
        const std::string ansi(1, static_cast<char>(b));
        const bool unassigned = b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
        EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(ansi)), unassigned ? "?" : ansi) << b;
    }
    EXPECT_EQ(AnsiToUtf8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(AnsiToUtf8("\x81"), "\xC2\x81");
}
