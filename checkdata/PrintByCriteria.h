// The print runs: waits for the extract that Quicken writes, opens it, runs the
// print criterion of the settings over it, deletes it and shows the main window.
#pragma once
#include "core/Settings.h"

namespace Pellory {

void PrintByCriteria(TSettings& settings);

} // namespace Pellory
