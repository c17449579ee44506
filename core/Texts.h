// Text helpers shared by the whole program: the text-to-integer conversion of the number
// edits and the extract, and the integer parser's partial reading.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Pellory {

// Optional leading blanks, then an optional "-" or "+" and decimal digits, or
// "$" and hexadecimal digits, with nothing after them; the value must fit a
// 32-bit signed integer. The empty text is invalid.
bool TryStrToInt(std::string_view text, std::int32_t& value);

// The integer parser's reading of a text: Value holds what the digits before
// the first bad character give, ErrorPos the 1-based position of that
// character (0 when the whole text is a valid integer).
struct TValResult {
    std::int32_t Value = 0;
    std::size_t ErrorPos = 0;
};
TValResult Val(std::string_view text);

std::string IntToStr(std::int64_t value);

} // namespace Pellory
