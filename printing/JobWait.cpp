#include "printing/JobWait.h"

#include "platform/Errors.h"
#include "platform/Services.h"

namespace Pellory {

void WaitForJob(Platform::IPrinter& printer, const Platform::TJobPlace& place, const std::string& checkName)
{
    using Platform::TJobState;
    for (;;) {
        const Platform::TJobStatus status = printer.JobStatus(place);
        switch (status.State) {
        case TJobState::Completed:
        case TJobState::Unknown: return;
        case TJobState::Failed:
            throw Platform::EPrinter(checkName + " was not printed on \"" + place.Where + "\"" +
                                     (status.Reason.empty() ? std::string() : ": " + status.Reason));
        case TJobState::Pending: Platform::Sleep(0.25); break;
        }
    }
}

} // namespace Pellory
