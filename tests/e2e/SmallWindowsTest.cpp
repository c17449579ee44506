// End-to-end under a window manager (openbox on a display of the test's own): the
// main window, the progress window and the About window have fixed sizes that the
// manager is told by the size hints, so it neither resizes nor maximises them; the
// error report is wide enough for its title; a screenshot without a title is the screen.
// With PELLORY_SCREENSHOTS set to a folder, the screenshots are left there.
#include "core/Settings.h"
#include "support/TempDir.h"
#include "support/X11Session.h"

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace PelloryTest;
namespace fs = std::filesystem;

namespace {

const std::string kBin = PELLORY_BIN_DIR;
const std::string kTests = std::string(PELLORY_BIN_DIR) + "/../tests";

// A process of the test, ended by its id.
class TProcess {
public:
    TProcess(const std::vector<std::string>& args, const std::string& display)
    {
        pid = fork();
        if (pid == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~TProcess()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

private:
    pid_t pid = -1;
};

// A program directory with the program and a settings file, so that no first-run prompt comes up.
std::string Install(const std::string& dir)
{
    for (const char* file : {"pellory", "PELLORY.HLP", "testsig.bmp", "TestLogo.bmp"})
        fs::copy_file(kBin + "/" + file, dir + "/" + file, fs::copy_options::overwrite_existing);
    Pellory::TSettings settings;
    Pellory::SetDefaultSettings(settings);
    settings.ProgramDir = dir;
    const std::vector<std::uint8_t> bytes = Pellory::SerializeSettings(settings);
    std::ofstream(dir + "/Pellory.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return dir + "/pellory";
}

// A screenshot with the tool of the run command: of the window with the title, or of the screen.
QImage Shot(const TX11Session& x, const std::string& dir, const std::string& name, const std::string& title)
{
    const char* keep = std::getenv("PELLORY_SCREENSHOTS");
    const std::string path = (keep && *keep ? std::string(keep) : dir) + "/" + name;
    const std::string cmd =
        "DISPLAY=" + x.Display() + " " + std::string(PELLORY_BIN_DIR) + "/../tools/pellory_xtool shot '" + path + "' '" + title + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    return QImage(QString::fromStdString(path));
}

bool Has(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The size hints say min = max = the window's size; the manager allows neither a
// resize nor a maximise, and a request for either changes nothing.
void ExpectFixedUnderTheWindowManager(TX11Session& x, unsigned long window, const char* what)
{
    SCOPED_TRACE(what);
    const TX11Session::TGeometry before = x.Geometry(window);
    const TX11Session::TSizeHints hints = x.NormalHints(window);
    EXPECT_TRUE(hints.HasMin && hints.HasMax);
    EXPECT_EQ(hints.MinWidth, before.Width);
    EXPECT_EQ(hints.MinHeight, before.Height);
    EXPECT_EQ(hints.MaxWidth, before.Width);
    EXPECT_EQ(hints.MaxHeight, before.Height);
    const std::vector<std::string> allowed = x.AtomList(window, "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_TRUE(Has(allowed, "_NET_WM_ACTION_CLOSE")) << "the manager has looked at the window";
    for (const char* action : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
        EXPECT_FALSE(Has(allowed, action)) << action;

    x.RequestMaximise(window);
    usleep(500000);
    EXPECT_EQ(x.Geometry(window), before) << "after a maximise request";
    const std::vector<std::string> state = x.AtomList(window, "_NET_WM_STATE");
    EXPECT_FALSE(Has(state, "_NET_WM_STATE_MAXIMIZED_HORZ"));
    EXPECT_FALSE(Has(state, "_NET_WM_STATE_MAXIMIZED_VERT"));

    x.RequestResize(window, before.Width + 120, before.Height + 80);
    usleep(300000);
    const TX11Session::TGeometry after = x.Geometry(window);
    EXPECT_EQ(after.Width, before.Width) << "after a resize request";
    EXPECT_EQ(after.Height, before.Height);
}

} // namespace

TEST(UnderAWindowManager, SmallWindowsHaveFixedSizesAndTheirWholeCaptions)
{
    TX11Session x(true);
    ASSERT_FALSE(x.Display().empty()) << "Xvfb and openbox did not come up";
    TTempDir dir;
    const std::string host = kTests + "/pellory_windowhost";

    {
        // The main window, scaled for the 1024-pixel screen at its first showing, then fixed.
        TProcess program({Install(dir.Path())}, x.Display());
        const unsigned long main = x.WaitForWindow("Pellory!", 30);
        ASSERT_NE(main, 0u);
        usleep(500000);
        EXPECT_GT(x.Geometry(main).Width, 600) << "scaled by 1.2 twice from its design size";
        EXPECT_FALSE(Shot(x, dir.Path(), "openbox-main-window.png", "Pellory!").isNull());
        ExpectFixedUnderTheWindowManager(x, main, "main window");
    }
    {
        TProcess progress({host, dir.Path(), "progress"}, x.Display());
        const unsigned long window = x.WaitForWindow("One Moment Please", 20);
        ASSERT_NE(window, 0u);
        usleep(300000);
        // Under openbox's own theme the caption shows whole from a width of 245
        // pixels on (at the design's 215 it showed "One Mo... Please").
        EXPECT_GE(x.Geometry(window).Width, 245);
        EXPECT_EQ(x.Geometry(window).Height, 87);
        EXPECT_FALSE(Shot(x, dir.Path(), "openbox-progress.png", "One Moment Please").isNull());
        ExpectFixedUnderTheWindowManager(x, window, "progress window");
    }
    {
        // The About window: its splash at creation, then shown modally as by the "About" command.
        TProcess about({host, dir.Path(), "about"}, x.Display());
        ASSERT_NE(x.WaitForWindow("About", 20), 0u);
        // The splash lasts 1.728 s; the window then comes back at once, modally.
        usleep(2500000);
        const unsigned long window = x.WaitForWindow("About", 10);
        ASSERT_NE(window, 0u);
        usleep(300000);
        EXPECT_EQ(x.Geometry(window).Width, 433);
        EXPECT_EQ(x.Geometry(window).Height, 167);
        EXPECT_FALSE(Shot(x, dir.Path(), "openbox-about.png", "About").isNull());
        ExpectFixedUnderTheWindowManager(x, window, "About window");

        // The screenshot without a title is the whole screen, not the top window.
        const QImage screen = Shot(x, dir.Path(), "openbox-screen.png", "");
        EXPECT_EQ(screen.size(), QSize(1024, 768));
        const QImage window2 = Shot(x, dir.Path(), "openbox-about-again.png", "About");
        EXPECT_LT(window2.width(), 1024);
    }
    {
        // The error report of a damaged settings file: the text says which file,
        // and the box is wide enough for the title "Pellory".
        std::string bytes;
        {
            std::ifstream in(dir.File("Pellory.dat"), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        ASSERT_GT(bytes.size(), 81u);
        bytes[61 + 16] = static_cast<char>(0xFF); // the length of HerSignatureFile: 255
        std::ofstream(dir.File("Pellory.dat"), std::ios::binary) << bytes;
        TProcess report({host, dir.Path(), "report"}, x.Display());
        const unsigned long box = x.WaitForWindow("Pellory", 20);
        ASSERT_NE(box, 0u);
        usleep(300000);
        EXPECT_GE(x.Geometry(box).Width, 165);
        EXPECT_FALSE(Shot(x, dir.Path(), "openbox-damaged-settings-report.png", "Pellory").isNull());
    }
}
