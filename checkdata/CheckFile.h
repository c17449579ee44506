// One transaction of the check extract and the reader that fills it, one
// transaction per call, in a single forward pass over the extract.
#pragma once
#include "checkdata/CheckRecord.h"
#include "checkdata/TextFile.h"
#include "core/Dates.h"

#include <string>
#include <string_view>

namespace Pellory {

// The box shown once for every "D" line whose date does not parse.
extern const char* const DateErrorText;

// Reads the next transaction, up to and including its "^" line or to the end of
// the extract. IsCheck is always written; AtEnd is only ever set to True.
// Dates take the current year of the extract's opening. Read failures of the
// extract raise EInOutError.
void ReadCheckFile(TCheckRecord& record, bool& IsCheck, bool& AtEnd, TTextFile& extract);

// A "D" text read in the order of DatePattern with the locale's date separator;
// False when it is no date. A date without a year takes currentYear, and a year
// of 99 or less its century; currentYear 0 asks the clock when it is needed.
bool TryParseExtractDate(std::string_view text, int currentYear, TDateTime& date);
// The same with the current year from the clock.
bool TryParseExtractDate(std::string_view text, TDateTime& date);

} // namespace Pellory
