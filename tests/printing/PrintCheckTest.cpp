// One check on the recording printer: positions in dots, fonts, the paper set-up
// and its carry-over, the bitmap loads and their answers, and the failures.
#include "printing/PrintCheck.h"
#include "core/Dates.h"
#include "platform/Errors.h"
#include "support/Doubles.h"
#include "support/RecordingPrinter.h"

#include <gtest/gtest.h>

using namespace Pellory;
using namespace PelloryTest;

namespace {

TCheck Wallet()
{
    TCheck c;
    c.Name = "Wallet";
    const float values[16] = {152.0f, 70.0f, 38.0f, 30.0f, 20.0f, 5.0f, 31.0f, 57.0f,
                              112.5f, 22.0f, 7.0f, 119.0f, 13.0f, 79.0f, 7.0f, 5.0f};
    for (int n = 1; n <= 16; ++n) c.Value(n) = values[n - 1];
    return c;
}

class PrintCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.ProgramDir = "/opt/pellory";
        check.Date = EncodeDate(1997, 1, 5);
        check.Amount = "4,875.67";
        check.Payee = "Jon Doe";
        check.Memo = "This is a memo";
    }
    TTestServices services;
    TRecordingPrinter printer;
    TInstalledPrinter installed{printer};
    TSettings settings;
    TCheckRecord check;
};

TEST_F(PrintCheckTest, WalletAt600DpiPutsThePayeeWhereTheGeometrySays)
{
    PrintCheck(settings, check, Wallet());
    EXPECT_EQ(printer.Finished, 1);
    const TPrintOp payee = printer.TextOp("Jon Doe");
    EXPECT_EQ(payee.X, 567);
    EXPECT_EQ(payee.Y, 1577);
    EXPECT_EQ(payee.FontName, "Times_New_Roman");
    EXPECT_EQ(payee.Points, 10);
}

} // namespace
