// One check on the recording printer: positions in dots, fonts, the paper set-up
// and its carry-over, the bitmap loads and their answers, and the failures.
#include "printing/PrintCheck.h"
#include "core/Dates.h"
#include "platform/Errors.h"
#include "platform/Printer.h"
#include "printing/AmountToWords.h"
#include "printing/CheckTypes.h"
#include "support/Doubles.h"
#include "support/RecordingPrinter.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace Pellory;
using namespace PelloryTest;

namespace {

// Used to initialise the constants below, so it runs before main and before a fixture has set up
// its services.
TSettings BuiltIn()
{
    TSettings s;
    FillBuiltInCheckTypes(s);
    return s;
}

// Copied out of the temporary settings, so it outlives them. Tests that vary the geometry change a
// further copy.
const TCheck Wallet = BuiltIn().CheckTypes[WalletType];
const TCheck BusinessVoucher = BuiltIn().CheckTypes[BusinessVoucherType];

// 600 dots per inch in dots per millimetre, as a single.
const long double Dpmm600 = static_cast<float>(600 * (1.0L / 25.4L));

// Expected position in dots. nearbyintl follows the current rounding mode, by default halves to
// even. For example, 24 mm at 600 dpi are 24 × 23.622 = 566.93, thus 567.
int Dots(long double mm, long double dpmm = Dpmm600) { return static_cast<int>(std::nearbyintl(mm * dpmm)); }

class PrintCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // None of these files has to exist, because printer.BitmapFiles settles what can be
        // loaded. The check's values are shared by the tests, which change single fields where
        // they need to.
        settings.ProgramDir = "/opt/pellory";
        settings.HisSignatureFile = "/home/jon/his.bmp";
        settings.HerSignatureFile = "/home/jon/her.bmp";
        settings.LogoFile = "/home/jon/logo.bmp";
        check.Date = EncodeDate(1997, 1, 5);
        check.Amount = "4,875.67";
        check.Payee = "Jon Doe";
        check.Memo = "This is a memo";
    }
    void Print(const TCheck& geometry) { PrintCheck(settings, check, geometry); }
    // The box asking about a bitmap file.
    static std::string CannotOpen(const char* what, const std::string& file)
    {
        return std::string("The ") + what + " BitMap \"" + file + "\" cannot be opened!";
    }

    TTestServices services;
    TRecordingPrinter printer;
    TInstalledPrinter installed{printer};
    TSettings settings;
    TCheckRecord check;
};

TEST_F(PrintCheckTest, WalletOnTheBottomSlideAt600DpiPlacesEveryItemByTheGeometry)
{
    Print(Wallet);
    ASSERT_EQ(printer.Finished, 1);
    // VertOrigin = 110 - 70 - 3.25 = 36.75 mm, HorzOrigin = 2 mm.
    const TPrintOp payee = printer.TextOp("Jon Doe");
    // Written out as numbers, so that this test does not rest on Dots alone: 22 + 2 = 24 mm are
    // 567 dots, and 30 + 36.75 = 66.75 mm are 1576.77, thus 1577.
    EXPECT_EQ(payee.X, 567);
    EXPECT_EQ(payee.Y, 1577);
    EXPECT_EQ(payee.FontName, "Times_New_Roman");
    EXPECT_EQ(payee.Points, 10);

    const TPrintOp memo = printer.TextOp("This is a memo");
    EXPECT_EQ(memo.X, Dots(13 + 2.0L));
    EXPECT_EQ(memo.Y, Dots(57 + 36.75L)) << "the memo's top is on the signature line";

    const TPrintOp figures = printer.TextOp("$4,875.67");
    EXPECT_EQ(figures.X, Dots(119 + 2.0L));
    EXPECT_EQ(figures.Y, Dots(31 + 36.75L));

    const TPrintOp words = printer.TextOp("Four Thousand Eight Hundred Seventy Five & 67/100");
    EXPECT_EQ(words.X, Dots(7 + 2.0L));
    EXPECT_EQ(words.Y, Dots(38 + 36.75L));
    EXPECT_EQ(words.Points, 10);

    // The date ends at MonthHorz: its width is counted in whole millimetres.
    const TPrintOp date = printer.TextOp("January 5");
    // The measured width is rounded to whole millimetres before it is subtracted, so the expected
    // value has to do the same and not use the exact width.
    const long double widthMm = std::nearbyintl(date.Width / Dpmm600);
    EXPECT_EQ(date.X, Dots(112.5L - widthMm + 2.0L));
    EXPECT_EQ(date.Y, Dots(20 + 36.75L));
    // Rounding the width shifts the right end by up to half a millimetre, hence the tolerance.
    EXPECT_NEAR((date.X + date.Width) / Dpmm600 - 2.0L, 112.5, 0.5);
    const TPrintOp year = printer.TextOp("97");
    // The short year starts 5 mm to the right of where the date ends: 112.5 + 5 + 2 = 119.5 mm,
    // which are 2823 dots.
    EXPECT_EQ(year.X, Dots(112.5L + 5 + 2.0L));
    EXPECT_EQ(year.Y, date.Y);

    // Nothing else is drawn without bitmaps chosen, and the page is one job.
    EXPECT_EQ(printer.Count(TPrintOp::TextDrawn), 6);
    // SetUp names three bitmap files, but a name without its print flag draws nothing.
    EXPECT_EQ(printer.Count(TPrintOp::BitmapDrawn), 0);
    EXPECT_EQ(printer.Count(TPrintOp::DocBegun), 1);
    EXPECT_EQ(printer.OfKind(TPrintOp::DocBegun)[0].Text, "Pellory Check");
}

