// A printer double that records every operation in dots: the selections, the
// capabilities read, the device settings record each document started with,
// the fonts, texts and bitmaps, and the end of each document. Bitmap files are
// scripted by path, so the logic's loads need no picture library.
#pragma once
#include "platform/Printer.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace PelloryTest {

struct TPrintOp {
    enum TKind { Selected, CapsRead, DocBegun, DocEnded, DocAborted, FontSet, TextDrawn, BitmapDrawn, BitmapLoaded };
    TKind Kind = Selected;
    int X = 0, Y = 0;            // TextDrawn, BitmapDrawn: top-left corner in dots
    std::string Text;            // TextDrawn: the text; DocBegun: the title; BitmapLoaded, BitmapDrawn: the file
    std::string FontName;        // FontSet, TextDrawn: the face name in use
    int Points = 0;              // FontSet, TextDrawn: the size in use
    int Width = 0, Height = 0;   // TextDrawn: the cell's width; Bitmap: its size in pixels
    int Value = 0;               // CapsRead: the index read
    Platform::TDevMode DevMode;  // DocBegun: the record the document starts with
};

class TRecordingPrinter : public Platform::IPrinter {
public:
    // The printer as its driver sets it up, in its own (portrait) orientation.
    // In landscape the two axes trade places: LOGPIXELSX reports DpiY,
    // PHYSICALOFFSETX reports OffsetY, and so on.
    int DpiX = 600, DpiY = 600;
    int OffsetX = 0, OffsetY = 0;
    // No printer to ask: GetDeviceCaps raises the printer error.
    bool NoPrinter = false;
    // A printer without a device settings record.
    bool HasDevMode = true;
    // Select raises EPrinter with this text when it is not empty.
    std::string SelectError;
    // EndDoc raises EPrinter with this text when it is not empty (the job is lost).
    std::string EndDocError;
    // Text widths: the character count times this share of an em; Measure replaces it.
    double CharWidthEm = 0.5;
    std::function<int(const std::string& text, int points)> Measure;

    // Bitmap files by path: their size in pixels. A path in InvalidBitmapFiles
    // opens but holds no bitmap; any other path cannot be opened.
    std::map<std::string, std::pair<int, int>> BitmapFiles;
    std::set<std::string> InvalidBitmapFiles;

    std::vector<TPrintOp> Ops;
    Platform::TDevMode Record; // the printer's record; its changes stay
    int Finished = 0;          // documents ended without error
    std::string FileFolder;    // the last folder given by SetDefaultFileFolder
    bool Landscape() const { return applied_ == Platform::DMORIENT_LANDSCAPE; }

    // The ops of one kind; the text ops of the last document; a text op by its text.
    std::vector<TPrintOp> OfKind(TPrintOp::TKind kind) const;
    std::vector<TPrintOp> LastDocument() const;
    // The op drawing exactly this text in the last document (fails the test when missing).
    TPrintOp TextOp(const std::string& text) const;
    int Count(TPrintOp::TKind kind) const { return static_cast<int>(OfKind(kind).size()); }

    void Select() override;
    Platform::TDevMode* DevMode() override { return HasDevMode ? &Record : nullptr; }
    int GetDeviceCaps(Platform::TDeviceCap index) override;
    void BeginDoc(const std::string& title) override;
    void EndDoc() override;
    void Abort() override;
    bool Printing() const override { return printing_; }
    void SetFont(const std::string& name, int points) override;
    int TextWidth(const std::string& text) override;
    void TextOut(int x, int y, const std::string& text) override;
    void Draw(int x, int y, const Platform::IPrinterBitmap& bitmap) override;
    std::unique_ptr<Platform::IPrinterBitmap> LoadBitmap(const std::string& path) override;
    void SetDefaultFileFolder(const std::string& folder) override { FileFolder = folder; }
    std::string Description() override { return "Recording printer"; }
    std::string LastJobFile() override { return {}; }

private:
    short applied_ = Platform::DMORIENT_PORTRAIT; // the orientation taken at the last Select
    bool printing_ = false;
    std::string fontName_;
    int points_ = 0;
};

// The printer installed in Services().Printer for the lifetime of the object.
class TInstalledPrinter {
public:
    explicit TInstalledPrinter(Platform::IPrinter& printer);
    ~TInstalledPrinter();

private:
    Platform::IPrinter* saved_;
};

} // namespace PelloryTest
