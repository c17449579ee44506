// Checks printed through the real print path to PDF files: the page, the
// positions of the texts in millimetres, the fonts, the files' names and the
// failures that leave no file behind.
#include "printing/PrintCheck.h"
#include "core/Dates.h"
#include "platform/Errors.h"
#include "platform/qt/QtPrinter.h"
#include "support/Doubles.h"
#include "support/PdfText.h"
#include "support/TempDir.h"

#include <QDir>
#include <QPrinter>
#include <filesystem>
#include <gtest/gtest.h>

using namespace Pellory;
using namespace PelloryTest;

namespace {

TCheck Wallet()
{
    TCheck c;
    const float values[16] = {152.0f, 70.0f, 38.0f, 30.0f, 20.0f, 5.0f, 31.0f, 57.0f,
                              112.5f, 22.0f, 7.0f, 119.0f, 13.0f, 79.0f, 7.0f, 5.0f};
    for (int n = 1; n <= 16; ++n) c.Value(n) = values[n - 1];
    return c;
}

class CheckPdfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Services().Printer = &Platform::QtPrinter();
        Platform::QtPrinter().Choose(QString());
        settings.ProgramDir = dir.Path();
        std::filesystem::copy_file(std::string(PELLORY_SOURCE_DIR) + "/resources/testsig.bmp", dir.File("testsig.bmp"));
        std::filesystem::copy_file(std::string(PELLORY_SOURCE_DIR) + "/resources/TestLogo.bmp", dir.File("TestLogo.bmp"));
        check.Date = EncodeDate(1997, 4, 13);
        check.Amount = "4,875.67";
        check.Payee = "Jon Doe";
        check.Memo = "This is a memo";
    }
    std::string PrintOne(const TCheck& geometry)
    {
        PrintCheck(settings, check, geometry);
        return Platform::QtPrinter().LastJobFile();
    }
    TTestServices services;
    TTempDir dir;
    TSettings settings;
    TCheckRecord check;
};

TEST_F(CheckPdfTest, Explore)
{
    settings.TestPrintMode = true;
    const std::string file = PrintOne(Wallet());
    std::cout << file << "\n" << RunCommand("pdfinfo '" + file + "'") << RunCommand("pdftotext -bbox '" + file + "' -") << RunCommand("pdffonts '" + file + "'");
    RunCommand("cp '" + file + "' /tmp/pp/explore.pdf");
}

} // namespace
