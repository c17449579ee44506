// Following a print job until the print system has finished with it: a check
// counts as printed only when its job is completed.
#pragma once
#include "platform/Printer.h"

#include <string>

namespace Pellory {

// How often the print system is asked while a job waits, in seconds.
constexpr double JobPollPause = 0.3;
// How long a job may wait before the user is asked whether to keep waiting.
constexpr double JobWaitLimit = 5 * 60.0;
// How long a cancelled job may take to leave the queue.
constexpr double JobCancelWait = 10.0;

// Waits until the job at place is completed and returns then. While it waits
// in a queue, the job window (WindowPorts().Job) says which check prints on
// which printer; its Cancel button cancels the job. After JobWaitLimit the
// user is asked whether to keep waiting; No cancels the job. Raises EPrinter,
// naming the printer, the check and the print system's reason, when the job
// is cancelled, aborted or stopped, or its state cannot be learnt; a job left
// in a stopped queue is cancelled first, so that it never prints later.
// checkName says which check it is ("Check 1005"). A place of kind None (a
// printer that does not follow its jobs) returns at once.
void WaitForJob(Platform::IPrinter& printer, const Platform::TJobPlace& place, const std::string& checkName);

} // namespace Pellory
