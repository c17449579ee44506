// Dates as the platform's date value (days since 30 December 1899), and the
// program-wide DatePattern by which dates are shown and the extract's dates ordered.
#pragma once
#include "platform/DateTime.h"

#include <string>

namespace Pellory {

using Platform::TDateTime;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// False when year, month or day are outside the calendar (year 1 to 9999).
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
TDateTime EncodeDate(int year, int month, int day); // raises std::invalid_argument
void DecodeDate(TDateTime date, int& year, int& month, int& day);

// The pattern: letters in either case, d the day, dd the day with a leading zero,
// m and mm the month as a number, mmm and mmmm the abbreviated and full month
// names of the locale, yy the year in two digits, yyyy in four; other characters
// stand for themselves.
extern std::string DatePattern;

// The locale's month names (1 to 12) and date separator, read by InitLocaleDates.
std::string ShortMonthName(int month);
std::string LongMonthName(int month);
char DateSeparator();
void SetDateSeparator(char separator); // for a locale set up by hand, and for tests

// Reads the locale's short date format, month names and date separator, and
// sets DatePattern to that format. Called once at start-up after setlocale.
void InitLocaleDates();
// The locale's text (month names) in the program's single-byte character set,
// Windows-1252; characters it lacks become "?".
std::string LocaleTextToAnsi(const std::string& text, const char* codeset);
// Turns a C library date format ("%m/%d/%y") into pattern letters ("mm/dd/yy").
std::string PatternFromLocaleFormat(const std::string& format);

std::string FormatDate(const std::string& pattern, TDateTime date);
inline std::string FormatDate(TDateTime date) { return FormatDate(DatePattern, date); }

} // namespace Pellory
