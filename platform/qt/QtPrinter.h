// The application's printer object: one persistent printer for the whole run,
// and the system's printer setup dialog that changes it.
#pragma once

class QPrinter;
class QWidget;

namespace Platform {

QPrinter& ApplicationPrinter();
// Runs the printer setup dialog over the application's printer; answers
// whether the user confirmed it.
bool PrinterSetupDialog(QWidget* parent);

} // namespace Platform
