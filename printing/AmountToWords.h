// The amount of a check spelled in English for its legal line, built from the
// positions of the characters of the extract's amount text.
#pragma once
#include <string>

namespace Pellory {

// The warning shown once for every character of the amount that is no digit or comma.
extern const char* const InvalidAmountText;

// Four Thousand Eight Hundred Seventy Five & 67/100 for 4,875.67. The text is
// not turned into a number: each digit is named by its distance from the point.
std::string AmountToWords(const std::string& amount);

// Whether a check can show the amount whole, in figures and in words: at most
// six digits before the point (999,999.99 and below; leading zeros and commas
// do not count). Larger amounts would be spelled without their millions.
bool AmountFitsCheck(const std::string& amount);
// Whether the words come out right for the amount as it is written: the words
// go by each digit's distance from the point, so an amount of a thousand or more
// needs its comma before the thousands ("1,234.56"; "1234.56" would be spelled
// "One Two Hundred Thirty Four").
bool AmountWordsComeOutRight(const std::string& amount);

} // namespace Pellory
