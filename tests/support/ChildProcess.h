// A child process of a test with pipes to its stdin and from its stdout,
// killed by its process id if the test leaves it running.
#pragma once
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace PelloryTest {

// Ends a child that the test started, by its process id: asked to end first,
// then killed if it has not ended within graceSeconds (a window manager may
// miss the request and would otherwise keep the test waiting for ever).
inline void StopChild(pid_t& pid, double graceSeconds = 5)
{
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int waited = 0; waited < graceSeconds * 100; ++waited) {
        if (::waitpid(pid, nullptr, WNOHANG) != 0) {
            pid = -1;
            return;
        }
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

class TChildProcess {
public:
    explicit TChildProcess(const std::vector<std::string>& argv)
    {
        // Writing to a child that was killed must not end the test.
        std::signal(SIGPIPE, SIG_IGN);
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawn(&Pid, args[0], &actions, nullptr, args.data(), environ) != 0) Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        toChild = in[1];
        fromChild = out[0];
    }
    ~TChildProcess()
    {
        if (Pid > 0 && !exited) {
            ::kill(Pid, SIGKILL);
            Wait();
        }
        if (toChild >= 0) ::close(toChild);
        if (fromChild >= 0) ::close(fromChild);
    }

    // The next line of its output; empty after timeoutSeconds or at its end.
    std::string ReadLine(double timeoutSeconds = 30)
    {
        for (;;) {
            const auto newline = pending.find('\n');
            if (newline != std::string::npos) {
                std::string line = pending.substr(0, newline);
                pending.erase(0, newline + 1);
                return line;
            }
            pollfd p {fromChild, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(timeoutSeconds * 1000)) <= 0) return {};
            char buffer[512];
            const ssize_t n = ::read(fromChild, buffer, sizeof buffer);
            if (n <= 0) return {};
            pending.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // Everything it writes until it closes its output (or timeoutSeconds pass without a byte).
    std::string ReadToEnd(double timeoutSeconds = 60)
    {
        std::string all = std::move(pending);
        pending.clear();
        for (;;) {
            pollfd p {fromChild, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(timeoutSeconds * 1000)) <= 0) return all;
            char buffer[4096];
            const ssize_t n = ::read(fromChild, buffer, sizeof buffer);
            if (n <= 0) return all;
            all.append(buffer, static_cast<std::size_t>(n));
        }
    }
    void WriteLine(const std::string& line)
    {
        const std::string text = line + "\n";
        // A child that is gone already (killed) is no failure of the writer.
        [[maybe_unused]] const ssize_t n = ::write(toChild, text.data(), text.size());
    }
    int Wait()
    {
        int status = 0;
        if (::waitpid(Pid, &status, 0) == Pid) exited = true;
        return status;
    }
    // Kills it outright and answers its wait status.
    int Kill()
    {
        ::kill(Pid, SIGKILL);
        return Wait();
    }
    bool HasExited()
    {
        int status = 0;
        if (!exited && ::waitpid(Pid, &status, WNOHANG) == Pid) exited = true;
        return exited;
    }

    pid_t Pid = -1;

private:
    int toChild = -1;
    int fromChild = -1;
    bool exited = false;
    std::string pending;
};

} // namespace PelloryTest
