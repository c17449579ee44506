/*
 * Words the chosen print criterion as one line of text, sending its dates through FormatDate and
 * so through the program-wide DatePattern.
 */
#include "CriteriaLine.h"

#include "core/Dates.h"
#include "platform/Services.h"

namespace Pellory {

std::optional<std::string> CriteriaLine(const TSettings& settings)
{
    switch (settings.PrintCriteria()) {
    // Uses DatePattern as it stands, so this date looks different once the date-range case has
    // run.
    case CriterionToday: return "Print ALL Checks with Todays Date: " + FormatDate(Platform::Date());
    case CriterionDateRange: {
        // Set before either date is formatted, since FormatDate reads the global: with English
        // month names 4 March 2024 gives "Mar 4, 24".
        DatePattern = "mmm d, YY";
        std::string line =
            "Print Checks with Dates between: " + FormatDate(settings.DateFrom) + " and " + FormatDate(settings.DateTo);
        DatePattern = "MMMM d, YYYY";
        return line;
    }
    case CriterionAfterLast:
        return "Print ALL Checks after " + std::to_string(settings.LastCheckNumber) + ", Last Check Printed";
    case CriterionFromNumber:
        return "Print All Checks from Number " + std::to_string(settings.StartNumber) + " to last check found";
    case CriterionNumberRange:
        return "Print All Checks between Numbers: " + std::to_string(settings.RangeStart) + " and " +
               std::to_string(settings.RangeEnd);
    case CriterionFromList: return std::string("Select Checks to Print from list");
    default: return std::nullopt;
    }
}

} // namespace Pellory
