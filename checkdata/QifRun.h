// Printing from a QIF file that the user chose (the command line, the File menu,
// a file dropped on the main window, the desktop's "Open with"): the print
// criterion of the settings runs over the checks of one account of the file.
#pragma once
#include "checkdata/QifFile.h"
#include "core/Settings.h"

#include <optional>
#include <string>
#include <vector>

namespace Pellory {

extern const char* const QifOpenTitle;  // "Print Checks from QIF File"
extern const char* const QifFileFilter; // "QIF Files (*.qif *.QIF)"

// The account whose checks are read: the one named in the preferences, else the
// only bank or cash account, else one the user chooses from a list. Nothing when
// the user cancels the list.
std::optional<std::string> ChooseQifAccount(const TSettings& settings, const TQifSurvey& survey,
                                            const std::string& displayName);

// The order of day and month: the file's own, else the user's answer to a box
// that shows one of its dates read both ways. Nothing when the user cancels.
std::optional<TQifDateOrder> ChooseQifDateOrder(const TQifSurvey& survey, const std::string& displayName);

// Runs the print criterion of the settings over the checks of the file, as a run
// over the extract does, and shows the main window. The file is only read: it is
// never written, renamed, locked or deleted, and Quicken plays no part.
void PrintFromQifFile(TSettings& settings, const std::string& path);

// Files given together (the command line, a drop): the one file is printed
// from; with more, a box names the second and nothing is printed.
void PrintFromQifFiles(TSettings& settings, const std::vector<std::string>& paths);

} // namespace Pellory
