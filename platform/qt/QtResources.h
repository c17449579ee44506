// The program's compiled-in resources (pictures of the windows), registered once.
#pragma once

namespace Platform {

// The resources sit in a static library, so they must be registered by a call
// before the first window uses them; every window's creation does it.
void RegisterResources();

} // namespace Platform
