// End-to-end: the real program in a program directory of its own, on a virtual
// display of its own, driven by keys like a user.
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace PelloryTest;
namespace fs = std::filesystem;

namespace {

const std::string kBin = PELLORY_BIN_DIR;
const std::string kXTool = std::string(PELLORY_BIN_DIR) + "/../tests/pellory_xtool";

class TVirtualDisplay {
public:
    TVirtualDisplay()
    {
        // Two servers started at the same moment can race for one display
        // number: a display that does not answer is given up and another started.
        for (int attempt = 0; attempt < 5 && Display.empty(); ++attempt) {
            Start();
            if (Display.empty()) continue;
            const std::string probe = "DISPLAY=" + Display + " " + kXTool + " list >/dev/null 2>&1";
            if (std::system(probe.c_str()) == 0) break;
            Stop();
        }
    }
    ~TVirtualDisplay() { Stop(); }
    std::string Display;

private:
    void Start()
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0",
                   "1024x768x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char buffer[32] = {};
        ssize_t n = 0;
        pollfd p {fds[0], POLLIN, 0};
        if (poll(&p, 1, 20000) == 1) n = read(fds[0], buffer, sizeof buffer - 1);
        close(fds[0]);
        if (n > 0) Display = ":" + std::string(buffer, static_cast<std::size_t>(n - (buffer[n - 1] == '\n')));
    }
    void Stop()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
        Display.clear();
    }
    pid_t pid = -1;
};

// The program copied into a directory, as an installation.
std::string Install(const std::string& dir)
{
    fs::create_directories(dir);
    for (const char* file : {"pellory", "PELLORY.HLP", "testsig.bmp", "TestLogo.bmp"})
        fs::copy_file(kBin + "/" + file, dir + "/" + file, fs::copy_options::overwrite_existing);
    return dir + "/pellory";
}

class TProgram {
public:
    TProgram(const std::string& exe, const std::string& display)
    {
        pid = fork();
        if (pid == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~TProgram()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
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

int XTool(const std::string& display, const std::string& args)
{
    const std::string cmd = "DISPLAY=" + display + " " + kXTool + " " + args;
    return std::system(cmd.c_str());
}

} // namespace

TEST(EndToEnd, LongProgramDirectoryWarnsEndsWithZeroAndWritesNothing)
{
    TVirtualDisplay x;
    ASSERT_FALSE(x.Display.empty());
    TTempDir root;
    const std::string dir = root.Path() + "/PELLORYAPP";
    TProgram program(Install(dir), x.Display);
    ASSERT_EQ(XTool(x.Display, "wait Error 20"), 0);
    EXPECT_NE(XTool(x.Display, "wait Pellory! 0.5"), 0) << "no other window is shown";
    EXPECT_NE(XTool(x.Display, "wait About 0.1"), 0);
    ASSERT_EQ(XTool(x.Display, "keys Error Return"), 0);
    EXPECT_EQ(program.Wait(10), 0);
    EXPECT_FALSE(fs::exists(dir + "/Pellory.dat"));
}

TEST(EndToEnd, FirstRunPromptPreferencesAndExitSaving)
{
    TVirtualDisplay x;
    ASSERT_FALSE(x.Display.empty());
    TTempDir root;
    const std::string dir = root.Path() + "/PELLORY";
    TProgram program(Install(dir), x.Display);
    // The splash, then the main window with the first-run prompt in front of it.
    EXPECT_EQ(XTool(x.Display, "wait About 20"), 0);
    ASSERT_EQ(XTool(x.Display, "wait Information 20"), 0);
    EXPECT_EQ(XTool(x.Display, "wait Pellory! 1"), 0);
    EXPECT_NE(XTool(x.Display, "wait About 0.1"), 0) << "the splash has gone";
    ASSERT_TRUE(fs::exists(dir + "/Pellory.dat")) << "the first start writes the settings at once";
    const auto size = fs::file_size(dir + "/Pellory.dat");
    EXPECT_EQ(size, 205u + 3 * 16 + dir.size() + 8);
    ASSERT_EQ(XTool(x.Display, "keys Information Return"), 0);
    ASSERT_EQ(XTool(x.Display, "wait Preferences 10"), 0);
    ASSERT_EQ(XTool(x.Display, "keys Preferences Escape"), 0);
    ASSERT_EQ(XTool(x.Display, "gone Preferences 10"), 0);
    EXPECT_NE(XTool(x.Display, "wait Information 1"), 0) << "the prompt does not come back";
    // The window's close box ends the program as Exit does.
    ASSERT_EQ(XTool(x.Display, "close Pellory!"), 0);
    EXPECT_EQ(program.Wait(10), 0);
    EXPECT_EQ(fs::file_size(dir + "/Pellory.dat"), size);
}
