// The real program for end-to-end tests: an installation in a directory of its
// own, started on a virtual display of its own, driven with the X11 tool.
#pragma once
#include "support/VirtualDisplay.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace PelloryTest {

inline const std::string kProgramBin = PELLORY_BIN_DIR;
inline const std::string kXToolPath = std::string(PELLORY_BIN_DIR) + "/../tools/pellory_xtool";

inline int XTool(const std::string& display, const std::string& args)
{
    const std::string cmd = "DISPLAY=" + display + " " + kXToolPath + " " + args;
    return std::system(cmd.c_str());
}

class TXDisplay {
public:
    explicit TXDisplay(const std::string& screen = "1024x768x24") : server(Options(screen)), Display(server.Name()) {}
    TXDisplay(const TXDisplay&) = delete;
    TXDisplay& operator=(const TXDisplay&) = delete;

private:
    static TDisplayOptions Options(const std::string& screen)
    {
        TDisplayOptions options;
        options.Screen = screen;
        return options;
    }
    TVirtualDisplay server;

public:
    const std::string Display; // ":N"; empty when none came up
};

// The program copied into a directory, as an installation; answers the executable.
inline std::string InstallProgram(const std::string& dir)
{
    namespace fs = std::filesystem;
    fs::create_directories(dir);
    for (const char* file : {"pellory", "PELLORY.HLP", "testsig.bmp", "TestLogo.bmp"})
        fs::copy_file(kProgramBin + "/" + file, dir + "/" + file, fs::copy_options::overwrite_existing);
    return dir + "/pellory";
}

class TRunningProgram {
public:
    TRunningProgram(const std::string& exe, const std::string& display)
    {
        pid = fork();
        if (pid == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~TRunningProgram()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    TRunningProgram(const TRunningProgram&) = delete;
    TRunningProgram& operator=(const TRunningProgram&) = delete;
    // The exit code, or -1 when it did not end in time.
    int Wait(double seconds)
    {
        for (int i = 0; i < seconds * 20; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(50000);
        }
        return -1;
    }

private:
    pid_t pid = -1;
};

} // namespace PelloryTest
