// End-to-end: the print criteria and preferences dialogs of the real program,
// worked by key presses and mouse clicks on a virtual display, their values
// in the settings file and on the main window after the next start.
#include "e2e/ProgramUnderX.h"
#include "support/TempDir.h"

#include <QImage>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

using namespace PelloryTest;
namespace fs = std::filesystem;

namespace {

const std::string kCriteria = "\"Checks to be Printed Setup\"";

std::int32_t Int32At(const std::vector<unsigned char>& bytes, std::size_t offset)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | bytes.at(offset + static_cast<std::size_t>(i));
    return static_cast<std::int32_t>(v);
}

std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The band of the main window that holds its criterion and check-type lines
// (below the buttons, above the bitmap frame), at the design size.
QImage LinesBand(const QImage& main) { return main.copy(0, 80, main.width(), 46); }

// The screenshots go where PELLORY_SCREENSHOTS says, else beside the test's files.
std::string ShotDir(const TTempDir& dir)
{
    const char* wanted = std::getenv("PELLORY_SCREENSHOTS");
    const std::string out = wanted && *wanted ? wanted : dir.Path() + "/shots";
    fs::create_directories(out);
    return out;
}

QImage Shot(const std::string& display, const std::string& file, const std::string& title)
{
    if (XTool(display, "shot " + file + " " + title + " 2>/dev/null") != 0) return {};
    return QImage(QString::fromStdString(file));
}

} // namespace

// On a 640-pixel screen the windows keep their design size, so controls are
// clicked at their design positions.
TEST(EndToEnd, CriteriaAndLastCheckNumberSetByKeysAndClicksAreKeptAcrossARestart)
{
    TXDisplay x("640x480x24");
    ASSERT_FALSE(x.Display.empty());
    const std::string& d = x.Display;
    TTempDir root;
    const std::string dir = root.Path() + "/PELLORY";
    const std::string exe = InstallProgram(dir);
    const std::string shots = ShotDir(root);
    QImage linesBefore, linesAfter;
    {
        TRunningProgram program(exe, d);
        // The first run opens the preferences after its prompt.
        ASSERT_EQ(XTool(d, "wait Information 20"), 0);
        ASSERT_EQ(XTool(d, "keys Information Return"), 0);
        ASSERT_EQ(XTool(d, "wait Preferences 10"), 0);
        // Last Check Number: a click into it, then the number typed over the selection.
        ASSERT_EQ(XTool(d, "click Preferences 196 158"), 0);
        ASSERT_EQ(XTool(d, "keys Preferences ctrl+a 2 4 9"), 0);
        EXPECT_FALSE(Shot(d, shots + "/Preferences.png", "Preferences").isNull());
        ASSERT_EQ(XTool(d, "click Preferences 68 281"), 0); // OK
        ASSERT_EQ(XTool(d, "gone Preferences 5"), 0);

        const QImage mainBefore = Shot(d, shots + "/MainBefore.png", "Pellory!");
        ASSERT_EQ(mainBefore.size(), QSize(456, 330));
        linesBefore = LinesBand(mainBefore);

        // Set Print Criteria: the third button of the main window.
        ASSERT_EQ(XTool(d, "keys Pellory! Tab Tab space"), 0);
        ASSERT_EQ(XTool(d, "wait " + kCriteria + " 5"), 0);
        ASSERT_EQ(XTool(d, "click " + kCriteria + " 24 214"), 0);  // the number range criterion
        ASSERT_EQ(XTool(d, "click " + kCriteria + " 310 240"), 0); // End
        // A bad number warns when the edit is left; the dialog stays.
        ASSERT_EQ(XTool(d, "keys " + kCriteria + " ctrl+a 2 6 x Tab"), 0);
        ASSERT_EQ(XTool(d, "wait Warning 5"), 0);
        EXPECT_FALSE(Shot(d, shots + "/NotAValidInteger.png", "Warning").isNull());
        ASSERT_EQ(XTool(d, "keys Warning Return"), 0);
        ASSERT_EQ(XTool(d, "gone Warning 5"), 0);
        ASSERT_EQ(XTool(d, "keys " + kCriteria + " ctrl+a 2 6 0 Tab"), 0);
        ASSERT_EQ(XTool(d, "click " + kCriteria + " 116 240"), 0); // Start
        ASSERT_EQ(XTool(d, "keys " + kCriteria + " ctrl+a 2 5 0"), 0);
        EXPECT_NE(XTool(d, "wait Warning 0.5"), 0) << "a warning for a right range";
        EXPECT_FALSE(Shot(d, shots + "/PrintCriteria.png", kCriteria).isNull());
        // OK, clicked straight from the edit: leaving it takes the number over.
        ASSERT_EQ(XTool(d, "click " + kCriteria + " 138 368"), 0);
        ASSERT_EQ(XTool(d, "gone " + kCriteria + " 5"), 0);

        const QImage mainAfter = Shot(d, shots + "/MainAfter.png", "Pellory!");
        ASSERT_EQ(mainAfter.size(), QSize(456, 330));
        linesAfter = LinesBand(mainAfter);
        EXPECT_NE(linesAfter, linesBefore) << "the criterion line did not change";

        // The close box ends the program, which saves the settings.
        ASSERT_EQ(XTool(d, "close Pellory!"), 0);
        ASSERT_EQ(program.Wait(10), 0);
    }

    const std::vector<unsigned char> file = ReadBytes(dir + "/Pellory.dat");
    ASSERT_GE(file.size(), 205u);
    EXPECT_EQ(Int32At(file, 0), 249) << "LastCheckNumber";
    EXPECT_EQ(Int32At(file, 4), 16) << "PrintCriteria";
    EXPECT_EQ(Int32At(file, 8), 102) << "StartNumber";
    EXPECT_EQ(Int32At(file, 12), 250) << "RangeStart";
    EXPECT_EQ(Int32At(file, 16), 260) << "RangeEnd";

    {
        TRunningProgram program(exe, d);
        ASSERT_EQ(XTool(d, "wait Pellory! 20"), 0);
        EXPECT_NE(XTool(d, "wait Information 1"), 0) << "a first-run prompt on the second start";
        ASSERT_EQ(XTool(d, "gone About 10"), 0);
        // The line built from the loaded settings is the line the dialog wrote.
        const QImage mainRestarted = Shot(d, shots + "/MainRestarted.png", "Pellory!");
        ASSERT_EQ(mainRestarted.size(), QSize(456, 330));
        EXPECT_EQ(LinesBand(mainRestarted), linesAfter);
        ASSERT_EQ(XTool(d, "close Pellory!"), 0);
        EXPECT_EQ(program.Wait(10), 0);
    }
    EXPECT_EQ(ReadBytes(dir + "/Pellory.dat"), file) << "the second run changed the settings";
}

