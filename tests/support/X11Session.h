// A virtual display of a test's own (TVirtualDisplay), optionally with the
// window manager openbox on it, with a connection to it; and what the tests ask
// the X server about the program's windows under that manager.
#pragma once
#include "support/VirtualDisplay.h"

#include <memory>
#include <string>
#include <vector>

namespace PelloryTest {

class TX11Session {
public:
    explicit TX11Session(bool withWindowManager);
    ~TX11Session();
    TX11Session(const TX11Session&) = delete;
    TX11Session& operator=(const TX11Session&) = delete;

    // ":N", empty when the display or the window manager did not come up.
    const std::string& Display() const { return display; }

    struct TGeometry {
        int X = 0, Y = 0, Width = 0, Height = 0;
        bool operator==(const TGeometry&) const = default;
    };
    struct TSizeHints {
        bool HasMin = false, HasMax = false;
        int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
    };

    // The viewable client window (one with WM_STATE, or a top level without a
    // manager) whose title begins with title; 0 when none came within seconds.
    unsigned long WaitForWindow(const std::string& title, double seconds);
    // Waits until no viewable window has that title; false when one still has after seconds.
    bool WaitGone(const std::string& title, double seconds);
    TGeometry Geometry(unsigned long window);
    TSizeHints NormalHints(unsigned long window);
    // The names of the atoms of a window property of type ATOM (_NET_WM_STATE, _NET_WM_ALLOWED_ACTIONS).
    std::vector<std::string> AtomList(unsigned long window, const char* property);
    // Asks the window manager to maximise the window (_NET_WM_STATE, add both directions).
    void RequestMaximise(unsigned long window);
    // Asks for a new size as a program would (a configure request the manager decides on).
    void RequestResize(unsigned long window, int width, int height);

private:
    void Stop();
    std::unique_ptr<TVirtualDisplay> server;
    std::string display;
    void* connection = nullptr;
};

} // namespace PelloryTest
