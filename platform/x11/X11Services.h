// Installs the services that drive other programs on the desktop: the X11
// keyboard and windows, and the shared-library loader.
#pragma once

namespace Platform {

// Sets Services().Keyboard, Windows and Libraries. The X display is opened on
// their first use, so a program without one starts and fails only there.
void InstallX11Services();

} // namespace Platform
