// Checks printed through the real print path as PDF files: the page, where the
// texts are in millimetres, the fonts and bitmaps, the files' names, and the
// failures that leave no file behind.
#include "printing/PrintCheck.h"
#include "core/Dates.h"
#include "core/Settings.h"
#include "platform/Errors.h"
#include "platform/qt/QtPrinter.h"
#include "platform/qt/QtServices.h"
#include "printing/CheckTypes.h"
#include "printing/TForm2.h"
#include "support/Doubles.h"
#include "support/PdfText.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QUrl>
#include <QPrinter>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Pellory;
using namespace PelloryTest;

namespace {

constexpr double Tolerance = 0.2; // millimetres

void CopyTestBitmaps(const std::string& dir)
{
    for (const char* name : {"testsig.bmp", "TestLogo.bmp"})
        std::filesystem::copy_file(std::string(PELLORY_SOURCE_DIR) + "/resources/" + name, dir + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
}

std::vector<std::string> FilesIn(const std::string& dir)
{
    std::vector<std::string> names;
    if (!std::filesystem::exists(dir)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The top-left corner of a text in the PDF, expected within 0.2 mm.
void ExpectTextAt(const TPdfPage& page, const std::string& text, double left, double top)
{
    TPdfWord word;
    ASSERT_TRUE(FindText(page, text, word)) << "no \"" << text << "\" on the page";
    EXPECT_NEAR(word.Left, left, Tolerance) << text;
    EXPECT_NEAR(word.Top, top, Tolerance) << text;
}

// Takes the folders the desktop is asked to open.
class TOpenedUrls : public QObject {
    Q_OBJECT
public:
    TOpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~TOpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    Q_INVOKABLE void Open(const QUrl& url) { Urls.push_back(url.toLocalFile().toStdString()); }
    std::vector<std::string> Urls;
};

// The box as the program shows it has "OK" and "Open Folder", which opens the folder.
void ExpectOpenFolderOpens(const Platform::TMessageBox& box, const std::string& folder)
{
    std::unique_ptr<QMessageBox> shown {Platform::TQtMessageBoxes::Build(box, nullptr)};
    QStringList captions;
    QAbstractButton* open = nullptr;
    for (QAbstractButton* button : shown->buttons()) {
        captions << button->text();
        if (button->text() == "Open Folder") open = button;
    }
    EXPECT_EQ(captions, (QStringList {"OK", "Open Folder"}));
    ASSERT_NE(open, nullptr);
    TOpenedUrls opened;
    open->click();
    EXPECT_EQ(opened.Urls, std::vector<std::string> {folder});
}

class CheckPdfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings = TSettings{};
        Settings.ProgramDir = dir.Path();
        FillBuiltInCheckTypes(Settings);
        CopyTestBitmaps(dir.Path());
        saved = Services().Printer;
        Services().Printer = &Platform::QtPrinter();
        Platform::QtPrinter().Choose(QString()); // PDF files, whatever printers this machine has
        check.Date = EncodeDate(1997, 4, 13);
        check.Amount = "4,875.67";
        check.Payee = "Jon Doe";
        check.Memo = "This is a memo";
    }
    void TearDown() override
    {
        Services().Printer = saved;
        Settings = TSettings{};
    }
    std::string Checks() const { return dir.File("Checks"); }

    TTestServices services;
    TTempDir dir;
    TCheckRecord check;
    Platform::IPrinter* saved = nullptr;
};

TEST_F(CheckPdfTest, TheTestCheckOfTheSetupDialogIsOneLandscapeDlPageWithItsTextsWhereTheGeometryPutsThem)
{
    std::unique_ptr<TForm2> form{Platform::CreateForm<TForm2>()};
    Settings.CheckTypeIndex = WalletType;
    form->ui.ComboBox1->setCurrentIndex(WalletType);
    services.Boxes.Answer(Platform::mrOk);
    form->ui.Button1->click(); // Print Test: today's date is the fake clock's 13 April 1997
    const std::string file = Platform::QtPrinter().LastJobFile();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.rfind(Checks() + "/Check-", 0), 0u) << file;
    EXPECT_FALSE(Settings.TestPrintMode);
    // It says once where the check went, and offers to open the folder.
    ASSERT_EQ(services.Boxes.Shown.size(), 1u);
    EXPECT_EQ(services.Boxes.Shown[0].Text, "The checks were written as PDF files to the folder " + Checks() + ".");
    EXPECT_EQ(services.Boxes.Shown[0].Kind, Platform::TMsgDlgType::Information);
    EXPECT_EQ(services.Boxes.Shown[0].Folder, Checks());
    ExpectOpenFolderOpens(services.Boxes.Shown[0], Checks());

    const TPdfPage page = ReadPdf(file);
    EXPECT_EQ(page.Pages, 1);
    EXPECT_EQ(page.Rotation, 0);
    EXPECT_NEAR(page.WidthMm, 220.0, Tolerance);
    EXPECT_NEAR(page.HeightMm, 110.0, Tolerance);
    // Bottom slide, no offsets: HorzOrigin 2 mm, VertOrigin 110 - 70 - 3.25 = 36.75 mm.
    ExpectTextAt(page, "Jon Doe", 22 + 2, 30 + 36.75);
    ExpectTextAt(page, "This is a memo", 13 + 2, 57 + 36.75);
    ExpectTextAt(page, "$4,875.67", 119 + 2, 31 + 36.75);
    ExpectTextAt(page, "Four Thousand Eight Hundred Seventy Five & 67/100", 7 + 2, 38 + 36.75);
    ExpectTextAt(page, "97", 112.5 + 5 + 2, 20 + 36.75);
    // The date ends at MonthHorz; its start is placed by its width in whole millimetres.
    TPdfWord date;
    ASSERT_TRUE(FindText(page, "April 13", date));
    EXPECT_NEAR(date.Left, 112.5 + 2 - std::nearbyint(date.Right - date.Left), Tolerance);
    EXPECT_NEAR(date.Top, 20 + 36.75, Tolerance);
    EXPECT_NEAR(date.Right, 112.5 + 2, 0.5);

    // The widths are the font's: "Jon Doe" is 3305/1000 em of Times New Roman (Liberation Serif) at 10 points.
    TPdfWord payee;
    ASSERT_TRUE(FindText(page, "Jon Doe", payee));
    EXPECT_NEAR(payee.Right - payee.Left, 33.05 * 25.4 / 72, 0.05);
    EXPECT_EQ(PdfFonts(file), std::vector<std::string>{"LiberationSerif"});

    // The two test bitmaps, lossless, one pixel per dot at 600 dots per inch.
    const std::string images = RunCommand("pdfimages -list '" + file + "'");
    EXPECT_NE(images.find("  300    80"), std::string::npos) << images;
    EXPECT_NE(images.find("  120   120"), std::string::npos) << images;
    EXPECT_EQ(images.find("jpeg"), std::string::npos) << images;
    EXPECT_NE(images.find(" 600   600"), std::string::npos) << images;
    if (const char* keep = std::getenv("PELLORY_KEEP_PDF")) RunCommand("cp '" + file + "' '" + keep + "'");
}

TEST_F(CheckPdfTest, ACustomCheckWiderThan220MillimetresIsPrintedOnTheNumber10Envelope)
{
    TCheck wide;
    const float values[16] = {230, 95, 40, 30, 20, 5, 31, 70, 200, 25, 10, 205, 15, 140, 6, 8};
    for (int n = 1; n <= 16; ++n) wide.Value(n) = values[n - 1];
    struct TCase {
        int Guide;
        double Horz, Vert;
    };
    // Bottom slide: VertOrigin = 104.8 - 95 - 3.25, HorzOrigin = 2; top slide: -2.5 and 241.3 - 230 - 1.
    const TCase cases[] = {{0, 2.0, 104.8 - 95 - 3.25}, {1, 241.3 - 230 - 1, -2.5}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Guide);
        Settings.PaperGuide = c.Guide;
        PrintCheck(Settings, check, wide);
        const TPdfPage page = ReadPdf(Platform::QtPrinter().LastJobFile());
        EXPECT_EQ(page.Pages, 1);
        EXPECT_NEAR(page.WidthMm, 241.3, Tolerance);
        EXPECT_NEAR(page.HeightMm, 104.775, Tolerance);
        ExpectTextAt(page, "Jon Doe", 25 + c.Horz, 30 + c.Vert);
        ExpectTextAt(page, "This is a memo", 15 + c.Horz, 70 + c.Vert);
        ExpectTextAt(page, "$4,875.67", 205 + c.Horz, 31 + c.Vert);
        ExpectTextAt(page, "Four Thousand Eight Hundred Seventy Five & 67/100", 10 + c.Horz, 40 + c.Vert);
        ExpectTextAt(page, "97", 200 + 5 + c.Horz, 20 + c.Vert);
    }
}

