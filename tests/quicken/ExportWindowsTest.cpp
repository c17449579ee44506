// The export with the program's own windows: the main window's sender and its
// "Print Checks" command, and the progress window during the export wait.
#include "core/Forms.h"
#include "core/Settings.h"
#include "core/TForm1.h"
#include "core/TForm10.h"
#include "quicken/PrintChecks.h"
#include "support/Doubles.h"
#include "support/Globals.h"
#include "support/KeyboardDoubles.h"
#include "support/QtWindowChecks.h"
#include "support/TempDir.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace Pellory;
using namespace PelloryTest;

namespace {

// The doubles are members and the form is deleted in TearDown, so the form goes while the services
// it may still call exist. Each test starts with no window handles and no library entry.
class ExportWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        services.Location.Directory = dir.Path();
        // These are globals of the program, not members of the fixture, so a value set by one test
        // would otherwise be seen by the next.
        QuickenWindow = ExportDialogWindow = 0;
        DllEntry = nullptr;
    }
    void TearDown() override
    {
        // A test that creates no main window leaves this null, and deleting null does nothing.
        delete form;
        Form1 = nullptr;
        DllEntry = nullptr;
    }
    TCleanGlobals globals;
    TTestServices services;
    TKeyboardServices keys{false};
    TTempDir dir{"CHECKS"};
    TForm1* form = nullptr;
};

} // namespace

TEST_F(ExportWindows, PrintChecksFromTheMainWindowNeedsQuicken)
{
    form = Platform::CreateForm<TForm1>();
    Form1 = form;
    EXPECT_TRUE(form->SendKey1.UseDll);
    EXPECT_EQ(form->SendKey1.DllHandle, nullptr);

    // The button and the menu entry must lead to the same command. The list of boxes is cleared in
    // each round, so a size of 1 means one warning per trigger.
    for (auto trigger : {std::function<void()>([&] { form->ui.Button1->click(); }),
                         std::function<void()>([&] { form->ui.Print1->trigger(); })}) {
        services.Boxes.Shown.clear();
        services.Boxes.Answer(Platform::mrOk);
        trigger();
        ASSERT_EQ(services.Boxes.Shown.size(), 1u);
        EXPECT_EQ(services.Boxes.Shown[0].Title, "Warning");
        EXPECT_EQ(services.Boxes.Shown[0].Text, "Quicken must be running for this application to work!");
    }
    EXPECT_TRUE(keys.Libraries.Loads.empty()) << "no keys without Quicken";
}

TEST_F(ExportWindows, StartUpPrintRunsTheCommandOnce)
{
    Settings.ProgramDir = dir.Path();
    SetDefaultSettings(Settings);
    // Set again after the defaults, so that the save goes to the test's folder whatever the
    // defaults put there.
    Settings.ProgramDir = dir.Path();
    Settings.BypassMainMenu = true;
    SaveSettings();
    // With the record in memory wiped, the saved file is the one place left that holds
    // BypassMainMenu.
    Settings = TSettings();
    form = Platform::CreateForm<TForm1>();
    Form1 = form;
    services.Boxes.Answer(Platform::mrOk);
    form->StartupPrint();
    // The second call must show nothing: the single box counted below stands for both calls.
    form->StartupPrint();
    ASSERT_EQ(services.Boxes.Shown.size(), 1u);
    EXPECT_EQ(services.Boxes.Shown[0].Text, "Quicken must be running for this application to work!");
}

TEST_F(ExportWindows, TheProgressWindowShowsTheExportWait)
{
    TForm10* progress = Platform::CreateForm<TForm10>();
    WindowPorts().Progress = progress;
    keys.Windows.Add(100, "Quicken Test", "quicken.exe");
    keys.Windows.Add(200, "QIF Export", "quicken.exe");
    TSettings settings;
    settings.ProgramDir = dir.Path();
    settings.AccountName = "Checking";
    settings.AccountIndex = 1;

    std::vector<int> shown;
    bool savedHalfway = false;
    // The export wait pumps messages, and each pump samples the gauge here. Pumps outside the time
    // the window is visible are left out, so the first sample is the one at opening.
    keys.App.OnPump = [&] {
        if (!progress->isVisible()) return;
        QApplication::processEvents();
        shown.push_back(progress->ui.Gauge1->PercentDone());
        // Takes one picture, at the first sample of 50 or more: samples of 0, 40, 60 and 80 would
        // save it at 60.
        if (!savedHalfway && shown.back() >= 50) {
            savedHalfway = true;
            SaveScreenshot(progress, "export-progress.png");
        }
    };
    Services().App = &keys.App;
    TSendKey sender;
    ASSERT_TRUE(FindQuickenWindow());
    EXPECT_TRUE(ExportFromQuicken(settings, sender));

    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), 0);
    EXPECT_EQ(shown.back(), 100);
    // Equal neighbours pass, so the gauge may stand still between pumps but may not go back.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(progress->ui.Gauge1->Text(), "100%");
    EXPECT_FALSE(progress->isVisible()) << "closed after the wait";
    // Cleared before the delete, or the global port would point to a destroyed window.
    WindowPorts().Progress = nullptr;
    delete progress;
}
