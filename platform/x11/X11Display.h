// The program's one Xlib connection for the keyboard and window services,
// opened on first use from DISPLAY, and the trap for the X errors it raises.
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

// Catches the X errors of the requests made while it lives (a window that has
// vanished, a focus request the server refuses), so that they never end the
// program. Error() waits for the server's answers and gives the first error's
// code, 0 when there was none.
class TX11ErrorTrap {
public:
    explicit TX11ErrorTrap(Display* display);
    ~TX11ErrorTrap();
    TX11ErrorTrap(const TX11ErrorTrap&) = delete;
    TX11ErrorTrap& operator=(const TX11ErrorTrap&) = delete;
    int Error();

private:
    Display* display_;
    unsigned long firstRequest_;
};

} // namespace Platform
