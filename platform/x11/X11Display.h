// The program's one Xlib connection for the keyboard and window services,
// opened on first use from DISPLAY. Its X errors (a window that has vanished, a
// focus request the server refuses) never end the program: each call checks
// the status of what it asked for instead.
#pragma once
#include "platform/Errors.h"

#include <X11/Xlib.h>

namespace Platform {

// Raised when there is no X display to talk to.
class EX11Error : public Exception {
    using Exception::Exception;
};

// The connection; opened (again) when there is none. Raises EX11Error when
// DISPLAY is not set or the display does not answer.
Display* X11Display();
// Counts the connections opened, so that what was read from one display is
// read again from a new one.
unsigned X11Connection();
// Closes the connection; the next use opens a new one.
void CloseX11Display();

} // namespace Platform
