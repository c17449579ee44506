// The check types: the built-in geometry of Wallet and Business Voucher, and
// a geometry value shown and read back in inches or millimetres.
#pragma once
#include "core/Settings.h"

#include <string>

namespace Pellory {

enum : int { WalletType = 0, BusinessVoucherType = 1, CustomType = 2 };
enum : int { UnitsInches = 0, UnitsMillimetres = 1 };

// Sets the name and values 1 to 16 of Wallet and Business Voucher; their
// adjustments and the whole Custom type stay as they are.
void FillBuiltInCheckTypes(TSettings& settings);

// The locale's decimal separator (of the C library's current locale).
char DecimalSeparator();

// A value in millimetres as the check size setup dialog shows it: in inches
// with two decimals or in millimetres with one, rounded to at most three
// significant digits, halves away from zero; with more than three digits
// before the separator in exponent form, such as 1E3 or 1.23E4.
std::string FormatDimension(float millimetres, bool inches, char separator);

// Reads an entry as a decimal number (blanks around it, a sign, the separator,
// an exponent); an entry in inches is multiplied by 25.4. Answers False for a
// text that is no number.
bool ParseDimension(const std::string& text, bool inches, char separator, float& millimetres);

} // namespace Pellory
