// The text-to-integer conversion against a plain reading of its rule: leading
// blanks, then a sign and decimal digits or "$" and hexadecimal digits, nothing
// after them, the value within a 32-bit signed integer.
#include "core/Texts.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

std::optional<std::int32_t> Reference(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) return std::nullopt;
    bool negative = false;
    int base = 10;
    if (text[i] == '$') {
        base = 16;
        ++i;
    } else if (text[i] == '-' || text[i] == '+') {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    if (base == 16) {
        if (value > 0x7FFFFFFFull) return std::nullopt;
        return static_cast<std::int32_t>(value);
    }
    if (negative) {
        if (value > 2147483648ull) return std::nullopt;
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
    }
    if (value > 2147483647ull) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::int32_t value = 0;
    const bool ok = Pellory::TryStrToInt(text, value);
    const auto expected = Reference(text);
    if (ok != expected.has_value() || (ok && value != *expected)) std::abort();
    const Pellory::TValResult partial = Pellory::Val(text);
    if (ok && (partial.ErrorPos != 0 || partial.Value != value)) std::abort();
    return 0;
}