TEST_F(CheckPdfTest, EveryJobIsItsOwnFileNamedInPrintingOrderAndThePrinterKeepsTheEnvelope)
{
    Platform::QtPrinter().SetDefaultFileFolder(Checks());
    Platform::QtPrinter().Choose(QString());
    QPrinter& printer = Platform::ApplicationPrinter();
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait) << "a printer chosen anew has its own set-up";
    std::vector<std::string> printed;
    for (int i = 0; i < 3; ++i) {
        check.Payee = "Payee " + std::to_string(i);
        PrintCheck(Settings, check, Settings.CheckTypes[WalletType]);
        printed.push_back(std::filesystem::path(Platform::QtPrinter().LastJobFile()).filename().string());
    }
    EXPECT_EQ(FilesIn(Checks()), printed) << "one file per job, sorted as printed, nothing else left";
    EXPECT_EQ(CheckFilesNote(), "The checks were written as PDF files to the folder " + Checks() + ".");
    for (std::size_t i = 0; i < printed.size(); ++i) {
        TPdfWord word;
        EXPECT_TRUE(FindText(ReadPdf(Checks() + "/" + printed[i]), "Payee " + std::to_string(i), word));
    }
    // The device record's envelope stays with the printer after the job.
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_TRUE(printer.pageLayout().pageSize().isEquivalentTo(QPageSize(QPageSize::EnvelopeDL)));
    EXPECT_EQ(Platform::QtPrinter().DevMode()->dmOrientation, Platform::DMORIENT_LANDSCAPE);
    EXPECT_EQ(printer.resolution(), 600);
}

