#include "PrintChecks.h"

#include "platform/Services.h"

namespace Pellory {

// The export from Quicken and the print runs are not part of this build yet:
// the user is told so instead of nothing happening.
void PrintChecks()
{
    Platform::MessageDlg("Printing checks from Quicken is not available in this version yet.",
                         Platform::TMsgDlgType::Information, Platform::mbOK);
}

} // namespace Pellory
