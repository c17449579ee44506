#include "core/Dates.h"

#include <gtest/gtest.h>

using namespace Pellory;

TEST(Dates, DayNumbers)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(1997, 4, 13), 35533.0);
    EXPECT_EQ(EncodeDate(2000, 3, 1), 36586.0);
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593.0);
    int y, m, d;
    for (double day : {-693593.0, 0.0, 35533.0, 36585.0, 2958465.0}) {
        DecodeDate(day, y, m, d);
        EXPECT_EQ(EncodeDate(y, m, d), day);
    }
    DecodeDate(35533.75, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 19970413);
}

TEST(Dates, CalendarChecks)
{
    TDateTime date = -1;
    EXPECT_TRUE(TryEncodeDate(2024, 2, 29, date));
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, date));
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29, date));
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, date));
    EXPECT_FALSE(TryEncodeDate(1997, 2, 30, date));
    EXPECT_FALSE(TryEncodeDate(1997, 13, 1, date));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, date));
    EXPECT_FALSE(TryEncodeDate(10000, 1, 1, date));
    EXPECT_TRUE(TryEncodeDate(9999, 12, 31, date));
}

TEST(Dates, FormatByPattern)
{
    const TDateTime d = EncodeDate(1997, 4, 3);
    const std::pair<const char*, const char*> cases[] = {
        {"mmm d, YY", "Apr 3, 97"},   {"MMMM d, YYYY", "April 3, 1997"}, {"m/d/yy", "4/3/97"},
        {"mm/dd/yyyy", "04/03/1997"}, {"dd.mm.yy", "03.04.97"},          {"yyyy-mm-dd", "1997-04-03"},
    };
    for (const auto& [pattern, text] : cases) EXPECT_EQ(FormatDate(pattern, d), text) << pattern;
    EXPECT_EQ(FormatDate("yy", EncodeDate(2005, 1, 1)), "05");
}

TEST(Dates, LocaleFormatsBecomePatternLetters)
{
    EXPECT_EQ(PatternFromLocaleFormat("%m/%d/%y"), "mm/dd/yy");
    EXPECT_EQ(PatternFromLocaleFormat("%d.%m.%Y"), "dd.mm.yyyy");
    EXPECT_EQ(PatternFromLocaleFormat("%Y-%m-%d"), "yyyy-mm-dd");
    EXPECT_EQ(PatternFromLocaleFormat("%e %b %Y"), "d mmm yyyy");
    EXPECT_EQ(PatternFromLocaleFormat("%-m/%-d/%y"), "m/d/yy");
}

TEST(Dates, InitLocaleDatesReadsTheCLocale)
{
    InitLocaleDates();
    EXPECT_EQ(DatePattern, "mm/dd/yy");
    EXPECT_EQ(DateSeparator(), '/');
    EXPECT_EQ(ShortMonthName(4), "Apr");
    EXPECT_EQ(LongMonthName(12), "December");
}

TEST(Dates, LocaleMonthNamesBecomeSingleByteText)
{
    EXPECT_EQ(LocaleTextToAnsi("f\xC3\xA9vr.", "UTF-8"), "f\xE9vr.");
    EXPECT_EQ(LocaleTextToAnsi("M\xC3\xA4rz", "UTF-8"), "M\xE4rz");
    EXPECT_EQ(LocaleTextToAnsi("April", "UTF-8"), "April");
    // Characters that Windows-1252 lacks become one "?" each.
    EXPECT_EQ(LocaleTextToAnsi("\xD1\x8F\xD0\xBD\xD0\xB2.", "UTF-8"), "???.");
    EXPECT_EQ(LocaleTextToAnsi("d\xE9""c.", "ISO-8859-1"), "d\xE9""c.");
}
