// The print runs: waits for the extract that Quicken writes, opens it, runs the
// print criterion of the settings over it, deletes it and shows the main window.
#pragma once
#include "checkdata/CheckFile.h"
#include "core/Settings.h"

#include <string>
#include <vector>

namespace Pellory {

// How long the extract may take to come into existence, and how long, from the
// moment it was found, it may stay locked by Quicken (fractions of a day).
constexpr double AppearWait = 0.0001;  // 8.64 s
constexpr double OpenWait = 0.00025;   // 21.6 s
// The pause between two polls of a wait when the extract's folder cannot be
// watched for changes; a watched wait wakes when Quicken creates or lets go of the extract.
constexpr double PollPause = 0.005;

extern const char* const ExtractMissingText;     // "Quicken Data file does not exist!"
extern const char* const ExtractLockedText;      // "Unable to open Quicken Data file!"
extern const char* const NoChecksTodayText;
extern const char* const NoChecksInDateRangeText;
extern const char* const CheckDataOpenFailedText; // the select-checks list's PRINT

// The extract's full name in the program directory.
std::string ExtractPath(const TSettings& settings);

// Waits for the extract, runs the criterion of PrintCriteria over it, deletes it
// and shows the main window. A failure that ends a run (a print job that fails,
// the extract that cannot be read) is shown by the error report once the
// extract has been closed and deleted and the main window is back; it does not
// leave this function. Every check that raised LastCheckNumber is followed by a
// save of the settings file, so that a crash cannot have it printed again.
void PrintByCriteria(TSettings& settings);

// The confirmation asked before each check: four lines separated by a carriage
// return; the number-range run puts four spaces before "Date: ".
std::string ConfirmPrompt(const TCheckRecord& check, bool indentDate = false);

// Whether a check of the extract goes into the select-checks list.
bool IsListed(const TSettings& settings, const TCheckRecord& check, bool isCheck);

// The list line of a check: number, date, payee and amount in columns for a fixed-pitch font.
std::string ListLine(const TCheckRecord& check);

// The PRINT button of the select-checks list: reads the extract again and prints
// the selected lines, walked from the bottom line up (the order of the extract),
// each matched to its transaction by its check number. lines run from the top of
// the list down; selected holds one flag per line. Answers False, after its
// error box, when the extract cannot be opened; nothing is printed then.
bool PrintSelectedChecks(TSettings& settings, const std::vector<std::string>& lines,
                         const std::vector<bool>& selected);

} // namespace Pellory
