// The "Print Checks" command: has Quicken export the check register and runs the
// print criterion over the extract.
#pragma once

namespace Pellory {

void PrintChecks();

} // namespace Pellory
