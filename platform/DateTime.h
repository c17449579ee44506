// The platform's date value: days since 30 December 1899 as a double, the time
// of day as the fraction; and the one conversion between it and calendar dates.
#pragma once

namespace Platform {

using TDateTime = double;

// The day number of a proleptic Gregorian date (30 December 1899 is day 0).
long long DayNumber(long long year, int month, int day);
// The calendar date of a day number.
void CivilFromDayNumber(long long dayNumber, int& year, int& month, int& day);

} // namespace Platform
