// One check on paper: the printer set up for a check fed like an envelope, the
// geometry in printer dots, and the date, payee, memo, amounts and bitmaps
// printed as one job of one page on the application's printer.
#pragma once
#include "checkdata/CheckRecord.h"
#include "core/Settings.h"

#include <functional>
#include <string>

namespace Platform {
class IPrinter;
}

namespace Pellory {

// What a print run adds to a check's job: its title for the print queue (empty:
// "Pellory Check"), and a step taken right after the job has begun, before a
// thing is drawn, when the printer already knows where the job will go. A step
// that raises throws the job away.
struct TCheckJob {
    std::string Title;
    std::function<void(Platform::IPrinter& printer)> Begun;
};

// Prints the check with the geometry of one check type. Reads the bitmap and
// year settings and clears TestPrintMode on every path. A job that cannot be
// finished raises (EPrinter, EInOutError) after its error is known, so that the
// caller never counts it as printed; an invalid bitmap raises before any job starts.
// The job's step Begun is taken only when the job starts; a check stopped by an
// Abort to a bitmap box returns without it. Without a step Begun, PrintCheck also
// waits until the print system has finished the job (WaitForJob); with one, the
// caller waits.
void PrintCheck(TSettings& settings, const TCheckRecord& check, const TCheck& geometry, const TCheckJob& job = {});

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
