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
// After the test framework: Xlib defines None, which gtest also uses.
#include "support/XServer.h"

using namespace PelloryTest;
namespace fs = std::filesystem;

namespace {

const std::string kBin = PELLORY_BIN_DIR;
const std::string kXTool = std::string(PELLORY_BIN_DIR) + "/../tests/pellory_xtool";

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
    TXServer server(false);
    ASSERT_FALSE(server.Name().empty());
    const std::string display = server.Name();
    TTempDir root;
    const std::string dir = root.Path() + "/PELLORYAPP";
    TProgram program(Install(dir), display);
    ASSERT_EQ(XTool(display, "wait Error 20"), 0);
    EXPECT_NE(XTool(display, "wait Pellory! 0.5"), 0) << "no other window is shown";
    EXPECT_NE(XTool(display, "wait About 0.1"), 0);
    ASSERT_EQ(XTool(display, "keys Error Return"), 0);
    EXPECT_EQ(program.Wait(10), 0);
    EXPECT_FALSE(fs::exists(dir + "/Pellory.dat"));
}

TEST(EndToEnd, FirstRunPromptPreferencesAndExitSaving)
{
    TXServer server(false);
    ASSERT_FALSE(server.Name().empty());
    const std::string display = server.Name();
    TTempDir root;
    const std::string dir = root.Path() + "/PELLORY";
    TProgram program(Install(dir), display);
    // The splash, then the main window with the first-run prompt in front of it.
    EXPECT_EQ(XTool(display, "wait About 20"), 0);
    ASSERT_EQ(XTool(display, "wait Information 20"), 0);
    EXPECT_EQ(XTool(display, "wait Pellory! 1"), 0);
    EXPECT_NE(XTool(display, "wait About 0.1"), 0) << "the splash has gone";
    ASSERT_TRUE(fs::exists(dir + "/Pellory.dat")) << "the first start writes the settings at once";
    const auto size = fs::file_size(dir + "/Pellory.dat");
    EXPECT_EQ(size, 205u + 3 * 16 + dir.size() + 8);
    ASSERT_EQ(XTool(display, "keys Information Return"), 0);
    ASSERT_EQ(XTool(display, "wait Preferences 10"), 0);
    ASSERT_EQ(XTool(display, "keys Preferences Escape"), 0);
    ASSERT_EQ(XTool(display, "gone Preferences 10"), 0);
    EXPECT_NE(XTool(display, "wait Information 1"), 0) << "the prompt does not come back";
    // The window's close box ends the program as Exit does.
    ASSERT_EQ(XTool(display, "close Pellory!"), 0);
    EXPECT_EQ(program.Wait(10), 0);
    EXPECT_EQ(fs::file_size(dir + "/Pellory.dat"), size);
}
