// The check's geometry turned into printer dots: the paper for a check width,
// the origin by the paper guide, and the places of the date, the year, the
// amount in words' font size and the signature centred on its line.
#pragma once
#include "core/Settings.h"

#include <string>

namespace Pellory {

// Files of the program directory used in printing, and the folder of the PDF checks.
extern const char* const TestSignatureFileName; // "testsig.bmp"
extern const char* const TestLogoFileName;      // "TestLogo.bmp"
extern const char* const ChecksFolderName;      // "Checks"
// A file of a directory: "/" between them, a root keeps its one "/".
std::string ProgramFile(const std::string& directory, const std::string& name);

// What the printer reports, as singles.
struct TPrinterMetrics {
    float DotsPerMmX = 0;
    float DotsPerMmY = 0;
    float OffsetXMm = 0;
    float OffsetYMm = 0;
};

struct TDotPoint {
    int X = 0;
    int Y = 0;
};

// The largest length in millimetres a check type may hold (any sign); the
// envelopes are at most 241.3 mm long.
constexpr float MaxGeometryMm = 1000.0f;
// Raises EPrinter, naming the value, when a value of the geometry is no number,
// infinite or beyond MaxGeometryMm: such a check cannot be laid out.
void CheckGeometryValues(const TCheck& geometry);

// The envelope a check is printed on: #10 above 220 mm of check width, else DL.
short CheckPaperSize(const TCheck& geometry);

class TCheckLayout {
public:
    // paperGuide: 0 bottom slide, 1 top slide.
    TCheckLayout(const TCheck& geometry, const TPrinterMetrics& metrics, int paperGuide);

    // Millimetres added to every value: the check's top-left corner, counted
    // from the corner of the printable area.
    float HorzOrigin = 0;
    float VertOrigin = 0;

    // A horizontal or vertical value in dots: round((value + origin) × dots per
    // millimetre), halves to the even neighbour.
    int X(long double h) const;
    int Y(long double v) const;
    TDotPoint At(long double h, long double v) const { return {X(h), Y(v)}; }

    // The date's start, so that it ends at MonthHorz: its width is taken in
    // whole millimetres.
    TDotPoint DateStart(int dateWidthDots) const;
    // The two-digit year's start, MonthYearGap after MonthHorz.
    TDotPoint YearStart() const;
    // Whether the amount in words, this wide in the 10-point font, is set in 8
    // points: wider than 106 mm on a check no wider than 200 mm.
    bool WordsNeedSmallFont(int wordsWidthDots) const;
    // The signature's top-left corner: at SignatureHorz, centred on SignatureVert.
    TDotPoint SignatureStart(int heightPixels) const;
    // Whether a place of the geometry (millimetres across and down, before the
    // origins) lies on the envelope.
    bool OnPaper(long double h, long double v) const;

private:
    TCheck geometry_;
    TPrinterMetrics metrics_;
    long double paperWidth_ = 0;  // the landscape envelope's long side, mm
    long double paperHeight_ = 0; // its short side

};

} // namespace Pellory
