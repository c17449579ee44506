/*
 * Pins text-to-integer conversion: TryStrToInt accepts a whole text or refuses it, while Val also
 * gives the value read before the error.
 */
#include "core/Texts.h"

#include <gtest/gtest.h>

using namespace Pellory;

TEST(TextToInteger, Table)
{
    struct Case { const char* text; bool ok; std::int32_t value; };
    // Leading spaces are skipped, but a trailing space or leading tab is refused. $ marks
    // hexadecimal, and $80000000 fails rather than wrapping to INT32_MIN.
    const Case cases[] = {
        {"101", true, 101},        {"  101", true, 101},       {"+7", true, 7},
        {"-2147483648", true, INT32_MIN}, {"2147483647", true, INT32_MAX}, {"2147483648", false, 0},
        {"-2147483649", false, 0}, {"$1F", true, 31},          {"$7FFFFFFF", true, INT32_MAX},
        {"$80000000", false, 0},   {"$", false, 0},            {"", false, 0},
        {"   ", false, 0},         {"101 ", false, 0},         {"EFT", false, 0},
        {"12a", false, 0},         {"-", false, 0},            {"-$10", false, 0},
        {" -0", true, 0},          {"\t5", false, 0},
    };
    for (const Case& c : cases) {
        // No row expects -99, so a refused conversion that stored even 0 would show.
        std::int32_t value = -99;
        EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << '"' << c.text << '"';
        if (c.ok) EXPECT_EQ(value, c.value) << c.text;
        else EXPECT_EQ(value, -99) << "a failed conversion keeps the target: " << c.text;
    }
}

TEST(TextToInteger, ValGivesTheDigitsBeforeTheBadCharacter)
{
    EXPECT_EQ(Val("1,").Value, 1);
    // Positions count from 1, so the comma is at 2; 0 means no error.
    EXPECT_EQ(Val("1,").ErrorPos, 2u);
    EXPECT_EQ(Val("-").Value, 0);
    EXPECT_NE(Val("-").ErrorPos, 0u);
    EXPECT_EQ(Val("x").Value, 0);
    EXPECT_EQ(Val("x").ErrorPos, 1u);
    EXPECT_EQ(Val("7").ErrorPos, 0u);
}
