/*
 * Forks, runs the body in the child and carries the text of its exception to the parent through a
 * pipe.
 */
#include "OtherUser.h"

#include <exception>
#include <sys/wait.h>
#include <unistd.h>

namespace PelloryTest {

std::string RunAsAnotherUser(const std::function<void()>& body)
{
    constexpr uid_t nobody = 65534;
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::string failure;
        // The group goes first: once setuid has given up root, setgid would be refused.
        if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) failure = "setuid failed";
        if (failure.empty()) {
            try {
                body();
            } catch (const std::exception& e) {
                failure = e.what();
                if (failure.empty()) failure = "a failure without a text";
            }
        }
        (void)!write(fds[1], failure.data(), failure.size());
        // Leaves without the exit handlers and stream flushing that belong to the parent.
        _exit(0);
    }
    // Without this the parent's own write end would keep read from ever reaching the end.
    close(fds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return "the child did not end normally";
    return out;
}

} // namespace PelloryTest
