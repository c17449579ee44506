// Following a print job until the print system has finished with it: a check
// counts as printed only when its job is completed.
#pragma once
#include "platform/Printer.h"

#include <string>

namespace Pellory {

// Waits until the job at place is completed and returns then. Raises EPrinter,
// naming the printer, the check and the print system's reason, when the job is
// cancelled, aborted or stopped. checkName says which check it is ("Check 1005").
void WaitForJob(Platform::IPrinter& printer, const Platform::TJobPlace& place, const std::string& checkName);

} // namespace Pellory
