/*
 * Fills in the two built-in check geometries and converts single lengths between millimetres and
 * the text of an entry field. For display, a length is split into decimal digits and an exponent,
 * rounded on those digits and then written out, so that halves round by their decimal form and not
 * by the binary one. Reading goes the other way: the entry is checked character by character and
 * copied into a neutral form before it is converted. The separator is passed in by the caller in
 * both directions.
 */
#include "CheckTypes.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Pellory {

namespace {

struct TBuiltIn {
    const char* Name;
    float Values[16];
};

// In the order of TCheck::Value, starting with the check's width and height in millimetres. Values
// 17 and 18, the adjustments, have no entry here.
const TBuiltIn BuiltIn[2] = {
    {"Wallet", {152.0f, 70.0f, 38.0f, 30.0f, 20.0f, 5.0f, 31.0f, 57.0f, 112.5f, 22.0f, 7.0f, 119.0f, 13.0f, 79.0f, 7.0f, 5.0f}},
    {"Business Voucher",
     {212.0f, 79.0f, 45.0f, 36.5f, 28.6f, 4.0f, 37.0f, 66.6f, 173.0f, 21.0f, 6.0f, 172.0f, 12.0f, 118.0f, 6.5f, 6.5f}},
};

// The value's decimal digits, as many as an extended value carries, and the
// position of the separator: value = 0.d1d2d3... × 10^exponent.
struct TDecimal {
    bool Negative = false;
    std::string Digits; // no leading zeros; empty for zero
    int Exponent = 0;
};

TDecimal ToDecimal(long double value)
{
    TDecimal d;
    d.Negative = std::signbit(value) && value != 0;
    if (value == 0) return d;
    char text[64];
    std::snprintf(text, sizeof text, "%.17Le", std::fabs(value)); // d.ddddde±xx, 18 significant digits
    const char* e = text;
    while (*e && *e != 'e') ++e;
    d.Digits += text[0];
    // Starts behind the separator, so it does not matter which character the locale puts there.
    for (const char* p = text + 2; p < e; ++p) d.Digits += *p;
    d.Exponent = std::atoi(e + 1) + 1;
    while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
    return d;
}

// Keeps `keep` digits from the start (it may be 0 or less), rounding on the
// next digit, halves away from zero.
void RoundDigits(TDecimal& d, int keep)
{
    if (static_cast<int>(d.Digits.size()) <= keep) return;
    if (keep < 0) {
        d.Digits.clear();
        return;
    }
    // With keep 0 the first digit still decides: 0.05 at one decimal has the digit 5 and exponent
    // -1, rounds up to a new leading 1 and shows as 0.1.
    const bool up = d.Digits[static_cast<std::size_t>(keep)] >= '5';
    d.Digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        for (; i >= 0; --i) {
            if (d.Digits[static_cast<std::size_t>(i)] == '9') d.Digits[static_cast<std::size_t>(i)] = '0';
            else {
                ++d.Digits[static_cast<std::size_t>(i)];
                break;
            }
        }
        // The carry ran past the first digit: 9.96 cut to two digits goes from 99 to 100, and the
        // raised exponent makes it 10.0.
        if (i < 0) {
            d.Digits.insert(d.Digits.begin(), '1');
            ++d.Exponent;
        }
    }
    while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
    if (d.Digits.empty()) d.Exponent = 0;
}

} // namespace

void FillBuiltInCheckTypes(TSettings& settings)
{
    for (int t = 0; t < 2; ++t) {
        TCheck& check = settings.CheckTypes[t];
        check.Name = BuiltIn[t].Name;
        for (int n = 1; n <= 16; ++n) check.Value(n) = BuiltIn[t].Values[n - 1];
    }
}

char DecimalSeparator()
{
    const std::lconv* conv = std::localeconv();
    return conv && conv->decimal_point && conv->decimal_point[0] ? conv->decimal_point[0] : '.';
}

std::string FormatDimension(float millimetres, bool inches, char separator)
{
    constexpr int Precision = 3;
    // No digits to show: the value's name, as Windows writes it.
    if (std::isnan(millimetres)) return "NAN";
    if (std::isinf(millimetres)) return millimetres < 0 ? "-INF" : "INF";
    const int decimals = inches ? 2 : 1;
    const long double value =
        inches ? static_cast<long double>(millimetres) * (1.0L / 25.4L) : static_cast<long double>(millimetres);
    // 112.5 mm keeps three digits and shows as 113.0, so reading a shown text back need not give
    // the stored value.
    TDecimal d = ToDecimal(value);
    // Three significant digits, and no more than the decimals shown.
    RoundDigits(d, std::min(Precision, d.Exponent + decimals));
    std::string out;
    // A negative value that rounds to nothing shows as 0.0, without a sign.
    if (d.Negative && !d.Digits.empty()) out += '-';
    // Tested after rounding, which can add a digit: 999.5 becomes the digit 1 with exponent 4 and
    // shows as 1E3.
    if (d.Exponent > Precision) {
        // Too many digits before the separator: exponent form.
        out += d.Digits[0];
        if (d.Digits.size() > 1) {
            out += separator;
            out += d.Digits.substr(1);
        }
        out += 'E';
        out += std::to_string(d.Exponent - 1);
        return out;
    }
    // Positions outside the kept digits are zeros, on either side: 1.5 mm is 0.059 inches, kept as
    // the digit 6 with exponent -1, and shows as 0.06.
    const auto digit = [&](int i) { return i >= 0 && i < static_cast<int>(d.Digits.size()) ? d.Digits[static_cast<std::size_t>(i)] : '0'; };
    if (d.Exponent <= 0) out += '0';
    else
        for (int i = 0; i < d.Exponent; ++i) out += digit(i);
    out += separator;
    for (int k = 0; k < decimals; ++k) out += digit(d.Exponent + k);
    return out;
}

bool ParseDimension(const std::string& text, bool inches, char separator, float& millimetres)
{
    std::size_t i = 0, end = text.size();
    while (i < end && text[i] == ' ') ++i;
    while (end > i && text[end - 1] == ' ') --end;
    // The entry rewritten with a point, the one separator from_chars reads in any locale.
    std::string plain;
    std::size_t p = i;
    if (p < end && (text[p] == '-' || text[p] == '+')) plain += text[p++];
    int digits = 0;
    while (p < end && text[p] >= '0' && text[p] <= '9') plain += text[p++], ++digits;
    if (p < end && text[p] == separator) {
        plain += '.';
        ++p;
        while (p < end && text[p] >= '0' && text[p] <= '9') plain += text[p++], ++digits;
    }
    // Digits on one side of the separator are enough, so .5 and 5. are both numbers.
    if (digits == 0) return false;
    if (p < end && (text[p] == 'e' || text[p] == 'E')) {
        plain += 'e';
        ++p;
        if (p < end && (text[p] == '-' || text[p] == '+')) plain += text[p++];
        int exponentDigits = 0;
        while (p < end && text[p] >= '0' && text[p] <= '9') plain += text[p++], ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    if (p != end) return false;
    long double value = 0;
    const char* first = plain.c_str();
    // from_chars accepts a minus but no leading plus.
    if (*first == '+') ++first;
    const auto result = std::from_chars(first, plain.c_str() + plain.size(), value);
    if (result.ec != std::errc() || !std::isfinite(value)) return false;
    const long double mm = inches ? value * 25.4L : value;
    // Just under the largest float, so the cast stays in range. A refused entry leaves the
    // caller's value unchanged.
    if (std::fabs(mm) > 3.4e38L) return false;
    millimetres = static_cast<float>(mm);
    return true;
}

} // namespace Pellory
