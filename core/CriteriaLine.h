// The main window's criterion line: the print criterion of the settings in words.
#pragma once
#include "core/Settings.h"

#include <optional>
#include <string>

namespace Pellory {

// The line for the present print criterion; nothing for an unknown code (the
// line then keeps its text). The date-range line leaves DatePattern at "MMMM d, YYYY".
std::optional<std::string> CriteriaLine(const TSettings& settings);

} // namespace Pellory