// On a 1024-pixel screen both dialogs are scaled at their first showing.
TEST(EndToEnd, SetupDialogsScaledForAWideScreen)
{
    TXDisplay x("1024x768x24");
    ASSERT_FALSE(x.Display.empty());
    const std::string& d = x.Display;
    TTempDir root;
    const std::string dir = root.Path() + "/PELLORY";
    const std::string shots = ShotDir(root);
    TRunningProgram program(InstallProgram(dir), d);
    ASSERT_EQ(XTool(d, "wait Information 20"), 0);
    ASSERT_EQ(XTool(d, "keys Information Return"), 0);
    ASSERT_EQ(XTool(d, "wait Preferences 10"), 0);
    // 1.2 twice for the preferences, 1.1 twice for the print criteria.
    const QImage preferences = Shot(d, shots + "/Preferences1024.png", "Preferences");
    EXPECT_NEAR(preferences.width(), 548 * 1.44, 2);
    EXPECT_NEAR(preferences.height(), 302 * 1.44, 2);
    ASSERT_EQ(XTool(d, "keys Preferences Return"), 0);
    ASSERT_EQ(XTool(d, "gone Preferences 5"), 0);
    ASSERT_EQ(XTool(d, "keys Pellory! Tab Tab space"), 0);
    ASSERT_EQ(XTool(d, "wait " + kCriteria + " 5"), 0);
    const QImage criteria = Shot(d, shots + "/PrintCriteria1024.png", kCriteria);
    EXPECT_NEAR(criteria.width(), 476 * 1.21, 2);
    EXPECT_NEAR(criteria.height(), 396 * 1.21, 2);
    ASSERT_EQ(XTool(d, "keys " + kCriteria + " Escape"), 0);
    ASSERT_EQ(XTool(d, "gone " + kCriteria + " 5"), 0);
    ASSERT_EQ(XTool(d, "close Pellory!"), 0);
    EXPECT_EQ(program.Wait(10), 0);
}