TEST_F(PrintCheckTest, TheTopSlidePutsTheCheckAtTheUpperRightOfTheEnvelope)
{
    settings.PaperGuide = 1;
    Print(Wallet);
    // VertOrigin = -2.5 mm, HorzOrigin = 220 - 152 - 1 = 67 mm.
    const TPrintOp payee = printer.TextOp("Jon Doe");
    // 22 + 67 = 89 mm are 2102 dots; below, 30 − 2.5 = 27.5 mm are 650.
    EXPECT_EQ(payee.X, Dots(22 + 67.0L));
    EXPECT_EQ(payee.Y, Dots(30 - 2.5L));
    // Above 220 mm of width the #10 envelope's 241.3 mm are the long side.
    TCheck wide = Wallet;
    // The check's width chooses the envelope. The origin is now 241.3 − 230 − 1 = 10.3 mm; with
    // the DL length it would be −11 mm.
    wide.CheckWidth = 230;
    Print(wide);
    EXPECT_EQ(printer.TextOp("Jon Doe").X, Dots(22 + (241.3L - 230 - 1)));
    EXPECT_EQ(printer.TextOp("Jon Doe").Y, Dots(30 - 2.5L));
    // Exactly 220 mm is still the DL envelope, on either slide.
    TCheck dl = Wallet;
    // At the limit the origin is 220 − 220 − 1 = −1 mm, so the payee stands at 21 mm. If 220
    // already chose the larger envelope, it would stand at 42.3 mm.
    dl.CheckWidth = 220;
    Print(dl);
    EXPECT_EQ(printer.TextOp("Jon Doe").X, Dots(22 + (220.0L - 220 - 1)));
    settings.PaperGuide = 0;
    Print(dl);
    // On the bottom slide the envelope's short side enters the vertical origin, and the 110 mm
    // again show the DL envelope.
    EXPECT_EQ(printer.TextOp("Jon Doe").Y, Dots(30 + (110.0L - 70 - 3.25L)));
}

TEST_F(PrintCheckTest, AdjustmentsMoveEveryItemAndPositionsRoundHalvesToEven)
{
    // At 254 dots per inch a millimetre is exactly 10 dots.
    printer.DpiX = printer.DpiY = 254;
    // The geometry's lengths are 0, so the origin shows undisturbed. The values set below are
    // exact in binary, which makes the halves true ties and not near misses.
    TCheck zero;
    zero.HorzAdjust = -1.75f; // HorzOrigin 0.25 mm: 2.5 dots
    zero.VertAdjust = -106.5f; // VertOrigin 110 - 3.25 - 106.5 = 0.25 mm
    zero.MemoHorz = 0.5f;      // 7.5 dots
    Print(zero);
    // 2.5 dots go to 2, the even neighbour; rounding halves up would give 3.
    EXPECT_EQ(printer.TextOp("Jon Doe").X, 2);
    EXPECT_EQ(printer.TextOp("Jon Doe").Y, 2);
    // 0.5 + 0.25 = 0.75 mm are 7.5 dots and go to 8, which is the even neighbour this time.
    EXPECT_EQ(printer.TextOp("This is a memo").X, 8);
    // The date of a check with all values 0 ends at the origin.
    const TPrintOp date = printer.TextOp("January 5");
    // Whole millimetres are multiples of 10 dots, so this position is a tie as well. A width of
    // 300 dots, 30 mm, would give −297.5 and thus −298.
    EXPECT_EQ(date.X, static_cast<int>(std::nearbyintl((0.25L - std::nearbyintl(date.Width / 10.0L)) * 10)));
}

