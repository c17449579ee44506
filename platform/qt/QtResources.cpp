/*
 * Registers the Qt resources on the first call; later calls do nothing.
 */
#include "QtResources.h"

#include <QtGlobal>

// Stays outside the namespace, because Q_INIT_RESOURCE does not work inside one.
static void RegisterPelloryResources() { Q_INIT_RESOURCE(pellory); }

namespace Platform {

void RegisterResources()
{
    static const bool registered = [] {
        RegisterPelloryResources();
        return true;
    }();
    (void)registered;
}

} // namespace Platform
