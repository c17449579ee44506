/*
 * Reads integers out of typed text and writes them back as decimal: the scan in Val accumulates in
 * 64 bits, so a digit too many is caught before the result is narrowed to 32 bits, and TryStrToInt
 * turns the error position into a yes or no.
 */
#include "Texts.h"

namespace Pellory {

static int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

TValResult Val(std::string_view text)
{
    TValResult result;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;
    if (i == n) {
        result.ErrorPos = n + 1;
        return result;
    }

    std::int64_t value = 0;
    bool negative = false;
    if (text[i] == '$') {
        ++i;
        const std::size_t first = i;
        for (; i < n; ++i) {
            const int digit = HexDigit(text[i]);
            if (digit < 0) break;
            value = value * 16 + digit;
            // Stops at the ninth significant digit with Value still 0, so the 64-bit sum cannot
            // overflow.
            if (value > 0xFFFFFFFFLL) {
                result.ErrorPos = i + 1;
                return result;
            }
        }
        // Hexadecimal digits give the 32 bits of the value.
        result.Value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        if (i == first) {
            result.Value = 0;
            result.ErrorPos = i + 1;
        } else if (i < n) {
            result.ErrorPos = i + 1;
        } else if (value > 0x7FFFFFFFLL) {
            // Outside the signed range: the conversion refuses it.
            result.ErrorPos = i;
        }
        return result;
    }

    if (text[i] == '-' || text[i] == '+') {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t first = i;
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" fails at
    // position 10 with Value 0.
    const std::int64_t limit = negative ? 0x80000000LL : 0x7FFFFFFFLL;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > limit) {
            result.Value = 0;
            result.ErrorPos = i + 1;
            return result;
        }
        result.Value = static_cast<std::int32_t>(negative ? -value : value);
    }
    // No digits, or something left over: "12a" gives Value 12 and ErrorPos 3, a lone "-" gives 0
    // and 2.
    if (i == first || i < n) result.ErrorPos = i + 1;
    return result;
}

bool TryStrToInt(std::string_view text, std::int32_t& value)
{
    const TValResult r = Val(text);
    // On failure the caller's value stays as it was.
    if (r.ErrorPos != 0) return false;
    value = r.Value;
    return true;
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

} // namespace Pellory