TEST_F(PrintCheckTest, YearsWithTwoAndFourDigits)
{
    check.Date = EncodeDate(2005, 11, 30);
    Print(Wallet);
    // The short year drops the century and has no leading zero, so 2005 is drawn as "5" and not as
    // "05".
    const TPrintOp year = printer.TextOp("5");
    EXPECT_EQ(year.X, Dots(112.5L + 5 + 2.0L)) << "the lone 5 comes after the gap";
    printer.TextOp("November 30");

    settings.FourDigitYear = true;
    Print(Wallet);
    const TPrintOp date = printer.TextOp("November 30, 2005");
    EXPECT_NEAR((date.X + date.Width) / Dpmm600 - 2.0L, 112.5, 0.5);
    int texts = 0;
    for (const TPrintOp& op : printer.LastDocument()) texts += op.Kind == TPrintOp::TextDrawn;
    // The year is now part of the date text, so the six texts become five. The count is taken over
    // the last document because the first print is still in the record.
    EXPECT_EQ(texts, 5) << "no separate year with four digits";
}

TEST_F(PrintCheckTest, LongAmountsInWordsAreSetInEightPointsOnNarrowChecksOnly)
{
    // At 10 points the words of one amount measure 2504 dots, just over 106 mm
    // (106 mm are 2503.9 dots), those of the other 2503 dots, just under.
    const std::string longWords = AmountToWords("999,999.99");
    const std::string shortWords = AmountToWords("4,875.67");
    // The scripted width follows the point size, so 2504 dots at 10 points become 2003 at 8. Texts
    // other than the two amounts measure 500 dots, far below the limit.
    printer.Measure = [&](const std::string& text, int points) {
        const int dots = text == longWords ? 2504 : text == shortWords ? 2503 : 500;
        return dots * points / 10;
    };
    struct TCase {
        const char* Name;
        TCheck Geometry;
        std::string Amount;
        int Points;
    };
    // At exactly 200 mm the words still change to 8 points, whereas the Business Voucher at its
    // own width keeps 10.
    TCheck at200 = BusinessVoucher;
    at200.CheckWidth = 200;
    // Eight points need both conditions: words wider than 106 mm and a check that is narrow
    // enough. The second case fails the first condition, and the third case fails the other.
    const TCase cases[] = {
        {"Wallet, long", Wallet, "999,999.99", 8},
        {"Wallet, just under 106 mm", Wallet, "4,875.67", 10},
        {"Business Voucher, long", BusinessVoucher, "999,999.99", 10},
        {"200 mm wide, long", at200, "999,999.99", 8},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        check.Amount = c.Amount;
        Print(c.Geometry);
        EXPECT_EQ(printer.TextOp(AmountToWords(c.Amount)).Points, c.Points);
        // The other texts are in 10 points; the words come after them.
        EXPECT_EQ(printer.TextOp("Jon Doe").Points, 10);
    }
}

