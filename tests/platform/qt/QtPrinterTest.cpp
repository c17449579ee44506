// The printer setup dialog over the application's printer: a setup dialog
// (OK, nothing printed), PDF output offered in the check folder, its choice
// kept for the later checks, a cancel that changes nothing.
#include "platform/qt/QtPrinter.h"
#include "support/Doubles.h"
#include "support/QtWindowChecks.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace PelloryTest;

namespace {

class PrinterSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Platform::QtPrinter().SetDefaultFileFolder(dir.File("Checks"));
        Platform::QtPrinter().Choose(QString());
    }
    // Runs the setup dialog; whileShown gets the dialog up on the screen.
    bool RunSetup(const std::function<void(QDialog&)>& whileShown)
    {
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                ADD_FAILURE() << "no setup dialog";
                return;
            }
            whileShown(*dialog);
            if (dialog->isVisible()) dialog->reject();
        });
        return Platform::PrinterSetupDialog(nullptr);
    }
    static QPushButton* OkButton(QDialog& dialog)
    {
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        return buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
    }
    TTestServices services;
    TTempDir dir;
};

TEST_F(PrinterSetupTest, ASetupDialogOffersPdfOutputInTheCheckFolderAndPrintsNothing)
{
    const bool accepted = RunSetup([&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Print Setup");
        QPushButton* ok = OkButton(dialog);
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), "OK");
        for (auto* button : dialog.findChildren<QPushButton*>()) EXPECT_NE(button->text().remove('&'), "Print");
        auto* file = dialog.findChild<QLineEdit*>("filename");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->text().toStdString(), dir.File("Checks") + "/Check.pdf");
        SaveScreenshot(&dialog, "PrintSetup.png");
        ok->click();
    });
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(Platform::QtPrinter().WritesFiles());
    EXPECT_EQ(Platform::QtPrinter().FileFolder(), dir.File("Checks"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("Checks"))) << "the setup dialog printed something";
    EXPECT_EQ(Platform::QtPrinter().LastJobFile(), "");
}

TEST_F(PrinterSetupTest, AFileChosenThereNamesTheFolderAndTheStemOfTheChecks)
{
    std::filesystem::create_directory(dir.File("mine"));
    RunSetup([&](QDialog& dialog) {
        auto* printers = dialog.findChild<QComboBox*>("printers");
        ASSERT_NE(printers, nullptr);
        printers->setCurrentIndex(printers->count() - 1); // Print to File (PDF)
        dialog.findChild<QLineEdit*>("filename")->setText(QString::fromStdString(dir.File("mine/rent.pdf")));
        OkButton(dialog)->click();
    });
    EXPECT_TRUE(Platform::QtPrinter().WritesFiles());
    EXPECT_EQ(Platform::QtPrinter().FileFolder(), dir.File("mine"));
    Platform::QtPrinter().BeginDoc("Pellory Check");
    Platform::QtPrinter().EndDoc();
    const std::string file = Platform::QtPrinter().LastJobFile();
    EXPECT_EQ(file.rfind(dir.File("mine/rent-"), 0), 0u) << file;

    // A cancelled dialog changes nothing.
    EXPECT_FALSE(RunSetup([&](QDialog& dialog) {
        dialog.findChild<QLineEdit*>("filename")->setText(QString::fromStdString(dir.File("other.pdf")));
        dialog.reject();
    }));
    EXPECT_EQ(Platform::QtPrinter().FileFolder(), dir.File("mine"));
}

// Checks show names, amounts and signatures: where the program makes the Checks
// folder and the check files, only the user may read them (once they were
// readable by every local user).
TEST_F(PrinterSetupTest, TheCheckFolderAndTheCheckFilesAreTheUsersAlone)
{
    const mode_t umaskBefore = umask(022);
    Platform::QtPrinter().BeginDoc("Pellory Check");
    Platform::QtPrinter().EndDoc();
    umask(umaskBefore);
    const std::string file = Platform::QtPrinter().LastJobFile();
    ASSERT_EQ(file.rfind(dir.File("Checks/"), 0), 0u) << file;
    struct stat st {};
    ASSERT_EQ(stat(dir.File("Checks").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A folder the user made already keeps its mode; the files in it are still the user's alone.
    Platform::QtPrinter().Choose(QString(), QString::fromStdString(dir.File("shared/rent.pdf")));
    std::filesystem::create_directory(dir.File("shared"));
    ASSERT_EQ(chmod(dir.File("shared").c_str(), 0755), 0);
    Platform::QtPrinter().BeginDoc("Pellory Check");
    Platform::QtPrinter().EndDoc();
    ASSERT_EQ(stat(dir.File("shared").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ASSERT_EQ(stat(Platform::QtPrinter().LastJobFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

} // namespace
