// The extract's date reading under each order of the date pattern: a text that
// reads as a date gives a day of the calendar, and reading never crashes.
#include "FuzzServices.h"
#include "checkdata/CheckFile.h"
#include "core/Dates.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PelloryFuzz::InstallQuietServices();
    static const char* const patterns[] = {"m/d/yy", "dd/mm/yyyy", "yyyy-mm-dd", "d.m.yy"};
    static const char separators[] = {'/', '/', '-', '.'};
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (int i = 0; i < 4; ++i) {
        Pellory::DatePattern = patterns[i];
        Pellory::SetDateSeparator(separators[i]);
        Pellory::TDateTime date = 0;
        if (!Pellory::TryParseExtractDate(text, date)) continue;
        if (date != std::floor(date)) std::abort();
        int y, m, d;
        Pellory::DecodeDate(date, y, m, d);
        Pellory::TDateTime again = 0;
        if (!Pellory::TryEncodeDate(y, m, d, again) || again != date) std::abort();
    }
    return 0;
}