TEST_F(PrintCheckTest, TheSignatureIsCentredOnItsLineAndTheLogoAtItsCorner)
{
    settings.PrintHisSignature = true;
    settings.PrintLogo = true;
    // The size is in dots. The odd height makes half of it, 40.5, a tie.
    printer.BitmapFiles[settings.HisSignatureFile] = {300, 81};
    printer.BitmapFiles[settings.LogoFile] = {120, 120};
    Print(Wallet);
    const auto bitmaps = printer.OfKind(TPrintOp::BitmapDrawn);
    ASSERT_EQ(bitmaps.size(), 2u);
    EXPECT_EQ(bitmaps[0].Text, settings.HisSignatureFile);
    // The left edge is placed as given; centring concerns the height alone. There the line and the
    // half height are rounded apart: 93.75 mm are 2215 dots, less 40 gives 2175, while rounding
    // 2214.57 − 40.5 once would give 2174.
    EXPECT_EQ(bitmaps[0].X, Dots(79 + 2.0L));
    // round(0.5 × 81) = 40, halves to even.
    EXPECT_EQ(bitmaps[0].Y, Dots(57 + 36.75L) - 40);
    EXPECT_EQ(bitmaps[1].Text, settings.LogoFile);
    EXPECT_EQ(bitmaps[1].X, Dots(5 + 2.0L));
    // The logo's top is placed as given, without centring: 7 + 36.75 = 43.75 mm are 1033 dots.
    EXPECT_EQ(bitmaps[1].Y, Dots(7 + 36.75L));
}

