/*
 * Stands in for a printer by appending an op to Ops for each recorded call, in call order, which
 * the query methods then filter. BeginDoc opens a document and EndDoc or Abort closes it. Select
 * takes the orientation from Record, and that decides which axis later capability reads and text
 * widths use. Scripted errors are thrown after the op is recorded, so a failed attempt can still
 * be seen in Ops.
 */
#include "RecordingPrinter.h"

#include "platform/Errors.h"
#include "platform/Services.h"

#include <cmath>
#include <gtest/gtest.h>

namespace PelloryTest {

using namespace Platform;

namespace {

// Carries its path along so that Draw can name the file a bitmap came from.
class TRecordedBitmap : public IPrinterBitmap {
public:
    TRecordedBitmap(std::string path, int width, int height) : Path(std::move(path)), width_(width), height_(height) {}
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    std::string Path;

private:
    int width_, height_;
};

} // namespace

std::vector<TPrintOp> TRecordingPrinter::OfKind(TPrintOp::TKind kind) const
{
    std::vector<TPrintOp> found;
    for (const TPrintOp& op : Ops)
        if (op.Kind == kind) found.push_back(op);
    return found;
}

// Runs from the last DocBegun to the end of Ops, so it also holds what was recorded after that
// document closed. Without a DocBegun, begin stays at the end and the result is empty.
std::vector<TPrintOp> TRecordingPrinter::LastDocument() const
{
    std::size_t begin = Ops.size();
    // The index is unsigned, so it is tested before it is decremented: three ops are visited as 2,
    // 1, 0 and the loop ends without wrapping.
    for (std::size_t i = Ops.size(); i-- > 0;)
        if (Ops[i].Kind == TPrintOp::DocBegun) {
            begin = i;
            break;
        }
    return std::vector<TPrintOp>(Ops.begin() + static_cast<std::ptrdiff_t>(begin), Ops.end());
}

// Answers the first match. When none is found the test is marked failed but goes on with a default
// op.
TPrintOp TRecordingPrinter::TextOp(const std::string& text) const
{
    for (const TPrintOp& op : LastDocument())
        if (op.Kind == TPrintOp::TextDrawn && op.Text == text) return op;
    ADD_FAILURE() << "no text \"" << text << "\" in the last document";
    return {};
}

void TRecordingPrinter::Select()
{
    TPrintOp op;
    op.Kind = TPrintOp::Selected;
    Ops.push_back(op);
    if (!SelectError.empty()) throw EPrinter(SelectError);
    // The only place the orientation is taken over: a change to Record has no effect on the axes
    // until the next Select. Without a settings record, or without the DM_ORIENTATION flag, it is
    // portrait. A Select that throws keeps the previous one.
    applied_ = HasDevMode && (Record.dmFields & DM_ORIENTATION) ? Record.dmOrientation : short(DMORIENT_PORTRAIT);
}

int TRecordingPrinter::GetDeviceCaps(TDeviceCap index)
{
    TPrintOp op;
    op.Kind = TPrintOp::CapsRead;
    op.Value = index;
    Ops.push_back(op);
    if (NoPrinter) throw EPrinter("There is no default printer currently selected");
    // With DpiX 600 and DpiY 300, LOGPIXELSX answers 600 in portrait and 300 in landscape.
    const bool turned = Landscape();
    switch (index) {
    case LOGPIXELSX: return turned ? DpiY : DpiX;
    case LOGPIXELSY: return turned ? DpiX : DpiY;
    case PHYSICALOFFSETX: return turned ? OffsetY : OffsetX;
    case PHYSICALOFFSETY: return turned ? OffsetX : OffsetY;
    }
    return 0;
}

void TRecordingPrinter::BeginDoc(const std::string& title)
{
    // Refused before anything is recorded, so a nested start leaves no op behind.
    if (printing_) throw EPrinter("Printing in progress");
    TPrintOp op;
    op.Kind = TPrintOp::DocBegun;
    op.Text = title;
    // A copy, so later changes to Record do not alter what this document started with.
    op.DevMode = Record;
    Ops.push_back(op);
    printing_ = true;
}

void TRecordingPrinter::EndDoc()
{
    if (!printing_) throw EPrinter("Printer is not currently printing");
    TPrintOp op;
    op.Kind = TPrintOp::DocEnded;
    Ops.push_back(op);
    // Cleared before the scripted error is thrown, so a new document can begin after a lost job.
    // Such a job has its DocEnded op but is not counted in Finished.
    printing_ = false;
    if (!EndDocError.empty()) throw EPrinter(EndDocError);
    ++Finished;
}

void TRecordingPrinter::Abort()
{
    TPrintOp op;
    op.Kind = TPrintOp::DocAborted;
    Ops.push_back(op);
    printing_ = false;
}

void TRecordingPrinter::SetFont(const std::string& name, int points)
{
    fontName_ = name;
    points_ = points;
    TPrintOp op;
    op.Kind = TPrintOp::FontSet;
    op.FontName = name;
    op.Points = points;
    Ops.push_back(op);
}

int TRecordingPrinter::TextWidth(const std::string& text)
{
    if (Measure) return Measure(text, points_);
    const int dpi = Landscape() ? DpiY : DpiX;
    // Points over 72 times the dpi is the em in dots: 10 characters at 12 points and 600 dpi give
    // 10 * 100 * 0.5 = 500. Characters are counted as bytes.
    return static_cast<int>(std::lround(static_cast<double>(text.size()) * points_ * dpi / 72.0 * CharWidthEm));
}

void TRecordingPrinter::TextOut(int x, int y, const std::string& text)
{
    // Marks the test failed but still records the op, so the stray text can be found in Ops.
    if (!printing_) ADD_FAILURE() << "text drawn outside a document: " << text;
    TPrintOp op;
    op.Kind = TPrintOp::TextDrawn;
    op.X = x;
    op.Y = y;
    op.Text = text;
    op.FontName = fontName_;
    op.Points = points_;
    // Measured with the font now set, by the same rule a caller gets from TextWidth.
    op.Width = TextWidth(text);
    Ops.push_back(op);
}

void TRecordingPrinter::Draw(int x, int y, const IPrinterBitmap& bitmap)
{
    if (!printing_) ADD_FAILURE() << "bitmap drawn outside a document";
    TPrintOp op;
    op.Kind = TPrintOp::BitmapDrawn;
    op.X = x;
    op.Y = y;
    op.Width = bitmap.Width();
    op.Height = bitmap.Height();
    // A bitmap of another class is recorded with its size but no file name.
    if (auto* recorded = dynamic_cast<const TRecordedBitmap*>(&bitmap)) op.Text = recorded->Path;
    Ops.push_back(op);
}

std::unique_ptr<IPrinterBitmap> TRecordingPrinter::LoadBitmap(const std::string& path)
{
    TPrintOp op;
    op.Kind = TPrintOp::BitmapLoaded;
    op.Text = path;
    Ops.push_back(op);
    // Looked up first, so a path listed in both collections counts as invalid.
    if (InvalidBitmapFiles.count(path)) throw EInvalidGraphic("Bitmap image is not valid");
    const auto file = BitmapFiles.find(path);
    if (file == BitmapFiles.end()) throw EFOpenError("Cannot open file " + path);
    return std::make_unique<TRecordedBitmap>(path, file->second.first, file->second.second);
}

// The previous printer is saved before it is replaced, and the destructor puts it back. Nested
// installations must therefore end in reverse order. The printer is not owned and must outlive
// this object.
TInstalledPrinter::TInstalledPrinter(IPrinter& printer) : saved_(Services().Printer) { Services().Printer = &printer; }

TInstalledPrinter::~TInstalledPrinter() { Services().Printer = saved_; }

} // namespace PelloryTest
