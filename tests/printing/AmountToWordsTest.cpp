/*
 * Pins how the text of a check amount becomes the words on the check, down to odd input. One table
 * runs each text through AmountToWords with a fresh set of test services and compares both the
 * words and the warning boxes that were shown. The two later tests cover the yes-or-no questions
 * about an amount: whether it is small enough for a check, and whether its text is written so that
 * the words come out right.
 */
#include "printing/AmountToWords.h"

#include "support/Doubles.h"

#include <gtest/gtest.h>

using namespace Pellory;
using namespace PelloryTest;

TEST(AmountToWords, Table)
{
    struct Case { const char* amount; const char* words; int warnings; };
    // The word Thousand comes from the comma, not from the size of the number: 1234.56 gives "One
    // Two Hundred Thirty Four". The last point starts the cents, which are copied as typed, so 5.5
    // ends in 5/100. A bad character still holds its digit place: in "5 .00" the space stands in
    // the ones place, which moves the 5 to the tens and gives Fifty.
    const Case cases[] = {
        {"4,875.67", "Four Thousand Eight Hundred Seventy Five & 67/100", 0},
        {"12.05", "Twelve & 05/100", 0},
        {"20.00", "Twenty & 00/100", 0},
        {"1.00", "One & 00/100", 0},
        {"101.01", "One Hundred One & 01/100", 0},
        {"110.00", "One Hundred Ten & 00/100", 0},
        {"1,000.00", "One Thousand & 00/100", 0},
        {"11,011.11", "Eleven Thousand Eleven & 11/100", 0},
        {"40,000.00", "Forty Thousand & 00/100", 0},
        {"217,013.40", "Two Hundred Seventeen Thousand Thirteen & 40/100", 0},
        {"300,000.00", "Three Hundred Thousand & 00/100", 0},
        {"999,999.99", "Nine Hundred Ninety Nine Thousand Nine Hundred Ninety Nine & 99/100", 0},
        {"0.45", "& 45/100", 0},
        {"0.00", "& 00/100", 0},
        {"19.99", "Nineteen & 99/100", 0},
        {"15,000.00", "Fifteen Thousand & 00/100", 0},
        {"5.5", "Five & 5/100", 0},
        {"90.10", "Ninety & 10/100", 0},
        {"1,234.56", "One Thousand Two Hundred Thirty Four & 56/100", 0},
        {"810,000.00", "Eight Hundred Ten Thousand & 00/100", 0},
        // texts that are not in the extract's form
        {"100", "& 00/100", 0},
        {"", "& /100", 0},
        {"5.", "Five & /100", 0},
        {"1234.56", "One Two Hundred Thirty Four & 56/100", 0},
        {"1.2.34", "One Hundred Two & 34/100", 1},
        {"12345678.00", "One Two Hundred Thirty Four Thousand Five Six Hundred Seventy Eight & 00/100", 0},
        // one warning for each token that is no digit or comma, and the words go on
        {"-4,875.67", "Four Thousand Eight Hundred Seventy Five & 67/100", 1},
        {"$12.00", "Twelve & 00/100", 1},
        {"1x.00", "One & 00/100", 1},
        {"a,b5c.00", "Thousand Fifty & 00/100", 3},
        {"1 .00", "One & 00/100", 1},
        {" 5.00", "Five & 00/100", 1},
        {"5 .00", "Fifty & 00/100", 1},
        {"1,1 0.00", "One Thousand One Hundred & 00/100", 1},
        {"1x0000.00", "One Thousand & 00/100", 1},
    };
    for (const Case& c : cases) {
        TTestServices services;
        // One answer is queued for each expected warning before the call, because the boxes come
        // up while the words are being made.
        for (int i = 0; i < c.warnings; ++i) services.Boxes.Answer(Platform::mrOk);
        EXPECT_EQ(AmountToWords(c.amount), c.words) << c.amount;
        // A wrong count ends the whole test here, so the loop below looks only at a list of the
        // expected length.
        ASSERT_EQ(services.Boxes.Shown.size(), static_cast<std::size_t>(c.warnings)) << c.amount;
        for (const auto& box : services.Boxes.Shown) {
            EXPECT_EQ(box.Text, "A Check Amount contains an invalid character.");
            EXPECT_EQ(box.Kind, Platform::TMsgDlgType::Warning);
            EXPECT_EQ(box.Title, "Warning");
            EXPECT_EQ(box.Buttons, static_cast<Platform::TMsgDlgButtons>(Platform::mbOK));
        }
    }
}

TEST(AmountToWords, ACheckShowsAmountsUpTo999999Point99)
{
    EXPECT_TRUE(AmountFitsCheck("999,999.99"));
    EXPECT_TRUE(AmountFitsCheck("0.45"));
    EXPECT_TRUE(AmountFitsCheck("100,000.00"));
    EXPECT_TRUE(AmountFitsCheck("0,999,999.99")) << "a leading zero names no million";
    // The limit goes by value, with or without commas and cents: seven digits are refused here
    // unless the first is a zero.
    EXPECT_FALSE(AmountFitsCheck("1,000,000.00"));
    EXPECT_FALSE(AmountFitsCheck("1000000.00"));
    EXPECT_FALSE(AmountFitsCheck("12,345,678"));
    EXPECT_FALSE(AmountFitsCheck("12345678.00"));
}

TEST(AmountToWords, WordsComeOutRightOnlyWithTheThousandsComma)
{
    for (const char* amount : {"4,875.67", "999,999.99", "1,000.00", "999.99", "0.45", "0,999.00", "5.5", "100"})
        EXPECT_TRUE(AmountWordsComeOutRight(amount)) << amount;
    // Four or more digits before the point need the comma, and neither a leading zero nor missing
    // cents changes that.
    for (const char* amount : {"1234.56", "100000.00", "01234.00", "1234"})
        EXPECT_FALSE(AmountWordsComeOutRight(amount)) << amount;
}