TEST_F(PrintCheckTest, WhichBitmapFilesAreLoadedAndDrawn)
{
    struct TCase {
        const char* Name;
        bool Test, His, Her, Logo;
        // Files in the order in which they are tried. Drawn can be shorter, because a second
        // signature takes the place of the one loaded before it.
        std::vector<std::string> Loaded;
        std::vector<std::string> Drawn;
    };
    // The test files are looked for in ProgramDir, the user's files at the paths from the
    // settings.
    const std::string testSig = "/opt/pellory/testsig.bmp", testLogo = "/opt/pellory/TestLogo.bmp";
    const std::string his = "/home/jon/his.bmp", her = "/home/jon/her.bmp", logo = "/home/jon/logo.bmp";
    // Test mode uses its own files for the first signature and the logo, even with their flags
    // off. The second signature still follows its flag and then displaces the test signature.
    const TCase cases[] = {
        {"none", false, false, false, false, {}, {}},
        {"both signatures: the second is drawn", false, true, true, false, {his, her}, {her}},
        {"logo only", false, false, false, true, {logo}, {logo}},
        {"test mode: the test files", true, false, false, false, {testSig, testLogo}, {testSig, testLogo}},
        {"test mode with the second signature", true, true, true, true, {testSig, her, testLogo}, {her, testLogo}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Ops keeps growing from print to print, so each case starts with an empty record.
        printer.Ops.clear();
        for (const std::string& f : {testSig, testLogo, his, her, logo}) printer.BitmapFiles[f] = {10, 10};
        settings.TestPrintMode = c.Test;
        settings.PrintHisSignature = c.His;
        settings.PrintHerSignature = c.Her;
        settings.PrintLogo = c.Logo;
        Print(Wallet);
        std::vector<std::string> loaded, drawn;
        for (const TPrintOp& op : printer.OfKind(TPrintOp::BitmapLoaded)) loaded.push_back(op.Text);
        for (const TPrintOp& op : printer.OfKind(TPrintOp::BitmapDrawn)) drawn.push_back(op.Text);
        EXPECT_EQ(loaded, c.Loaded);
        EXPECT_EQ(drawn, c.Drawn);
        // PrintCheck leaves test mode off, so the check after a test print is a real one unless
        // the mode is set again.
        EXPECT_FALSE(settings.TestPrintMode);
    }
}

TEST_F(PrintCheckTest, ASecondSignatureThatFailsToLoadLeavesNoSignatureToDraw)
{
    // The first signature (or the test signature) loads; the second cannot be
    // opened and is ignored: the check has no signature rather than the other one.
    const std::string his = "/home/jon/his.bmp", testSig = "/opt/pellory/testsig.bmp";
    for (const bool test : {false, true}) {
        SCOPED_TRACE(test ? "test mode" : "his signature");
        printer.Ops.clear();
        // A file that is not in this table cannot be opened: here the second signature and the
        // test logo.
        printer.BitmapFiles = {{his, {10, 10}}, {testSig, {10, 10}}};
        settings.TestPrintMode = test;
        settings.PrintHisSignature = !test;
        settings.PrintHerSignature = true;
        settings.PrintLogo = false;
        services.Boxes.Answer(Platform::mrIgnore);
        if (test) services.Boxes.Answer(Platform::mrIgnore); // the test logo is missing too
        Print(Wallet);
        // Failed attempts count too: the two signatures make 2, and in test mode the logo makes 3.
        EXPECT_EQ(printer.OfKind(TPrintOp::BitmapLoaded).size(), test ? 3u : 2u);
        EXPECT_EQ(printer.Count(TPrintOp::BitmapDrawn), 0);
        EXPECT_EQ(printer.Count(TPrintOp::DocBegun), 1) << "the check is printed without a signature";
    }
}

TEST_F(PrintCheckTest, AbortRetryIgnoreAnswersForFilesThatCannotBeOpened)
{
    using namespace Platform;
    struct TCase {
        const char* Name;
        // One answer per box, in the order in which the boxes come up.
        std::vector<int> Answers;
        bool LogoAppearsAtFirstBox; // the user puts the logo file in place while a box is up
        bool Printed;
        std::vector<std::string> Drawn;
        // Attempts, failed ones included. With two Retries the signature is tried three times and
        // the logo once, which makes 4.
        int Loads;
    };
    const std::string his = "/home/jon/his.bmp", logo = "/home/jon/logo.bmp";
    // Abort does not end the loading: the logo is still tried, and the check is dropped
    // afterwards. A Retry that succeeds for the logo does not undo an Abort given for the
    // signature. Closing the box, mrCancel, leads to another attempt just as Retry does.
    const TCase cases[] = {
        {"Ignore, Ignore", {mrIgnore, mrIgnore}, false, true, {}, 2},
        {"Abort, then Ignore for the logo", {mrAbort, mrIgnore}, false, true, {}, 2},
        {"Ignore, then Abort for the logo", {mrIgnore, mrAbort}, false, false, {}, 2},
        {"Retry twice, then Ignore, Ignore", {mrRetry, mrRetry, mrIgnore, mrIgnore}, false, true, {}, 4},
        {"closing the box tries again", {mrCancel, mrIgnore, mrIgnore}, false, true, {}, 3},
        // The logo's first failure is answered with Retry and the file is then there.
        {"Ignore, Retry: the logo loads", {mrIgnore, mrRetry}, true, true, {logo}, 3},
        {"Abort, Retry: the logo loads but Abort stands", {mrAbort, mrRetry}, true, false, {}, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        printer.Ops.clear();
        // Reset for each case, because Finished == 1 below has to speak of this case's check
        // alone.
        printer.Finished = 0;
        // Both files are missing when a case begins, also after a case in which the logo was
        // supplied.
        printer.BitmapFiles.clear();
        services.Boxes.Shown.clear();
        settings.PrintHisSignature = settings.PrintLogo = true;
        for (int answer : c.Answers) services.Boxes.Answer(answer);
        int boxes = 0;
        services.Boxes.WhileShown = [&](const TMessageBox& box) {
            // The file appears while the second box is up. The signature has used the first box by
            // then, so this is the logo's own box, and the Retry it is answered with finds the
            // file.
            if (++boxes == 2 && c.LogoAppearsAtFirstBox) printer.BitmapFiles[logo] = {50, 50};
        };
        Print(Wallet);
        // The hook refers to boxes, which lives for one pass of the loop, so it is taken out
        // before the pass ends.
        services.Boxes.WhileShown = nullptr;
        EXPECT_EQ(printer.Finished == 1, c.Printed);
        if (!c.Printed) {
            EXPECT_EQ(printer.Count(TPrintOp::DocBegun), 0) << "no job is started";
        }
        std::vector<std::string> drawn;
        for (const TPrintOp& op : printer.OfKind(TPrintOp::BitmapDrawn)) drawn.push_back(op.Text);
        EXPECT_EQ(drawn, c.Drawn);
        EXPECT_EQ(printer.Count(TPrintOp::BitmapLoaded), c.Loads);
        // As many boxes as answers: no answer is left over for the next case, and no box came
        // without one.
        ASSERT_EQ(services.Boxes.Shown.size(), c.Answers.size());
        // The signature is tried before the logo, so the first box names the signature file and
        // the last one the logo, however many retries lie between.
        const TMessageBox& first = services.Boxes.Shown.front();
        EXPECT_EQ(first.Text, CannotOpen("Signature", his));
        EXPECT_EQ(first.Kind, TMsgDlgType::Warning);
        EXPECT_EQ(first.Buttons, unsigned(mbAbort | mbRetry | mbIgnore));
        EXPECT_EQ(services.Boxes.Shown.back().Text, CannotOpen("Logo", logo));
        settings.PrintHisSignature = settings.PrintLogo = false;
    }
}

TEST_F(PrintCheckTest, TheTestFileIsNamedInTheBoxAndAbortClearsTheTestMode)
{
    settings.TestPrintMode = true;
    // Two Aborts are needed, one for each file, since the first does not keep the logo from being
    // tried.
    services.Boxes.Answer(Platform::mrAbort);
    services.Boxes.Answer(Platform::mrAbort);
    Print(Wallet);
    ASSERT_EQ(services.Boxes.Shown.size(), 2u);
    EXPECT_EQ(services.Boxes.Shown[0].Text, CannotOpen("Signature", "/opt/pellory/testsig.bmp"));
    EXPECT_EQ(services.Boxes.Shown[1].Text, CannotOpen("Logo", "/opt/pellory/TestLogo.bmp"));
    EXPECT_EQ(printer.Count(TPrintOp::DocBegun), 0);
    EXPECT_FALSE(settings.TestPrintMode);

    // The next real check uses the user's files again.
    settings.PrintHisSignature = true;
    // The test files are still missing. Had test mode stayed on, this print would ask about them
    // again and not draw the user's signature.
    printer.BitmapFiles[settings.HisSignatureFile] = {10, 10};
    Print(Wallet);
    ASSERT_EQ(printer.OfKind(TPrintOp::BitmapDrawn).size(), 1u);
    EXPECT_EQ(printer.OfKind(TPrintOp::BitmapDrawn)[0].Text, settings.HisSignatureFile);
}

TEST_F(PrintCheckTest, AnInvalidBitmapReachesTheCallerBeforeAnyJob)
{
    settings.TestPrintMode = true;
    // A file with invalid contents is a different failure from one that cannot be opened: no
    // answer is queued, since the exception goes to the caller. Test mode has to be cleared on
    // this way out too.
    printer.InvalidBitmapFiles.insert("/opt/pellory/testsig.bmp");
    EXPECT_THROW(Print(Wallet), Platform::EInvalidGraphic);
    EXPECT_EQ(printer.Count(TPrintOp::DocBegun), 0);
    EXPECT_FALSE(settings.TestPrintMode);
}

TEST_F(PrintCheckTest, ThePaperIsAnEnvelopeInLandscapeFromTheEnvelopeFeeder)
{
    struct TCase {
        float Width;
        short Paper;
    };
    // 220 mm is still a DL envelope, and a tenth more takes the #10. The rest of the geometry
    // stays the same, so the width alone makes the difference.
    const TCase cases[] = {{152, Platform::DMPAPER_ENV_DL}, {212, Platform::DMPAPER_ENV_DL}, {220, Platform::DMPAPER_ENV_DL},
                           {220.1f, Platform::DMPAPER_ENV_10}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Width);
        TCheck geometry = Wallet;
        geometry.CheckWidth = c.Width;
        Print(geometry);
        // The printer's record as it stood when the document began. Ops still holds the documents
        // of the earlier cases, so the last one is taken.
        const Platform::TDevMode record = printer.OfKind(TPrintOp::DocBegun).back().DevMode;
        EXPECT_EQ(record.dmPaperSize, c.Paper);
        EXPECT_EQ(record.dmOrientation, Platform::DMORIENT_LANDSCAPE);
        EXPECT_EQ(record.dmDefaultSource, Platform::DMBIN_ENVELOPE);
        // A driver heeds a member of the record only when its bit in dmFields is set, so the three
        // bits matter as much as the three values.
        EXPECT_EQ(record.dmFields & (Platform::DM_ORIENTATION | Platform::DM_PAPERSIZE | Platform::DM_DEFAULTSOURCE),
                  Platform::DM_ORIENTATION | Platform::DM_PAPERSIZE | Platform::DM_DEFAULTSOURCE);
    }
}

TEST_F(PrintCheckTest, TheFirstCheckReadsThePrinterInItsOwnOrientationAndLaterOnesInLandscape)
{
    // A printer whose resolution and margins differ along its two axes.
    printer.DpiX = 600;
    printer.DpiY = 300;
    printer.OffsetX = 50;
    printer.OffsetY = 100;
    // The first print leaves landscape in the printer's record. The second one selects the printer
    // with that record and so reads its resolution and margins turned.
    Print(Wallet);
    Print(Wallet);
    // Collects the payee from both documents, in the order printed, so that the two positions can
    // be compared.
    const auto payees = [&] {
        std::vector<TPrintOp> found;
        for (const TPrintOp& op : printer.OfKind(TPrintOp::TextDrawn))
            if (op.Text == "Jon Doe") found.push_back(op);
        return found;
    }();
    ASSERT_EQ(payees.size(), 2u);
    // Goes through the layout with intermediate values cut to single precision, so that the result
    // agrees to the dot. The offsets cross over: the X offset enters the vertical origin, the Y
    // offset the horizontal one.
    const auto expected = [](int dpiX, int dpiY, int offX, int offY) {
        const float dpmmX = static_cast<float>(dpiX * (1.0L / 25.4L));
        const float dpmmY = static_cast<float>(dpiY * (1.0L / 25.4L));
        const float offYMm = static_cast<float>(offY / static_cast<long double>(dpmmY));
        const float offXMm = static_cast<float>(offX / static_cast<long double>(dpmmX));
        const float vert = static_cast<float>((110.0L - 70) + (-static_cast<long double>(offXMm) - 3.25L));
        const float horz = static_cast<float>(2.0L - offYMm);
        return std::pair<int, int>{Dots(22 + static_cast<long double>(horz), dpmmX), Dots(30 + static_cast<long double>(vert), dpmmY)};
    };
    // First: portrait, as the driver set it up; second: the record's landscape swaps the axes.
    EXPECT_EQ(std::make_pair(payees[0].X, payees[0].Y), expected(600, 300, 50, 100));
    // Worked out, the first payee stands at (367, 763) and the second at (258, 1377).
    EXPECT_EQ(std::make_pair(payees[1].X, payees[1].Y), expected(300, 600, 100, 50));
    EXPECT_NE(payees[0].X, payees[1].X);
    // The caps are read after the selection and before the document.
    const auto& ops = printer.Ops;
    std::vector<TPrintOp::TKind> order;
    for (const TPrintOp& op : ops)
        if (op.Kind == TPrintOp::Selected || op.Kind == TPrintOp::CapsRead || op.Kind == TPrintOp::DocBegun) order.push_back(op.Kind);
    // Four reads, as many as the two resolutions and two offsets that the layout needs. Read
    // before the selection, they could still belong to the earlier orientation.
    const std::vector<TPrintOp::TKind> one = {TPrintOp::Selected, TPrintOp::CapsRead, TPrintOp::CapsRead,
                                              TPrintOp::CapsRead, TPrintOp::CapsRead, TPrintOp::DocBegun};
    // The second check goes through the whole sequence again; values kept from the first would
    // belong to the other orientation.
    std::vector<TPrintOp::TKind> two = one;
    two.insert(two.end(), one.begin(), one.end());
    EXPECT_EQ(order, two);
}

TEST_F(PrintCheckTest, ThePrinterErrorGivesThreeHundredDpiAndSixMillimetres)
{
    printer.NoPrinter = true;
    Print(Wallet);
    ASSERT_EQ(printer.Finished, 1);
    // With no printer to ask, the check is still laid out and finished. 22 − 4 = 18 mm are 213
    // dots at this resolution, and 30 + 30.75 = 60.75 mm are 718.
    const long double dpmm = static_cast<float>(300.0L / 25.4L);
    // VertOrigin = 110 - 70 - 6 - 3.25, HorzOrigin = 2 - 6.
    EXPECT_EQ(printer.TextOp("Jon Doe").X, Dots(22 + (2.0L - 6), dpmm));
    EXPECT_EQ(printer.TextOp("Jon Doe").Y, Dots(30 + (40 - 6 - 3.25L), dpmm));
}

TEST_F(PrintCheckTest, APrinterWithoutARecordStillPrintsAtTheOrigin)
{
    printer.HasDevMode = false;
    Print(Wallet);
    EXPECT_EQ(printer.Finished, 1);
    // The same position as with a record, because the resolution and margins are not taken from
    // it. The paper set-up has nowhere to go, so dmFields stays 0.
    EXPECT_EQ(printer.TextOp("Jon Doe").X, 567);
    EXPECT_EQ(printer.Record.dmFields, 0u);
}

TEST_F(PrintCheckTest, PrinterFailuresReachTheCallerAndLeaveNothingOpen)
{
    settings.TestPrintMode = true;
    // Both test bitmaps can be loaded, so the failure that follows is that of the selection and
    // not of a file.
    printer.BitmapFiles["/opt/pellory/testsig.bmp"] = {10, 10};
    printer.BitmapFiles["/opt/pellory/TestLogo.bmp"] = {10, 10};
    printer.SelectError = "There is no default printer currently selected";
    EXPECT_THROW(Print(Wallet), Platform::EPrinter);
    EXPECT_FALSE(settings.TestPrintMode);
    EXPECT_EQ(printer.Count(TPrintOp::DocBegun), 0);

    printer.SelectError.clear();
    // The failed print has cleared test mode, so this one needs no bitmap. The error now comes at
    // the end of the document, after the texts are drawn.
    printer.EndDocError = "The printer \"Office\" did not take the check: client-error-not-possible";
    try {
        Print(Wallet);
        ADD_FAILURE() << "a job that could not be finished went unreported";
    } catch (const Platform::EPrinter& e) {
        // The printer's message has to arrive unchanged, since it carries the reason for the
        // refusal.
        EXPECT_EQ(e.Message(), printer.EndDocError);
    }
    // A document whose end fails does not count as finished, and it must not stay open, or the
    // next check would begin inside it.
    EXPECT_EQ(printer.Finished, 0);
    EXPECT_FALSE(printer.Printing());
}

TEST_F(PrintCheckTest, AnInvalidCharacterInTheAmountWarnsAndTheCheckIsPrinted)
{
    check.Amount = "4,8x5.67";
    services.Boxes.Answer(Platform::mrOk);
    Print(Wallet);
    ASSERT_EQ(services.Boxes.Shown.size(), 1u);
    EXPECT_EQ(services.Boxes.Shown[0].Text, InvalidAmountText);
    EXPECT_EQ(printer.Finished, 1);
    // The figures are printed as typed, including the letter; the warning does not correct them.
    printer.TextOp("$4,8x5.67");
}

} // namespace

