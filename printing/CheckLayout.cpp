#include "CheckLayout.h"

#include "platform/Errors.h"
#include "platform/Printer.h"

#include <cmath>

namespace Pellory {

const char* const TestSignatureFileName = "testsig.bmp";
const char* const TestLogoFileName = "TestLogo.bmp";
const char* const ChecksFolderName = "Checks";

std::string ProgramFile(const std::string& directory, const std::string& name)
{
    if (!directory.empty() && directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

namespace {

// Rounding to the nearest integer, halves to the even neighbour. Values beyond
// what a page can hold saturate (the geometry is checked before a job starts).
int RoundEven(long double value)
{
    if (!(value > -1e9L)) return -1000000000;
    if (value > 1e9L) return 1000000000;
    return static_cast<int>(std::nearbyintl(value));
}

const char* const ValueNames[TCheck::ValueCount] = {
    "CheckWidth",     "CheckHeight",   "AmountTextVert", "PayToVert", "DateVert",      "MonthYearGap",
    "AmountNumVert",  "SignatureVert", "MonthHorz",      "PayToHorz", "AmountTextHorz", "AmountNumHorz",
    "MemoHorz",       "SignatureHorz", "LogoVert",       "LogoHorz",  "HorzAdjust",    "VertAdjust"};

} // namespace

void CheckGeometryValues(const TCheck& geometry)
{
    for (int n = 1; n <= TCheck::ValueCount; ++n) {
        const float value = geometry.Value(n);
        if (std::isfinite(value) && std::fabs(value) <= MaxGeometryMm) continue;
        throw Platform::EPrinter(std::string("The check cannot be printed: its size setup holds no usable length for ") +
                                 ValueNames[n - 1] + ". Correct it in the Check Size setup");
    }
}

short CheckPaperSize(const TCheck& geometry)
{
    return geometry.CheckWidth > 220.0f ? Platform::DMPAPER_ENV_10 : Platform::DMPAPER_ENV_DL;
}

TCheckLayout::TCheckLayout(const TCheck& geometry, const TPrinterMetrics& metrics, int paperGuide)
    : geometry_(geometry), metrics_(metrics)
{
    const bool ten = geometry.CheckWidth > 220.0f;
    // The landscape envelope's short and long sides in millimetres.
    const long double shortSide = ten ? 104.8L : 110.0L;
    const long double longSide = ten ? 241.3L : 220.0L;
    paperWidth_ = longSide;
    paperHeight_ = shortSide;
    // The offsets were read before the turn to landscape: the one along x goes
    // into the vertical origin and the one along y into the horizontal one.
    if (paperGuide == 0) {
        // Bottom slide: against the lower long edge, 2 mm from its left end.
        VertOrigin = static_cast<float>((shortSide - geometry.CheckHeight) + (-static_cast<long double>(metrics.OffsetXMm) - 3.25L) +
                                        geometry.VertAdjust);
        HorzOrigin = static_cast<float>((2.0L - metrics.OffsetYMm) + geometry.HorzAdjust);
    } else {
        // Top slide: against the upper long edge, at its right end.
        VertOrigin = static_cast<float>((-static_cast<long double>(metrics.OffsetXMm) - 2.5L) + geometry.VertAdjust);
        HorzOrigin = static_cast<float>((longSide - geometry.CheckWidth) + (-static_cast<long double>(metrics.OffsetYMm) - 1.0L) +
                                        geometry.HorzAdjust);
    }
}

int TCheckLayout::X(long double h) const { return RoundEven((h + HorzOrigin) * metrics_.DotsPerMmX); }

int TCheckLayout::Y(long double v) const { return RoundEven((v + VertOrigin) * metrics_.DotsPerMmY); }

TDotPoint TCheckLayout::DateStart(int dateWidthDots) const
{
    const int widthMm = RoundEven(dateWidthDots / static_cast<long double>(metrics_.DotsPerMmX));
    return {X(static_cast<long double>(geometry_.MonthHorz) - widthMm), Y(geometry_.DateVert)};
}

TDotPoint TCheckLayout::YearStart() const
{
    return {X(static_cast<long double>(geometry_.MonthHorz) + geometry_.MonthYearGap), Y(geometry_.DateVert)};
}

bool TCheckLayout::WordsNeedSmallFont(int wordsWidthDots) const
{
    return wordsWidthDots / static_cast<long double>(metrics_.DotsPerMmX) > 106.0L && geometry_.CheckWidth <= 200.0f;
}

bool TCheckLayout::OnPaper(long double h, long double v) const
{
    // The origins count from the printable area's corner; the offsets put that
    // corner on the paper (the one along y across, the one along x down, as the
    // page was turned after they were read).
    const long double across = h + HorzOrigin + metrics_.OffsetYMm;
    const long double down = v + VertOrigin + metrics_.OffsetXMm;
    return across >= 0 && across < paperWidth_ && down >= 0 && down < paperHeight_;
}

TDotPoint TCheckLayout::SignatureStart(int heightPixels) const
{
    return {X(geometry_.SignatureHorz), Y(geometry_.SignatureVert) - RoundEven(0.5L * heightPixels)};
}

} // namespace Pellory
