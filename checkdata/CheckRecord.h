// One check as the extract gives it and the printer prints it.
#pragma once
#include "core/Dates.h"

#include <cstdint>
#include <string>

namespace Pellory {

struct TCheckRecord {
    TDateTime Date = 0;
    std::string Amount; // as the extract writes it, without its sign; at most 10 characters
    std::string Payee;  // at most 60 characters
    std::string Memo;   // at most 60 characters
    std::int32_t Number = 0;
};

} // namespace Pellory
