// The built-in check types and a geometry value shown and read back in inches
// or millimetres.
#include "printing/CheckTypes.h"

#include <gtest/gtest.h>
#include <limits>

using namespace Pellory;

namespace {

// Filling overwrites the sixteen geometry values of types 0 and 1 but leaves their adjustments,
// and all of type 2, as they were. Each kind of value is therefore set to something recognisable
// first.
TEST(CheckTypes, FillingTheBuiltInTypesKeepsTheirAdjustmentsAndTheCustomType)
{
    TSettings s;
    s.CheckTypes[0].HorzAdjust = 1.5f;
    s.CheckTypes[1].VertAdjust = -2.0f;
    s.CheckTypes[0].MonthHorz = 113.0f; // a displayed rounding stored in the last run's memory
    s.CheckTypes[2].Name = "";
    // Each value gets its own number, so a value that was overwritten or swapped with another
    // would show up in the check at the end.
    for (int n = 1; n <= 18; ++n) s.CheckTypes[2].Value(n) = static_cast<float>(n);
    FillBuiltInCheckTypes(s);

    const float wallet[16] = {152.0f, 70.0f, 38.0f, 30.0f, 20.0f, 5.0f, 31.0f, 57.0f, 112.5f, 22.0f, 7.0f, 119.0f, 13.0f, 79.0f, 7.0f, 5.0f};
    const float voucher[16] = {212.0f, 79.0f, 45.0f, 36.5f, 28.6f, 4.0f, 37.0f, 66.6f, 173.0f, 21.0f, 6.0f, 172.0f, 12.0f, 118.0f, 6.5f, 6.5f};
    EXPECT_EQ(s.CheckTypes[0].Name, "Wallet");
    EXPECT_EQ(s.CheckTypes[1].Name, "Business Voucher");
    // Value counts from 1 and the arrays from 0. The ninth value is MonthHorz, where the 113
    // stored above must have gone back to 112.5. The adjustments are not in these arrays and are
    // compared by name below.
    for (int n = 1; n <= 16; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(s.CheckTypes[0].Value(n), wallet[n - 1]);
        EXPECT_EQ(s.CheckTypes[1].Value(n), voucher[n - 1]);
    }
    EXPECT_EQ(s.CheckTypes[0].HorzAdjust, 1.5f);
    EXPECT_EQ(s.CheckTypes[1].VertAdjust, -2.0f);
    EXPECT_EQ(s.CheckTypes[1].HorzAdjust, 0.0f);
    EXPECT_EQ(s.CheckTypes[2].Name, "");
    for (int n = 1; n <= 18; ++n) EXPECT_EQ(s.CheckTypes[2].Value(n), static_cast<float>(n));
    // The singles nearest to 28.6 and 66.6.
    EXPECT_EQ(static_cast<double>(s.CheckTypes[1].DateVert), 28.6000003814697265625);
    // Widening a float to double is exact, so this compares the stored single itself. Seventeen
    // significant digits are enough to name one double, which is why this shorter literal can be
    // compared for equality.
    EXPECT_EQ(static_cast<double>(s.CheckTypes[1].SignatureVert), 66.599998474121094);
}

TEST(CheckTypes, ValuesAreShownWithThreeSignificantDigits)
{
    struct TCase {
        float Mm;
        const char* Millimetres;
        const char* Inches;
    };
    // The value is rounded to three significant digits first and then padded to at least one
    // decimal for millimetres or two for inches. So 1234 mm is 48.58 inches, rounds to 48.6 and
    // shows as 48.60. Once the rounded number reaches 1000 the exponent form takes over, which is
    // why 999.6 shows as 1E3 but 999 does not. Small values stop at the last decimal shown, and
    // one that rounds to zero loses its minus sign.
    const TCase cases[] = {
        {152.0f, "152.0", "5.98"},
        {112.5f, "113.0", "4.43"}, // halves away from zero
        {212.0f, "212.0", "8.35"},
        {79.0f, "79.0", "3.11"},
        {28.6f, "28.6", "1.13"},
        {66.6f, "66.6", "2.62"},
        {36.5f, "36.5", "1.44"},
        {0.0f, "0.0", "0.00"},
        {2.25f, "2.3", "0.09"},
        {-2.25f, "-2.3", "-0.09"},
        {0.25f, "0.3", "0.01"},
        {0.04f, "0.0", "0.00"},
        {-0.04f, "0.0", "0.00"},
        {5.0f, "5.0", "0.20"},
        {999.0f, "999.0", "39.30"},
        {999.6f, "1E3", "39.40"},
        {1000.0f, "1E3", "39.40"},
        {1234.0f, "1.23E3", "48.60"},
        {12345.0f, "1.23E4", "486.00"},
        {-1500.0f, "-1.5E3", "-59.10"},
        {25400.0f, "2.54E4", "1E3"},
        {30480.0f, "3.05E4", "1.2E3"},
        // A settings file written elsewhere may hold values that are no numbers;
        // they show by name (they were "n.n" and "i.f"), and typing one is refused.
        {std::numeric_limits<float>::quiet_NaN(), "NAN", "NAN"},
        {std::numeric_limits<float>::infinity(), "INF", "INF"},
        {-std::numeric_limits<float>::infinity(), "-INF", "-INF"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Mm);
        EXPECT_EQ(FormatDimension(c.Mm, false, '.'), c.Millimetres);
        EXPECT_EQ(FormatDimension(c.Mm, true, '.'), c.Inches);
    }
    // Starts at a known number so that the check after the loop can tell that no refused text
    // changed it.
    float typed = 1.0f;
    for (const char* text : {"NAN", "INF", "-INF", "nan", "inf"}) EXPECT_FALSE(ParseDimension(text, false, '.', typed)) << text;
    EXPECT_EQ(typed, 1.0f);
    // The locale's separator.
    EXPECT_EQ(FormatDimension(152.0f, false, ','), "152,0");
    // The separator is also used inside the exponent form.
    EXPECT_EQ(FormatDimension(1234.0f, false, ','), "1,23E3");
}

TEST(CheckTypes, EntriesAreReadAsNumbersAndInchesBecomeMillimetres)
{
    struct TCase {
        const char* Text;
        bool Inches;
        bool Valid;
        float Mm;
    };
    // Blanks around a number are accepted but blanks alone are not, and a number too large to hold
    // is refused like a malformed one. The inch cases multiply in long double and round to float
    // once, since the results are compared for exact equality.
    const TCase cases[] = {
        {"36.5", false, true, 36.5f},
        {"4.43", true, true, static_cast<float>(4.43L * 25.4L)},
        {"113", false, true, 113.0f},
        {" 1E3 ", false, true, 1000.0f},
        {"1.2e-1", false, true, 0.12f},
        {"-2", false, true, -2.0f},
        {"+3", true, true, static_cast<float>(3 * 25.4L)},
        {"1.", false, true, 1.0f},
        {".5", false, true, 0.5f},
        {"abc", false, false, 0},
        {"", true, false, 0},
        {" ", false, false, 0},
        {"1,5", false, false, 0},
        {"1e", false, false, 0},
        {"1 2", false, false, 0},
        {"$10", false, false, 0},
        {"1e999", false, false, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        // No case expects -77, so finding it afterwards shows that the call stored nothing.
        float mm = -77;
        EXPECT_EQ(ParseDimension(c.Text, c.Inches, '.', mm), c.Valid);
        if (c.Valid) {
            EXPECT_EQ(mm, c.Mm);
        } else {
            EXPECT_EQ(mm, -77) << "nothing is stored for a bad entry";
        }
    }
    float mm = 0;
    // The same text is refused in the table above, where the separator is a point.
    EXPECT_TRUE(ParseDimension("1,5", false, ',', mm));
    EXPECT_EQ(mm, 1.5f);
    // Wallet's MonthHorz edited in inches: 4.43 × 25.4 = 112.522 mm.
    EXPECT_TRUE(ParseDimension(FormatDimension(112.5f, true, '.'), true, '.', mm));
    // Showing a value and reading it back does not restore it: 112.5 mm is 4.429 inches, shows as
    // 4.43 and returns about 0.022 mm larger. The tolerance is far smaller than that difference,
    // so an unchanged 112.5 would fail here.
    EXPECT_NEAR(mm, 112.522, 1e-4);
}

} // namespace
