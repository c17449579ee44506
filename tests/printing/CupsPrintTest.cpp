// A check printed through QPrinter on a real CUPS queue (cups-pdf) of a
// scheduler the test starts itself: the options of the job and the page that
// comes out; a queue that refuses the job is reported.
#include "printing/PrintCheck.h"
#include "core/Dates.h"
#include "core/Settings.h"
#include "platform/Errors.h"
#include "platform/qt/QtPrinter.h"
#include "printing/CheckTypes.h"
#include "support/Cups.h"
#include "support/Doubles.h"
#include "support/PdfText.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QPrinterInfo>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Pellory;
using namespace PelloryTest;

namespace {

class CupsPrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!cups.Running()) GTEST_SKIP() << cups.Error();
        // cups-pdf's backend runs only as root, and reads its instance's settings from /etc/cups.
        if (geteuid() != 0) GTEST_SKIP() << "needs root: the cups-pdf queue writes /etc/cups/cups-pdf-*.conf";
        ASSERT_TRUE(cups.AddPdfQueue("PelloryTest")) << cups.Error();
        cups.UseFromThisProcess();
        saved = Services().Printer;
        Services().Printer = &Platform::QtPrinter();
        settings.ProgramDir = dir.Path();
        FillBuiltInCheckTypes(settings);
        check.Date = EncodeDate(1997, 4, 13);
        check.Amount = "4,875.67";
        check.Payee = "Jon Doe";
        check.Memo = "This is a memo";
    }
    void TearDown() override
    {
        if (saved || Services().Printer == &Platform::QtPrinter()) Services().Printer = saved;
        // Later tests of this process print to files again.
        Platform::QtPrinter().Choose(QString());
    }
    TTestServices services;
    TPrivateCups cups;
    TTempDir dir;
    TSettings settings;
    TCheckRecord check;
    Platform::IPrinter* saved = nullptr;
};

constexpr double Tolerance = 0.2; // millimetres

void ExpectTextAt(const TPdfPage& page, const std::string& text, double left, double top)
{
    TPdfWord word;
    ASSERT_TRUE(FindText(page, text, word)) << "no \"" << text << "\" on the page";
    EXPECT_NEAR(word.Left, left, Tolerance) << text;
    EXPECT_NEAR(word.Top, top, Tolerance) << text;
}

std::string Attribute(const std::map<std::string, std::string>& attributes, const char* name)
{
    const auto found = attributes.find(name);
    return found == attributes.end() ? "(none)" : found->second;
}

