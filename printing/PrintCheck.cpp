#include "PrintCheck.h"

#include "printing/AmountToWords.h"
#include "printing/CheckLayout.h"
#include "platform/Codepage.h"
#include "printing/JobWait.h"
#include "platform/Errors.h"
#include "platform/Printer.h"
#include "platform/Services.h"

#include <memory>

namespace Pellory {

using namespace Platform;

const char* const CheckFontName = "Times_New_Roman";
const char* const CheckJobTitle = "Pellory Check";
const char* const SignatureBitmapText = "The Signature BitMap ";
const char* const LogoBitmapText = "The Logo BitMap ";
const char* const BitmapCannotOpenText = " cannot be opened!";

namespace {

const char* const MonthNames[12] = {"January ", "February ", "March ",     "April ",   "May ",      "June ",
                                    "July ",    "August ",   "September ", "October ", "November ", "December "};

IPrinter& ApplicationPrinter()
{
    IPrinter* printer = Services().Printer;
    if (!printer) throw EPrinter("There is no default printer currently selected");
    return *printer;
}

// The load loop of one bitmap. A file that cannot be opened asks Abort, Retry
// or Ignore; Retry (or closing the box) tries the same file again. A load that
// succeeds ends the loop and puts the answer back to what it was before this
// bitmap, so that a Retry that worked does not stop the check. A file that
// opens but is no bitmap raises to the caller.
std::unique_ptr<IPrinterBitmap> LoadWithAnswer(IPrinter& printer, const std::string& path, const char* what,
                                               int& loadAnswer)
{
    const int before = loadAnswer;
    for (;;) {
        try {
            std::unique_ptr<IPrinterBitmap> bitmap = printer.LoadBitmap(path);
            loadAnswer = before;
            return bitmap;
        } catch (const EFOpenError&) {
            loadAnswer = MessageDlg(std::string(what) + "\"" + path + "\"" + BitmapCannotOpenText,
                                    TMsgDlgType::Warning, mbAbort | mbRetry | mbIgnore);
        }
        if (loadAnswer == mrIgnore || loadAnswer == mrAbort) return nullptr;
    }
}

// Clears the test mode whatever way PrintCheck is left.
struct TTestModeReset {
    TSettings& Settings;
    ~TTestModeReset() { Settings.TestPrintMode = false; }
};

} // namespace

void PrintCheck(TSettings& settings, const TCheckRecord& check, const TCheck& geometry, const TCheckJob& job)
{
    const bool testCheck = settings.TestPrintMode;
    TTestModeReset reset{settings};
    IPrinter& printer = ApplicationPrinter();

    // Test file names.
    const std::string testSignature = ProgramFile(settings.ProgramDir, TestSignatureFileName);
    const std::string testLogo = ProgramFile(settings.ProgramDir, TestLogoFileName);
    printer.SetDefaultFileFolder(ProgramFile(settings.ProgramDir, ChecksFolderName));

    // The printer, re-selected so that its surface is made afresh with its record as it stands.
    printer.Select();
    TDevMode* devMode = printer.DevMode();

    // Resolution and physical offsets, read before the page set-up below takes
    // effect: in the orientation the record had at the selection.
    TPrinterMetrics metrics;
    try {
        metrics.DotsPerMmX = static_cast<float>(printer.GetDeviceCaps(LOGPIXELSX) * (1.0L / 25.4L));
        metrics.DotsPerMmY = static_cast<float>(printer.GetDeviceCaps(LOGPIXELSY) * (1.0L / 25.4L));
    } catch (const EPrinter&) {
        metrics.DotsPerMmX = metrics.DotsPerMmY = static_cast<float>(300.0L / 25.4L);
    }
    try {
        metrics.OffsetYMm = static_cast<float>(printer.GetDeviceCaps(PHYSICALOFFSETY) / static_cast<long double>(metrics.DotsPerMmY));
        metrics.OffsetXMm = static_cast<float>(printer.GetDeviceCaps(PHYSICALOFFSETX) / static_cast<long double>(metrics.DotsPerMmX));
    } catch (const EPrinter&) {
        metrics.OffsetXMm = metrics.OffsetYMm = 6.0f;
    }

    // Page set-up: an envelope, landscape, from the envelope feeder. The record
    // keeps it for this job and the later ones.
    if (devMode) {
        devMode->dmFields |= DM_ORIENTATION | DM_PAPERSIZE | DM_DEFAULTSOURCE;
        devMode->dmPaperSize = CheckPaperSize(geometry);
        devMode->dmDefaultSource = DMBIN_ENVELOPE;
        devMode->dmOrientation = DMORIENT_LANDSCAPE;
    }

    CheckGeometryValues(geometry);
    const TCheckLayout layout(geometry, metrics, settings.PaperGuide);

    // Date parts.
    int year = 0, month = 1, day = 1;
    DecodeDate(check.Date, year, month, day);
    if (!settings.FourDigitYear) year %= 100;
    const std::string monthName = month >= 1 && month <= 12 ? MonthNames[month - 1] : "";

    // Bitmaps.
    int loadAnswer = mrIgnore;
    std::unique_ptr<IPrinterBitmap> signature;
    std::unique_ptr<IPrinterBitmap> logo;
    if (settings.PrintHisSignature || settings.TestPrintMode)
        signature = LoadWithAnswer(printer, settings.TestPrintMode ? testSignature : settings.HisSignatureFile,
                                   SignatureBitmapText, loadAnswer);
    if (settings.PrintHerSignature) {
        // The second signature replaces the first, loaded or not.
        signature = LoadWithAnswer(printer, settings.HerSignatureFile, SignatureBitmapText, loadAnswer);
    }
    if (settings.PrintLogo || settings.TestPrintMode)
        logo = LoadWithAnswer(printer, settings.TestPrintMode ? testLogo : settings.LogoFile, LogoBitmapText,
                              loadAnswer);
    if (loadAnswer != mrIgnore) return;

    // Nothing is drawn off the envelope without a word: an item placed off it
    // stops the check before its job starts.
    struct TPlace {
        const char* Item;
        float H, V;
        bool Used;
    };
    const TPlace places[] = {
        {"date", geometry.MonthHorz, geometry.DateVert, true},
        {"payee", geometry.PayToHorz, geometry.PayToVert, true},
        {"memo", geometry.MemoHorz, geometry.SignatureVert, true},
        {"amount in figures", geometry.AmountNumHorz, geometry.AmountNumVert, true},
        {"amount in words", geometry.AmountTextHorz, geometry.AmountTextVert, true},
        {"signature", geometry.SignatureHorz, geometry.SignatureVert, signature != nullptr},
        {"logo", geometry.LogoHorz, geometry.LogoVert, logo != nullptr},
    };
    for (const TPlace& place : places) {
        if (!place.Used || layout.OnPaper(place.H, place.V)) continue;
        throw EPrinter(std::string("The check cannot be printed: its size setup places the ") + place.Item +
                       " off the envelope. Correct it in the Check Size setup");
    }

    printer.BeginDoc(job.Title.empty() ? std::string(CheckJobTitle) : job.Title);
    try {
        if (job.Begun) job.Begun(printer);
        printer.SetFont(CheckFontName, 10);

        // Date, ending at MonthHorz; a two-digit year on its own after the gap.
        const std::string dayText = monthName + std::to_string(day);
        const std::string dateText = settings.FourDigitYear ? dayText + ", " + std::to_string(year) : dayText;
        const TDotPoint date = layout.DateStart(printer.TextWidth(dateText));
        printer.TextOut(date.X, date.Y, dateText);
        if (!settings.FourDigitYear) {
            const TDotPoint yearAt = layout.YearStart();
            printer.TextOut(yearAt.X, yearAt.Y, std::to_string(year));
        }

        const TDotPoint payee = layout.At(geometry.PayToHorz, geometry.PayToVert);
        printer.TextOut(payee.X, payee.Y, check.Payee);

        // The memo goes on the signature line.
        const TDotPoint memo = layout.At(geometry.MemoHorz, geometry.SignatureVert);
        printer.TextOut(memo.X, memo.Y, check.Memo);

        const TDotPoint figures = layout.At(geometry.AmountNumHorz, geometry.AmountNumVert);
        printer.TextOut(figures.X, figures.Y, "$" + check.Amount);

        const std::string words = AmountToWords(check.Amount);
        if (layout.WordsNeedSmallFont(printer.TextWidth(words))) printer.SetFont(CheckFontName, 8);
        const TDotPoint wordsAt = layout.At(geometry.AmountTextHorz, geometry.AmountTextVert);
        printer.TextOut(wordsAt.X, wordsAt.Y, words);

        if (signature) {
            const TDotPoint at = layout.SignatureStart(signature->Height());
            printer.Draw(at.X, at.Y, *signature);
        }
        if (logo) {
            const TDotPoint at = layout.At(geometry.LogoHorz, geometry.LogoVert);
            printer.Draw(at.X, at.Y, *logo);
        }
    } catch (...) {
        // Nothing half-printed: the page is thrown away.
        printer.Abort();
        throw;
    }
    printer.EndDoc();
    // The check is printed when the print system has finished its job. A caller
    // that follows the job (a run with its journal) waits for it itself, once it
    // has noted the job's number in the queue.
    if (!job.Begun)
        WaitForJob(printer, printer.JobPlace(), testCheck ? std::string("Test check") : "Check " + std::to_string(check.Number));
}

std::string LastCheckFile()
{
    IPrinter* printer = Services().Printer;
    return printer ? printer->LastJobFile() : std::string();
}

std::string LastCheckFilesFolder()
{
    const std::string file = LastCheckFile();
    const auto slash = file.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : file.substr(0, slash);
}

std::string CheckFilesNote()
{
    const std::string folder = LastCheckFilesFolder();
    return folder.empty() ? std::string()
                          : "The checks were written as PDF files to the folder " + DisplayPath(folder) + ".";
}

void NoteCheckFiles(const std::string& fileBefore)
{
    const std::string file = LastCheckFile();
    if (file.empty() || file == fileBefore) return;
    FolderNote(CheckFilesNote(), LastCheckFilesFolder());
}

} // namespace Pellory
