// Two programs started on one program directory: the second says so in a box
// and ends without writing anything; the lock goes with the first program,
// also when it is killed. With PELLORY_SCREENSHOTS set to a folder, the
// screenshot of the box is left there.
#include "ProgramUnderX.h"
#include "core/Settings.h"
#include "support/TempDir.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

using namespace PelloryTest;

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The directory's entries with their sizes and modification times.
std::string Listing(const std::string& dir)
{
    std::string out;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        struct stat info {};
        ::stat(entry.path().c_str(), &info);
        out += entry.path().filename().string() + " " + std::to_string(info.st_size) + " " +
               std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + "\n";
    }
    return out;
}

TEST(OneProgramPerDirectory, ASecondProgramIsRefusedWithABoxAndWritesNothing)
{
    TXDisplay x;
    ASSERT_FALSE(x.Display.empty());
    TTempDir dir;
    const std::string exe = InstallProgram(dir.File("Pellory"));
    const std::string programDir = dir.File("Pellory");
    {
        // A settings file, so that the first run's questions do not come up.
        Pellory::TSettings settings;
        Pellory::SetDefaultSettings(settings);
        settings.ProgramDir = programDir;
        settings.FirstRun = false;
        const std::vector<std::uint8_t> bytes = Pellory::SerializeSettings(settings);
        std::ofstream(programDir + "/Pellory.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    auto first = std::make_unique<TRunningProgram>(exe, x.Display);
    ASSERT_EQ(XTool(x.Display, "wait 'Pellory!' 20"), 0) << "the first program's main window";
    const std::string settingsBefore = ReadAll(programDir + "/Pellory.dat");
    const std::string before = Listing(programDir);

    TRunningProgram second(exe, x.Display);
    ASSERT_EQ(XTool(x.Display, "wait Error 20"), 0) << "the second program's box";
    const char* keep = std::getenv("PELLORY_SCREENSHOTS");
    const std::string shot = (keep && *keep ? std::string(keep) : dir.Path()) + "/second-program-refused.png";
    EXPECT_EQ(XTool(x.Display, "shot '" + shot + "' Error"), 0);
    XTool(x.Display, "keys Error Return");
    EXPECT_EQ(second.Wait(10), 1) << "the second program ends after its box";
    EXPECT_EQ(Listing(programDir), before) << "the second program wrote nothing";
    EXPECT_EQ(ReadAll(programDir + "/Pellory.dat"), settingsBefore);
    EXPECT_EQ(first->Wait(0.2), -1) << "the first program runs on";

    // A program that dies lets go of its directory.
    first.reset();
    TRunningProgram third(exe, x.Display);
    EXPECT_EQ(XTool(x.Display, "wait 'Pellory!' 20"), 0) << "a program started after the first one died";
    EXPECT_NE(XTool(x.Display, "wait Error 1"), 0) << "no box for it";
}

} // namespace
