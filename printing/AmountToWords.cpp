/*
 * Spells the whole part of a check amount by walking its text from left to right and picking words
 * from two tables by how far each token stands from the last point; the cents are copied as
 * digits. Two separate checks on the same text tell whether it is short enough and has the comma
 * this counting relies on. AmountToWords does not call them, so its callers have to.
 */
#include "AmountToWords.h"

#include "core/Texts.h"
#include "platform/Services.h"

namespace Pellory {

const char* const InvalidAmountText = "A Check Amount contains an invalid character.";

namespace {

// Indexed by the value itself, so entry 0 is an empty filler. The words carry their trailing blank
// and are joined without a separator.
const char* const Units[20] = {"",         "One ",     "Two ",     "Three ",     "Four ",     "Five ",    "Six ",
                               "Seven ",   "Eight ",   "Nine ",    "Ten ",       "Eleven ",   "Twelve ",  "Thirteen ",
                               "Fourteen ", "Fifteen ", "Sixteen ", "Seventeen ", "Eighteen ", "Nineteen "};
const char* const Tens[10] = {"", "", "Twenty ", "Thirty ", "Forty ", "Fifty ", "Sixty ", "Seventy ", "Eighty ", "Ninety "};

// Above 19, so a comma matches no word branch.
constexpr int CommaValue = 99;

} // namespace

std::string AmountToWords(const std::string& amount)
{
    // Positions are 1-based, as the distances from the point are counted.
    const std::size_t lastPoint = amount.rfind('.');
    const std::size_t point = lastPoint == std::string::npos ? 1 : lastPoint + 1;

    std::string words;
    std::size_t i = 1;
    while (i < point) {
        const std::size_t distance = point - i;
        std::size_t tokenLength = 1;
        // Ten to nineteen, in the units or the thousands group, are one word of two digits.
        if ((distance == 2 || distance == 6) && amount[i - 1] == '1') tokenLength = 2;
        const std::string_view token(amount.data() + i - 1, tokenLength);
        i += tokenLength;

        int value;
        if (token == ",") {
            value = CommaValue;
        } else {
            const TValResult parsed = Val(token);
            if (parsed.ErrorPos != 0) Platform::MessageDlg(InvalidAmountText, Platform::TMsgDlgType::Warning, Platform::mbOK);
            value = parsed.Value;
        }

        // Characters left before the point after this token. In 12,345.00 the token 12 leaves 4,
        // which gives Twelve Thousand.
        const std::size_t after = point - i;
        if (value == 1)
            words += Units[1];
        else if (value >= 2 && value <= 9)
            words += (after == 1 || after == 5) ? Tens[value] : Units[value];
        else if (value >= 10 && value <= 19)
            words += Units[value];
        // A zero names no hundred, but Thousand follows even a zero: in 20,000.00 the 0 after
        // Twenty closes the group.
        if ((after == 2 || after == 6) && value != 0) words += "Hundred ";
        if (after == 4) words += "Thousand ";
    }

    words += "& ";
    if (point < amount.size()) words.append(amount, point, 2);
    words += "/100";
    return words;
}

bool AmountFitsCheck(const std::string& amount)
{
    const std::size_t point = amount.rfind('.');
    const std::size_t end = point == std::string::npos ? amount.size() : point;
    // 0,012,345.00 counts five digits and fits; 1,000,000.00 counts seven and does not.
    int digits = 0;
    bool significant = false;
    for (std::size_t i = 0; i < end; ++i) {
        const char c = amount[i];
        if (c < '0' || c > '9') continue;
        if (c != '0') significant = true;
        if (significant) ++digits;
    }
    return digits <= 6;
}

bool AmountWordsComeOutRight(const std::string& amount)
{
    const std::size_t point = amount.rfind('.');
    const std::size_t end = point == std::string::npos ? amount.size() : point;
    std::size_t first = 0; // the first digit that names something
    while (first < end && (amount[first] < '1' || amount[first] > '9')) ++first;
    // Below a thousand no comma is needed. Returning here also keeps end - 4 from wrapping below
    // zero.
    if (first >= end || end - first < 4) return true;
    return amount[end - 4] == ',';
}

} // namespace Pellory