// Checks show names, amounts and signatures: a check file is readable by the
// user alone whatever the umask lets a new file have.
TEST_F(CheckPdfTest, ACheckFileIsTheUsersAloneUnderAnOpenUmask)
{
    const mode_t before = ::umask(0);
    PrintCheck(Settings, check, Settings.CheckTypes[WalletType]);
    ::umask(before);
    const auto rights = std::filesystem::status(Platform::QtPrinter().LastJobFile()).permissions();
    EXPECT_EQ(rights & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(CheckPdfTest, AFolderThatCannotBeMadeIsReportedAndNothingIsPrinted)
{
    WriteAll(Checks(), "not a folder");
    try {
        PrintCheck(Settings, check, Settings.CheckTypes[WalletType]);
        ADD_FAILURE() << "no error";
    } catch (const Platform::EPrinter& e) {
        EXPECT_EQ(e.Message(), "The folder " + Checks() + " for the check files cannot be created");
    }
    EXPECT_FALSE(Platform::QtPrinter().Printing());
}

// The logo is decoded once and kept, but a file changed or removed at the same
// path between two checks is what the next check gets.
TEST_F(CheckPdfTest, ALogoFileChangedOrRemovedBetweenChecksIsReadAgain)
{
    Settings.PrintLogo = true;
    Settings.LogoFile = dir.File("logo.bmp");
    const std::string source = std::string(PELLORY_SOURCE_DIR) + "/resources/";
    const auto printedImageWidths = [&] {
        PrintCheck(Settings, check, Settings.CheckTypes[WalletType]);
        const std::string pdf = ReadAll(Platform::QtPrinter().LastJobFile());
        return std::make_pair(pdf.find("/Width 120") != std::string::npos, pdf.find("/Width 300") != std::string::npos);
    };
    WriteAll(Settings.LogoFile, ReadAll(source + "TestLogo.bmp"));
    EXPECT_EQ(printedImageWidths(), std::make_pair(true, false));
    EXPECT_EQ(printedImageWidths(), std::make_pair(true, false));
    // Another picture of another size under the same name.
    WriteAll(Settings.LogoFile, ReadAll(source + "testsig.bmp"));
    EXPECT_EQ(printedImageWidths(), std::make_pair(false, true));

    std::filesystem::remove(Settings.LogoFile);
    services.Boxes.Answer(Platform::mrIgnore);
    EXPECT_EQ(printedImageWidths(), std::make_pair(false, false));
    ASSERT_EQ(services.Boxes.Shown.size(), 1u);
    EXPECT_EQ(services.Boxes.Shown[0].Text, "The Logo BitMap \"" + Settings.LogoFile + "\" cannot be opened!");
}

TEST_F(CheckPdfTest, AFullDiskLeavesNoCheckFileAndNamesTheFile)
{
    TSmallDisk disk(Checks()); // too small for one check
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    Settings.TestPrintMode = true;
    try {
        PrintCheck(Settings, check, Settings.CheckTypes[WalletType]);
        ADD_FAILURE() << "a check that could not be written was reported as printed";
    } catch (const Platform::EPrinter& e) {
        EXPECT_EQ(e.Message().rfind("The check could not be written to the file " + Checks() + "/Check-", 0), 0u) << e.Message();
        EXPECT_NE(e.Message().find(": the disk is full"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(FilesIn(Checks()), std::vector<std::string>{}) << "no part of the check is left";
    EXPECT_FALSE(Settings.TestPrintMode);
    EXPECT_FALSE(Platform::QtPrinter().Printing());
}

TEST_F(CheckPdfTest, TheCheckAfterAFullDiskIsWrittenWholeOnTheSameEnvelope)
{
    TSmallDisk disk(Checks()); // too small for one check
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    // The test check: its bitmaps go past the file's buffer, so the engine itself sees the write fail.
    Settings.TestPrintMode = true;
    EXPECT_THROW(PrintCheck(Settings, check, Settings.CheckTypes[WalletType]), Platform::EPrinter);
    disk.Unmount();

    // The next job, in the same process, to the same folder now with room.
    check.Payee = "Second Payee";
    Settings.TestPrintMode = true;
    PrintCheck(Settings, check, Settings.CheckTypes[WalletType]);
    const std::string file = Platform::QtPrinter().LastJobFile();
    EXPECT_EQ(FilesIn(Checks()), std::vector<std::string>{std::filesystem::path(file).filename().string()});
    const TPdfPage page = ReadPdf(file);
    EXPECT_EQ(page.Pages, 1);
    EXPECT_NEAR(page.WidthMm, 220.0, Tolerance);
    EXPECT_NEAR(page.HeightMm, 110.0, Tolerance);
    // Full page at 600 dots per inch: the texts are where the geometry puts them.
    ExpectTextAt(page, "Second Payee", 22 + 2, 30 + 36.75);
    ExpectTextAt(page, "$4,875.67", 119 + 2, 31 + 36.75);
    EXPECT_NE(RunCommand("pdfimages -list '" + file + "'").find(" 600   600"), std::string::npos);
    QPrinter& printer = Platform::ApplicationPrinter();
    EXPECT_EQ(printer.resolution(), 600);
    EXPECT_TRUE(printer.fullPage());
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(printer.outputFileName(), QString::fromStdString(Checks() + "/Check.pdf"));
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_TRUE(printer.pageLayout().pageSize().isEquivalentTo(QPageSize(QPageSize::EnvelopeDL)));
    if (const char* keep = std::getenv("PELLORY_KEEP_PDF")) RunCommand("cp '" + file + "' '" + keep + "'");
}

TEST_F(CheckPdfTest, AnInvalidBitmapStartsNoJob)
{
    Settings.PrintLogo = true;
    Settings.LogoFile = dir.File("logo.bmp");
    WriteAll(Settings.LogoFile, "BM not really a bitmap");
    EXPECT_THROW(PrintCheck(Settings, check, Settings.CheckTypes[WalletType]), Platform::EInvalidGraphic);
    EXPECT_EQ(FilesIn(Checks()), std::vector<std::string>{});
}

} // namespace

TEST_F(CheckPdfTest, TheUnfinishedFileOfAKilledJobIsRemovedByTheNextJobAndNothingElse)
{
    Platform::QtPrinter().SetDefaultFileFolder(Checks());
    std::filesystem::create_directories(Checks());
    WriteAll(Checks() + "/.Check-1997-04-13-120000-0001.pdf.part", "%PDF-1.4 cut short");
    WriteAll(Checks() + "/notes.txt", "the user's own");
    PrintCheck(Settings, check, Settings.CheckTypes[WalletType]);
    const std::string printed = std::filesystem::path(Platform::QtPrinter().LastJobFile()).filename().string();
    EXPECT_EQ(FilesIn(Checks()), (std::vector<std::string> {printed, "notes.txt"}));
}

#include "CheckPdfTest.moc"
