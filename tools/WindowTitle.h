// The title of a top-level X window as a window manager shows it: _NET_WM_NAME
// (UTF-8), else WM_NAME. For the X tool, the tests and the benchmarks.
#pragma once
#include <string>

// Xlib's Display, without Xlib's macros in every file that includes this.
struct _XDisplay;

namespace PelloryTools {

std::string WindowTitle(_XDisplay* display, unsigned long window);

} // namespace PelloryTools
