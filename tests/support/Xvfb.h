// Starts an Xvfb of a test's own on a free display (it names the display on a
// pipe it is given, -displayfd); the caller stops it by the process id.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace PelloryTest {

// Answers the display (":N"), or "" when the server did not say it within 20 s;
// pid is the server's process (or -1 when none was started).
inline std::string StartXvfb(pid_t& pid, const std::string& screen = "1024x768x24", bool blackBackground = false)
{
    pid = -1;
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        const std::string fd = std::to_string(fds[1]);
        if (blackBackground)
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-br", "-screen", "0",
                   screen.c_str(), static_cast<char*>(nullptr));
        else
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0",
                   screen.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char buffer[32] = {};
    ssize_t n = 0;
    pollfd p {fds[0], POLLIN, 0};
    if (poll(&p, 1, 20000) == 1) n = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    if (n <= 0) return {};
    return ":" + std::string(buffer, static_cast<std::size_t>(n - (buffer[n - 1] == '\n')));
}

} // namespace PelloryTest
