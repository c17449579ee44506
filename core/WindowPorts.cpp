/*
 * Holds the one table of window pointers that callers share.
 */
#include "WindowPorts.h"

namespace Pellory {

TWindowPorts& WindowPorts()
{
    static TWindowPorts ports;
    return ports;
}

} // namespace Pellory
