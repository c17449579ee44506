// The virtual display of a test (or benchmark) of its own: an Xvfb on a free
// display number (-displayfd), with the window manager openbox on it when asked,
// both started and stopped by their process ids. Every test helper that needs an
// X display (TXServer, TX11Session, TXDisplay, the start-up benchmark) starts it
// through this one.
#pragma once
#include <string>
#include <sys/types.h>

namespace PelloryTest {

struct TDisplayOptions {
    std::string Screen = "1024x768x24";
    bool BlackBackground = false; // Xvfb -br
    bool WindowManager = false;   // openbox, with a home of its own
};

class TVirtualDisplay {
public:
    explicit TVirtualDisplay(const TDisplayOptions& options = {});
    ~TVirtualDisplay(); // stops openbox, then the server
    TVirtualDisplay(const TVirtualDisplay&) = delete;
    TVirtualDisplay& operator=(const TVirtualDisplay&) = delete;

    // ":N"; empty when no server (or no window manager that was asked for) came up.
    const std::string& Name() const { return name_; }
    bool HasWindowManager() const { return managerPid_ > 0; }
    pid_t ServerPid() const { return serverPid_; }

private:
    bool StartServer(const TDisplayOptions& options);
    bool StartWindowManager();
    void Stop();
    std::string name_;
    std::string home_;
    pid_t serverPid_ = -1;
    pid_t managerPid_ = -1;
};

} // namespace PelloryTest
