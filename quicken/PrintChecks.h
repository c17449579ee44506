// The "Print Checks" command and the Quicken export driver: finds Quicken's main
// window, opens its QIF export dialog with menu keys, types the extract's path,
// the account, the first date and the closing keys into it, then runs the print
// criterion over the extract that Quicken writes.
#pragma once
#include "checkdata/PrintByCriteria.h"
#include "core/Settings.h"
#include "platform/WindowsApi.h"
#include "quicken/SendKey.h"

#include <functional>
#include <string>

namespace Pellory {

// Quicken's main window and its QIF export dialog, as the last searches found them.
extern Platform::HWND QuickenWindow;
extern Platform::HWND ExportDialogWindow;

// The messages of the export, character for character.
extern const char* const QuickenNotRunningText;  // "Quicken must be running for this application to work!"
extern const char* const DeleteExtractErrorText; // "Error deleting Quicken Data File: " and the path
extern const char* const SenderErrorText;        // "Error loading quicken Data File, Returns = " and the answer
extern const char* const NoExportDialogText;     // "Cannot find handle to QIF export"

// Waits, as fractions of a day.
constexpr double PauseBeforeWaitDays = 0.000018;   // 1.5552 s
constexpr double ExportWaitVersion6Days = 0.0001;  // 8.64 s
constexpr double ExportWaitOlderDays = 0.00004;    // 3.456 s

// A Linux path as a Wine program types it: drive Z: (the Linux root), "\" between names.
std::string WinePath(const std::string& linuxPath);
// True when the window belongs to a program run by Wine (its class names an .exe).
bool IsWineWindow(Platform::HWND window);

// The menu keys that open the QIF export dialog: "@ffe" for version 6, "@fe" before.
std::string MenuScript(int quickenVersion);
// The first date of the export: "1/1/80", or today less ExtractDays as m/d/yy
// without leading zeros.
std::string FromDate(const TSettings& settings);
// What is typed into the export dialog: the path, Tab, the account letter
// AccountIndex times, Tab, the first date, then the tabs to the export button and a space.
std::string DialogScript(const TSettings& settings, const std::string& typedPath);

// Searches the top-level windows for a title that begins with "Quicken" (or "QIF"),
// case-sensitively; stores the first one found.
bool FindQuickenWindow();
bool FindExportDialog();

// Drives the export in Quicken (QuickenWindow must have been found just before).
// True once the dialog script has been sent; the main window is then left hidden
// unless a message was shown. False when it stopped earlier, with its message shown.
bool ExportFromQuicken(TSettings& settings, TSendKey& sender);

using TPrintRun = std::function<void(TSettings&)>;

// The whole command: Quicken must run, the export must be sent, then the run.
void PrintChecks(TSettings& settings, TSendKey& sender, const TPrintRun& run);
inline void PrintChecks(TSettings& settings, TSendKey& sender) { PrintChecks(settings, sender, PrintByCriteria); }

} // namespace Pellory
