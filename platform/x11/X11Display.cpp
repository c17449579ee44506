#include "platform/x11/X11Display.h"

#include <cstdlib>
#include <string>

namespace Platform {

namespace {

Display* connection = nullptr;
unsigned connectionCount = 0;

// Xlib's default handler ends the process on any error. Errors of other
// connections (Qt keeps its own) are left alone as well: ending the program
// for them would be worse.
int OnXError(Display*, XErrorEvent*) { return 0; }

} // namespace

Display* X11Display()
{
    if (connection) return connection;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) throw EX11Error("No X display: DISPLAY is not set");
    Display* display = XOpenDisplay(name);
    if (!display) throw EX11Error(std::string("Cannot open the X display \"") + name + "\"");
    connection = display;
    ++connectionCount;
    XSetErrorHandler(OnXError);
    return connection;
}

unsigned X11Connection() { return connectionCount; }

void CloseX11Display()
{
    if (!connection) return;
    XCloseDisplay(connection);
    connection = nullptr;
}

} // namespace Platform