TEST_F(CupsPrintTest, ACheckOnACupsQueueIsALandscapeDlJobFromTheEnvelopeFeeder)
{
    ASSERT_TRUE(QPrinterInfo::availablePrinterNames().contains("PelloryTest"));
    Platform::QtPrinter().Choose("PelloryTest");
    ASSERT_FALSE(Platform::QtPrinter().WritesFiles());
    EXPECT_EQ(Platform::QtPrinter().Description(), "PelloryTest");
    PrintCheck(settings, check, settings.CheckTypes[WalletType]);
    const int job = Platform::QtPrinter().LastJobId();
    ASSERT_GT(job, 0);
    EXPECT_EQ(Platform::QtPrinter().LastJobFile(), "");
    EXPECT_EQ(CheckFilesNote(), "") << "nothing to say when the checks went to a printer";

    // The options the job was sent with.
    const auto attributes = cups.JobAttributes("PelloryTest", job);
    EXPECT_EQ(Attribute(attributes, "media"), "EnvDL");
    EXPECT_EQ(Attribute(attributes, "landscape"), "true");
    EXPECT_EQ(Attribute(attributes, "InputSlot"), "Envelope");
    EXPECT_EQ(Attribute(attributes, "document-name-supplied"), "Pellory Check");

    // The document the queue received: one landscape DL page with the texts where the geometry puts them.
    const TPdfPage sent = ReadPdf(cups.DocumentFile(job));
    EXPECT_EQ(sent.Pages, 1);
    EXPECT_NEAR(sent.WidthMm, 220.0, Tolerance);
    EXPECT_NEAR(sent.HeightMm, 110.0, Tolerance);
    // cups-pdf's PPD has no unprintable margins, so the offsets are 0.
    ExpectTextAt(sent, "Jon Doe", 22 + 2, 30 + 36.75);
    ExpectTextAt(sent, "This is a memo", 13 + 2, 57 + 36.75);
    ExpectTextAt(sent, "$4,875.67", 119 + 2, 31 + 36.75);
    ExpectTextAt(sent, "Four Thousand Eight Hundred Seventy Five & 67/100", 7 + 2, 38 + 36.75);
    ExpectTextAt(sent, "97", 112.5 + 5 + 2, 20 + 36.75);

    // What came out of the queue: the DL envelope as the printer feeds it,
    // short edge first, with the landscape page turned onto it.
    const std::string output = cups.WaitForOutput(job);
    ASSERT_FALSE(output.empty()) << cups.Client("lpstat -W all -o");
    EXPECT_NE(output.find("Pellory_Check"), std::string::npos) << output;
    const TPdfPage page = ReadPdf(output);
    EXPECT_EQ(page.Pages, 1);
    EXPECT_NEAR(page.WidthMm, 110.0, Tolerance);
    EXPECT_NEAR(page.HeightMm, 220.0, Tolerance);
    // Everything inked lies where the landscape page had it, turned a quarter to the left:
    // (x, y) on the page sent is (y, 220 - x) on the envelope.
    const TInkBox a = InkBox(cups.DocumentFile(job));
    const TInkBox b = InkBox(output);
    ASSERT_TRUE(a.Found && b.Found);
    EXPECT_NEAR(b.Left, a.Top, Tolerance);
    EXPECT_NEAR(b.Right, a.Bottom, Tolerance);
    EXPECT_NEAR(b.Top, a.PageWidth - a.Right, Tolerance);
    EXPECT_NEAR(b.Bottom, a.PageWidth - a.Left, Tolerance);
    if (const char* keep = std::getenv("PELLORY_KEEP_PDF")) RunCommand("cp '" + output + "' '" + keep + "'");
}

TEST_F(CupsPrintTest, AQueueThatRefusesTheCheckOrIsGoneIsReported)
{
    Platform::QtPrinter().Choose("PelloryTest");
    cups.Client("cupsreject PelloryTest");
    try {
        PrintCheck(settings, check, settings.CheckTypes[WalletType]);
        ADD_FAILURE() << "a refused job was reported as printed";
    } catch (const Platform::EPrinter& e) {
        EXPECT_EQ(e.Message().rfind("The printer \"PelloryTest\" did not take the check: ", 0), 0u) << e.Message();
    }
    EXPECT_FALSE(Platform::QtPrinter().Printing());

    cups.Client("lpadmin -x PelloryTest");
    try {
        PrintCheck(settings, check, settings.CheckTypes[WalletType]);
        ADD_FAILURE() << "a check went to a queue that is gone";
    } catch (const Platform::EPrinter& e) {
        EXPECT_EQ(e.Message().rfind("The printer \"PelloryTest\" is not available", 0), 0u) << e.Message();
    }
    EXPECT_EQ(cups.Client("lpstat -W all -o"), "") << "no job was queued";
}

TEST_F(CupsPrintTest, TheQueueChosenInThePrinterSetupTakesTheLaterChecks)
{
    Platform::QtPrinter().Choose(QString());
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* printers = dialog->findChild<QComboBox*>("printers");
        ASSERT_NE(printers, nullptr);
        const int queue = printers->findText("PelloryTest");
        ASSERT_GE(queue, 0);
        printers->setCurrentIndex(queue);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(Platform::PrinterSetupDialog(nullptr));
    EXPECT_FALSE(Platform::QtPrinter().WritesFiles());
    EXPECT_EQ(Platform::QtPrinter().Description(), "PelloryTest");
    EXPECT_EQ(cups.Client("lpstat -W all -o"), "") << "the setup dialog printed something";
    // A printer chosen anew is read in its own orientation first.
    EXPECT_EQ(Platform::QtPrinter().DevMode()->dmOrientation, Platform::DMORIENT_PORTRAIT);
    PrintCheck(settings, check, settings.CheckTypes[WalletType]);
    EXPECT_GT(Platform::QtPrinter().LastJobId(), 0);
    EXPECT_EQ(Attribute(cups.JobAttributes("PelloryTest", Platform::QtPrinter().LastJobId()), "media"), "EnvDL");
}

} // namespace
