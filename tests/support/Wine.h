// A Wine prefix of a test's own in a temporary folder, a copy of the prefix
// template of the test run (made once, at first need, with wineboot -i); it runs
// Windows programs on the test's X display and ends them with the prefix.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace PelloryTest {

// Debian's wine64 loader; wineserver lies beside it.
extern const char* const kWineLoader;
extern const char* const kWineServer;

class TWineSession {
public:
    // Makes a prefix of the session's own whose programs show their windows on
    // display (":N"): a copy of the template in PELLORY_WINE_TEMPLATE (the
    // environment) or of the build's, made first when there is none yet. Ready() tells whether that worked, Error() why not.
    explicit TWineSession(const std::string& display);
    // Ends every program of the prefix (wineserver -k) and removes the folder.
    ~TWineSession();
    TWineSession(const TWineSession&) = delete;
    TWineSession& operator=(const TWineSession&) = delete;

    bool Ready() const { return ready_; }
    const std::string& Error() const { return error_; }
    const std::string& Prefix() const { return prefix_; }
    const std::string& Display() const { return display_; }

    // Starts a Windows program (a Linux path to the .exe) with its arguments;
    // answers its process id, or -1. Its output goes to the session's log.
    pid_t Start(const std::string& exe, const std::vector<std::string>& args = {});
    // Waits for a program started here to end; answers its exit code, or -1
    // when it is still running after seconds.
    int Wait(pid_t pid, double seconds);
    // Waits until the program's window, a top-level window whose title begins
    // with title, is shown; answers its X window, or 0 after seconds.
    unsigned long WaitForWindow(const std::string& title, double seconds) const;
    // Ends every program of the prefix, as the destructor does, and keeps the prefix.
    void StopPrograms();
    // What the programs wrote to stdout and stderr (for failure messages).
    std::string Log() const;

private:
    int Run(const std::vector<std::string>& argv, double seconds); // exit code, -1 on timeout
    bool Boot(const std::string& prefix);                           // wineboot -i there
    pid_t Spawn(const std::vector<std::string>& argv);

    std::string display_;
    std::string root_;
    std::string prefix_;
    std::string log_;
    std::string error_;
    bool ready_ = false;
    std::vector<pid_t> started_;
};

// The Windows path under which Wine's programs see a Linux path: drive Z: is
// the Linux root, so /tmp/a/b is Z:\tmp\a\b.
std::string WindowsPath(const std::string& linuxPath);

// The newest viewable top-level window (a window manager's client, or a child
// of the root without one) larger than 1 by 1 pixels whose title begins with
// title; 0 when there is none.
unsigned long FindTopLevelWindow(const std::string& display, const std::string& title);

} // namespace PelloryTest
