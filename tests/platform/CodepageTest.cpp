#include "platform/Codepage.h"

#include <gtest/gtest.h>

using namespace Platform;

TEST(Codepage, EveryAssignedByteSurvivesTheRoundTripThroughUtf8)
{
    for (int b = 1; b < 256; ++b) {
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) {
            EXPECT_EQ(AnsiToUnicode(static_cast<unsigned char>(b)), 0u) << b;
            continue;
        }
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(one)), one) << b;
    }
}

TEST(Codepage, Utf8ToWindows1252)
{
    const struct {
        const char* utf8;
        const char* ansi;
    } cases[] = {
        {"caf\xC3\xA9", "caf\xE9"},                 // é
        {"\xE2\x82\xAC" "5", "\x80" "5"},           // the euro sign is 0x80
        {"\xE2\x80\x9Cq\xE2\x80\x9D", "\x93q\x94"}, // curly quotes
        {"\xD0\xAF", "?"},                          // Cyrillic: Windows-1252 lacks it
        {"\xF0\x9F\x98\x80!", "?!"},                // four bytes, one character
        {"a\xC3", "a?"},                            // cut in the middle of a character
        {"\xA9x", "?x"},                            // a lone continuation byte
        {"\xC0\xAF", "?"},                          // an overlong "/"
        {"\xE0\x80\xAF", "?"},                      // another overlong "/"
        {"\xED\xA0\x80", "?"},                      // a surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
    EXPECT_EQ(AnsiToUtf8("\xE9t\xE9 \x80"), "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC");
}

TEST(Codepage, PathsAreShownInTheProgramsCharacters)
{
    EXPECT_EQ(DisplayPath("/home/ren\xC3\xA9" "e/Ch\xC3\xA8ques"), "/home/ren\xE9" "e/Ch\xE8ques");
    EXPECT_EQ(DisplayPath("/tmp/\xE6\x97\xA5\xE6\x9C\xAC/x"), "/tmp/??" "/x");
    EXPECT_EQ(DisplayPath("/tmp/caf\xE9"), "/tmp/caf?") << "a Latin-1 byte is not UTF-8";
}
