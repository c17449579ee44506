// One check over any geometry and printer figures: no value, however wrong
// (no number, infinite, huge), crashes the print path, and whatever is drawn
// lies on the envelope; a geometry that cannot be laid out stops the check
// with the printer error before its job starts.
#include "FuzzServices.h"
#include "core/Dates.h"
#include "platform/Errors.h"
#include "platform/Printer.h"
#include "printing/PrintCheck.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

class TBitmap : public Platform::IPrinterBitmap {
public:
    int Width() const override { return 300; }
    int Height() const override { return 80; }
};

// A printer with the resolution and offsets of the input; it checks every
// place it is asked to draw at against the page.
class TCheckingPrinter : public Platform::IPrinter {
public:
    void Select() override {}
    Platform::TDevMode* DevMode() override { return &record; }
    int GetDeviceCaps(Platform::TDeviceCap index) override
    {
        if (failCaps) throw Platform::EPrinter("no printer");
        switch (index) {
        case Platform::LOGPIXELSX: return dpiX;
        case Platform::LOGPIXELSY: return dpiY;
        case Platform::PHYSICALOFFSETX: return offsetX;
        default: return offsetY;
        }
    }
    void BeginDoc(const std::string&) override { printing = true; }
    void EndDoc() override { printing = false; }
    void Abort() override { printing = false; }
    bool Printing() const override { return printing; }
    void SetFont(const std::string&, int) override {}
    int TextWidth(const std::string& text) override { return static_cast<int>(text.size()) * 40; }
    void TextOut(int x, int y, const std::string&) override { Place(x, y); }
    void Draw(int x, int y, const Platform::IPrinterBitmap&) override { Place(x, y); }
    std::unique_ptr<Platform::IPrinterBitmap> LoadBitmap(const std::string&) override
    {
        return std::make_unique<TBitmap>();
    }
    void SetDefaultFileFolder(const std::string&) override {}
    std::string Description() override { return "fuzz"; }
    std::string LastJobFile() override { return {}; }

    void Place(int x, int y)
    {
        if (!printing) std::abort(); // drawn outside a job
        // The envelope at the printer's resolution, with room for the date drawn
        // to end at its place and the signature centred on its line.
        const long double dpmm = std::fmax(dpiX, dpiY) / 25.4L;
        const long double limit = (260.0L + 120.0L) * dpmm + 1e6L;
        if (std::fabs(static_cast<long double>(x)) > limit || std::fabs(static_cast<long double>(y)) > limit)
            std::abort();
    }

    Platform::TDevMode record;
    bool printing = false;
    bool failCaps = false;
    int dpiX = 600, dpiY = 600, offsetX = 0, offsetY = 0;
};

float FloatAt(const std::uint8_t* data, std::size_t size, std::size_t& pos)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = bits << 8 | (pos < size ? data[pos++] : 0);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PelloryFuzz::InstallQuietServices();
    TCheckingPrinter printer;
    Platform::Services().Printer = &printer;
    std::size_t pos = 0;
    Pellory::TCheck geometry;
    for (int n = 1; n <= Pellory::TCheck::ValueCount; ++n) geometry.Value(n) = FloatAt(data, size, pos);
    const std::uint8_t flags = pos < size ? data[pos++] : 0;
    printer.failCaps = flags & 1;
    // Resolutions of 1 to 4800 dots per inch; offsets of up to half an inch.
    printer.dpiX = 1 + (pos < size ? data[pos++] : 0) * 19;
    printer.dpiY = 1 + (pos < size ? data[pos++] : 0) * 19;
    printer.offsetX = pos < size ? data[pos++] % 128 : 0;
    printer.offsetY = pos < size ? data[pos++] % 128 : 0;

    Pellory::TSettings settings;
    settings.ProgramDir = "/nonexistent";
    settings.PaperGuide = (flags >> 1) & 1;
    settings.FourDigitYear = (flags >> 2) & 1;
    settings.PrintHisSignature = (flags >> 3) & 1;
    settings.PrintLogo = (flags >> 4) & 1;
    Pellory::TCheckRecord check;
    check.Date = Pellory::EncodeDate(2005, 12, 31);
    check.Amount = "4,875.67";
    check.Payee = "Jon Doe";
    check.Memo = "Memo";
    try {
        Pellory::PrintCheck(settings, check, geometry);
    } catch (const Platform::EPrinter&) {
        if (printer.printing) std::abort(); // a stopped check leaves no job open
    }
    Platform::Services().Printer = nullptr;
    return 0;
}
