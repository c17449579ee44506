#include "platform/x11/X11Display.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace Platform {

namespace {

Display* connection = nullptr;
unsigned connectionCount = 0;

// The errors caught for the traps that are open: the first request each trap
// covers, and the first error's code it has seen.
struct TTrapState {
    unsigned long firstRequest;
    int error;
};
std::vector<TTrapState> traps;

// Xlib's default handler ends the process on any error. Errors of other
// connections (Qt keeps its own) are left alone: they are not ours to judge,
// and ending the program for them would be worse.
int OnXError(Display* display, XErrorEvent* event)
{
    if (display != connection) return 0;
    for (TTrapState& trap : traps)
        if (trap.error == 0 && event->serial >= trap.firstRequest) trap.error = event->error_code;
    return 0;
}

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

TX11ErrorTrap::TX11ErrorTrap(Display* display) : display_(display), firstRequest_(NextRequest(display))
{
    traps.push_back({firstRequest_, 0});
}

TX11ErrorTrap::~TX11ErrorTrap()
{
    // Errors of requests still under way arrive later and are dropped by the
    // handler; that is what a trap is for.
    for (auto it = traps.begin(); it != traps.end(); ++it)
        if (it->firstRequest == firstRequest_) {
            traps.erase(it);
            break;
        }
}

int TX11ErrorTrap::Error()
{
    XSync(display_, False);
    for (const TTrapState& trap : traps)
        if (trap.firstRequest == firstRequest_) return trap.error;
    return 0;
}

} // namespace Platform