TEST_F(PrintCheckTest, AGeometryThatCannotBeLaidOutOrLiesOffTheEnvelopeStopsTheCheckBeforeAnyJob)
{
    struct TCase {
        const char* Why;
        int Value; // 1 to 18, in the order of TCheck
        float To;
        const char* Text;
    };
    // 3.0e38 is a finite single, so a test for infinity alone would let it through. The last three
    // cases are usable numbers that end up outside: 500 + 2 = 502 mm across, −60 + 36.75 = −23.25
    // mm down and −130 + 2 = −128 mm across.
    const TCase cases[] = {
        {"no number", 10, std::nanf(""), "holds no usable length for PayToHorz"},
        {"infinite", 4, INFINITY, "holds no usable length for PayToVert"},
        {"huge", 1, 3.0e38f, "holds no usable length for CheckWidth"},
        {"the payee past the right edge", 10, 500.0f, "places the payee off the envelope"},
        {"the memo above the top edge", 8, -60.0f, "places the memo off the envelope"},
        {"the amount left of the left edge", 12, -130.0f, "places the amount in figures off the envelope"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        printer.Ops.clear();
        TCheck geometry = Wallet;
        // Value gives access to a length by its number. The change lands in the copy, so Wallet
        // keeps its values for the next case.
        geometry.Value(c.Value) = c.To;
        try {
            Print(geometry);
            ADD_FAILURE() << "printed";
        } catch (const Platform::EPrinter& e) {
            // The message has to name the length or the text that is wrong; the words around it
            // are left open.
            EXPECT_NE(std::string(e.what()).find(c.Text), std::string::npos) << e.what();
        }
        EXPECT_EQ(printer.Count(TPrintOp::DocBegun), 0) << "no job was started";
    }
}
