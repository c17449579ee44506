// End-to-end: the real program in a program directory of its own, on a virtual
// display of its own, driven by keys like a user.
#include "ProgramUnderX.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace PelloryTest;
namespace fs = std::filesystem;

TEST(EndToEnd, LongProgramDirectoryWarnsEndsWithZeroAndWritesNothing)
{
    TXDisplay x;
    ASSERT_FALSE(x.Display.empty());
    const std::string& display = x.Display;
    TTempDir root;
    const std::string dir = root.Path() + "/PELLORYAPP";
    TRunningProgram program(InstallProgram(dir), display);
    ASSERT_EQ(XTool(display, "wait Error 20"), 0);
    EXPECT_NE(XTool(display, "wait Pellory! 0.5"), 0) << "no other window is shown";
    EXPECT_NE(XTool(display, "wait About 0.1"), 0);
    ASSERT_EQ(XTool(display, "keys Error Return"), 0);
    EXPECT_EQ(program.Wait(10), 0);
    EXPECT_FALSE(fs::exists(dir + "/Pellory.dat"));
}

TEST(EndToEnd, FirstRunPromptPreferencesAndExitSaving)
{
    TXDisplay x;
    ASSERT_FALSE(x.Display.empty());
    const std::string& display = x.Display;
    TTempDir root;
    const std::string dir = root.Path() + "/PELLORY";
    TRunningProgram program(InstallProgram(dir), display);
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
