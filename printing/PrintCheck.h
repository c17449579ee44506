// One check on paper: the printer set up for a check fed like an envelope, the
// geometry in printer dots, and the date, payee, memo, amounts and bitmaps
// printed as one job of one page on the application's printer.
#pragma once
#include "checkdata/CheckRecord.h"
#include "core/Settings.h"

#include <string>

namespace Pellory {

// Prints the check with the geometry of one check type. Reads the bitmap and
// year settings and clears TestPrintMode on every path. A job that cannot be
// finished raises (EPrinter, EInOutError) after its error is known, so that the
// caller never counts it as printed; an invalid bitmap raises before any job starts.
void PrintCheck(TSettings& settings, const TCheckRecord& check, const TCheck& geometry);

// Where the last check went when it was written as a PDF file: its folder, or
// empty when it went to a printer (or nothing was printed yet).
std::string LastCheckFilesFolder();
// The same for the user, for the main window's status or a message after a run:
// "The checks were written as PDF files to the folder <folder>." or empty.
std::string CheckFilesNote();
// The file of the last check written as a PDF file (empty when none was).
std::string LastCheckFile();
// After a run or a test print: when a check was written as a PDF file since
// fileBefore (LastCheckFile at its start), says once where, in a box that can
// open the folder.
void NoteCheckFiles(const std::string& fileBefore);

} // namespace Pellory
