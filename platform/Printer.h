// The application's printer object, the way Windows programs reach it: the
// current printer with its device settings record (DEVMODE), its device
// capabilities, one document at a time, and a canvas whose units are printer dots.
// The program's printer is installed in Services().Printer; tests install a recorder.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace Platform {

// ---- the device settings record, with the Windows names and values ----
enum : std::uint32_t {
    DM_ORIENTATION = 0x00000001,
    DM_PAPERSIZE = 0x00000002,
    DM_DEFAULTSOURCE = 0x00000200,
};
enum : short { DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2 };
enum : short {
    DMPAPER_LETTER = 1,
    DMPAPER_LEGAL = 5,
    DMPAPER_A4 = 9,
    DMPAPER_ENV_10 = 20, // 4 1/8 by 9 1/2 inches
    DMPAPER_ENV_DL = 27, // 110 by 220 mm
};
enum : short {
    DMBIN_UPPER = 1,
    DMBIN_LOWER = 2,
    DMBIN_MANUAL = 4,
    DMBIN_ENVELOPE = 5,
    DMBIN_AUTO = 7,
};

// The fields of the record that this program reads and writes. dmFields says
// which of the others the printer is to take from the record.
struct TDevMode {
    std::uint32_t dmFields = 0;
    short dmOrientation = DMORIENT_PORTRAIT;
    short dmPaperSize = 0;
    short dmDefaultSource = 0;
};

// ---- device capabilities (GetDeviceCaps indices) ----
enum TDeviceCap : int {
    LOGPIXELSX = 88,       // dots per inch along the page's x axis
    LOGPIXELSY = 90,       // dots per inch along the page's y axis
    PHYSICALOFFSETX = 112, // unprintable margin at the paper's left edge, in dots
    PHYSICALOFFSETY = 113, // unprintable margin at the paper's top edge, in dots
};

// Where a print job goes or went: the PDF file it is written to, or the CUPS
// queue with the job's number there (0 until the queue has taken it) and its
// title, by which the job can be found again when its number was not kept.
struct TJobPlace {
    enum TKind : int { None = 0, File = 1, Queue = 2 };
    TKind Kind = None;
    std::string Where; // the file's path, or the queue's name
    int JobId = 0;
    std::string Title;
};

// What the print system says of a job.
enum class TJobState {
    Completed, // printed: the file is there whole, or the queue reports the job completed
    Failed,    // not printed: no such file, or the job was cancelled, aborted or stopped
    Pending,   // still waiting or printing in the queue
    Unknown,   // the print system cannot be asked (no scheduler, no such queue)
};
struct TJobStatus {
    TJobState State = TJobState::Unknown;
    std::string Reason; // the print system's own words on why it failed or waits, if any
};

// A bitmap loaded for the printer's canvas; the platform keeps the picture
// behind it. Released when the object ends.
class IPrinterBitmap {
public:
    virtual ~IPrinterBitmap() = default;
    virtual int Width() const = 0;  // pixels
    virtual int Height() const = 0; // pixels
};

class IPrinter {
public:
    virtual ~IPrinter() = default;

    // Re-selects the current printer so that its drawing surface is made afresh,
    // with the device settings record as it stands. Raises EPrinter when there
    // is no usable printer.
    virtual void Select() = 0;
    // The current printer's device settings record, or nullptr when it has none.
    // Changes made to it stay with the printer: they apply to the next document
    // and, after the next Select, to what GetDeviceCaps reports.
    virtual TDevMode* DevMode() = 0;
    // A device capability of the selected printer in its present set-up.
    // Raises EPrinter (the printer error) when there is no printer to ask.
    virtual int GetDeviceCaps(TDeviceCap index) = 0;

    // Starts a document of one or more pages, with its title for the print queue.
    // Raises EPrinter when the printer (or the file) cannot take a job.
    virtual void BeginDoc(const std::string& title) = 0;
    // Finishes the document and hands it over. Raises EPrinter, naming the
    // printer or the file, when the job cannot be finished; then nothing of it
    // is left behind.
    virtual void EndDoc() = 0;
    // Throws away the document in progress, if any.
    virtual void Abort() = 0;
    virtual bool Printing() const = 0;

    // ---- the canvas, in printer dots from the corner of the printable area ----
    // Face name and size in points. Texts are black, regular, in opaque white cells.
    virtual void SetFont(const std::string& name, int points) = 0;
    // Width of a single-byte (Windows-1252) text in the current font, in dots.
    virtual int TextWidth(const std::string& text) = 0;
    // Draws a text with the top-left corner of its cell at (x, y).
    virtual void TextOut(int x, int y, const std::string& text) = 0;
    // Draws a bitmap with its top-left corner at (x, y), one pixel per dot, opaquely.
    virtual void Draw(int x, int y, const IPrinterBitmap& bitmap) = 0;

    // Loads a Windows bitmap file. Raises EFOpenError "Cannot open file %s"
    // when the file cannot be opened, EInvalidGraphic "Bitmap image is not
    // valid" when it opens but holds no valid bitmap.
    virtual std::unique_ptr<IPrinterBitmap> LoadBitmap(const std::string& path) = 0;

    // ---- where jobs go ----
    // The folder for jobs written as PDF files when no file was chosen in the
    // printer set-up (the embedded default when there is no printer).
    virtual void SetDefaultFileFolder(const std::string& folder) = 0;
    // The name of the current printer as the user knows it, or the PDF folder.
    virtual std::string Description() = 0;
    // The file of the last finished job when it was written as a PDF file, else empty.
    virtual std::string LastJobFile() = 0;

    // ---- following a job to its end ----
    // During a document (after BeginDoc): where the job will go; for a file its
    // final name, reserved so that no other job takes it. After EndDoc: where
    // the last job went, with its number in the queue. None before any job.
    virtual TJobPlace JobPlace()
    {
        TJobPlace place;
        // The last job's file is no answer for the job in progress.
        if (Printing()) return place;
        const std::string file = LastJobFile();
        if (!file.empty()) place.Kind = TJobPlace::File, place.Where = file;
        return place;
    }
    // The state of a job now, also of one started by an earlier process.
    virtual TJobStatus JobStatus(const TJobPlace& place)
    {
        return {place.Kind == TJobPlace::None ? TJobState::Unknown : TJobState::Completed, {}};
    }
    // Asks the print system to cancel a job that is still pending.
    virtual void CancelJob(const TJobPlace& place) {}
};

} // namespace Platform
