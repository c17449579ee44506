/*
 * Creates the desktop service objects on the first call and registers their addresses; later calls
 * register the same ones.
 */
#include "platform/x11/X11Services.h"

#include "platform/Services.h"
#include "platform/DlLibraries.h"
#include "platform/x11/X11Keyboard.h"
#include "platform/x11/X11Windows.h"

namespace Platform {

void InstallX11Services()
{
    // Static because the pointers stored below must outlive this call.
    static TX11Keyboard keyboard;
    static TX11Windows windows;
    static TDlLibraries libraries;
    Services().Keyboard = &keyboard;
    Services().Windows = &windows;
    Services().Libraries = &libraries;
}

} // namespace Platform
