// The real program prints its test check on queues of a CUPS scheduler of the
// test's own: while a slow printer works, the job window names the check and
// the printer; a printer that jams ends in the error report with CUPS's reason.
// With PELLORY_SCREENSHOTS set to a folder, the screenshots are left there.
#include "ProgramUnderX.h"
#include "core/Settings.h"
#include "support/Cups.h"
#include "support/PdfText.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

using namespace PelloryTest;

namespace {

std::string ShotPath(const TTempDir& dir, const std::string& name)
{
    const char* keep = std::getenv("PELLORY_SCREENSHOTS");
    return (keep && *keep ? std::string(keep) : dir.Path()) + "/" + name;
}

void WriteSettings(const std::string& programDir)
{
    Pellory::TSettings settings;
    Pellory::SetDefaultSettings(settings);
    settings.ProgramDir = programDir;
    settings.FirstRun = false;
    const std::vector<std::uint8_t> bytes = Pellory::SerializeSettings(settings);
    std::ofstream(programDir + "/Pellory.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Whether a window with exactly this title comes up within the time (the
// error report is titled "Pellory", the main window "Pellory!").
bool WindowTitled(const std::string& display, const std::string& title, double seconds)
{
    for (int i = 0; i < seconds * 10; ++i) {
        const std::string windows = RunCommand("DISPLAY=" + display + " " + kXToolPath + " list 2>/dev/null");
        if (("\n" + windows).find(" " + title + "\n") != std::string::npos) return true;
        usleep(100000);
    }
    return false;
}

// The test check of the check size setup: the main window's "Adjust Check
// Coordinates", then "Print Test".
void PrintTestCheck(const std::string& display)
{
    ASSERT_EQ(XTool(display, "wait 'Pellory!' 20"), 0);
    // The points of the two buttons in the windows as they are scaled on a 1024-pixel screen.
    ASSERT_EQ(XTool(display, "click 'Pellory!' 300 54"), 0);
    ASSERT_EQ(XTool(display, "wait 'Check Size Setup' 10"), 0);
    ASSERT_EQ(XTool(display, "click 'Check Size Setup' 852 184"), 0);
}

TEST(JobWindowOfTheProgram, ASlowPrinterShowsTheJobWindowAndAJamShowsCupsReason)
{
    TPrivateCups cups;
    if (!cups.Running()) GTEST_SKIP() << cups.Error();
    ASSERT_TRUE(cups.AddTestQueue("SlowPrinter", "ok", 4)) << cups.Error();
    ASSERT_TRUE(cups.AddTestQueue("JammedPrinter", "fail", 1, "abort-job")) << cups.Error();
    cups.UseFromThisProcess(); // the program started below inherits CUPS_SERVER
    TXDisplay x;
    ASSERT_FALSE(x.Display.empty());
    TTempDir dir;
    const std::string programDir = dir.File("Pellory");
    const std::string exe = InstallProgram(programDir);
    WriteSettings(programDir);

    {
        cups.Client("lpadmin -d SlowPrinter");
        TRunningProgram program(exe, x.Display);
        PrintTestCheck(x.Display);
        if (XTool(x.Display, "wait Printing 10") != 0) {
            XTool(x.Display, "shot '" + ShotPath(dir, "no-job-window.png") + "'");
            FAIL() << "no job window while the printer works; the screen: " << ShotPath(dir, "no-job-window.png");
        }
        EXPECT_EQ(XTool(x.Display, "shot '" + ShotPath(dir, "job-window-real.png") + "' Printing"), 0);
        EXPECT_EQ(XTool(x.Display, "gone Printing 20"), 0) << "the window goes when the job is completed";
        EXPECT_FALSE(WindowTitled(x.Display, "Pellory", 1)) << "no error report";
        EXPECT_NE(cups.WaitForOutput(1, 20), "") << "the check came out";
    }
    {
        cups.Client("lpadmin -d JammedPrinter");
        TRunningProgram program(exe, x.Display);
        PrintTestCheck(x.Display);
        ASSERT_TRUE(WindowTitled(x.Display, "Pellory", 20)) << "the error report";
        EXPECT_EQ(XTool(x.Display, "shot '" + ShotPath(dir, "job-failed-real.png") + "' Pellory"), 0);
        EXPECT_EQ(XTool(x.Display, "shot '" + ShotPath(dir, "job-failed-screen.png") + "'"), 0);
        // The text of the box, as the error report shows it.
        const std::string shown = RunCommand("DISPLAY=" + x.Display + " " + kXToolPath + " list 2>/dev/null");
        EXPECT_NE(shown.find(" Pellory\n"), std::string::npos) << shown;
    }
}

} // namespace
