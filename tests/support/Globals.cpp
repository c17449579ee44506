/*
 * Keeps the old date pattern and gives exactly that back at the end, while the settings and window
 * ports are replaced by default-constructed ones both times.
 */
#include "Globals.h"

#include "core/Dates.h"
#include "core/Settings.h"
#include "core/WindowPorts.h"

namespace PelloryTest {

TCleanGlobals::TCleanGlobals() : savedPattern(Pellory::DatePattern)
{
    Pellory::Settings = Pellory::TSettings();
    Pellory::DatePattern = "m/d/yy";
    Pellory::WindowPorts() = Pellory::TWindowPorts();
}

TCleanGlobals::~TCleanGlobals()
{
    Pellory::Settings = Pellory::TSettings();
    Pellory::DatePattern = savedPattern;
    Pellory::WindowPorts() = Pellory::TWindowPorts();
}

} // namespace PelloryTest
