#include "QtPrinter.h"

#include "QtForms.h"
#include "QtText.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Services.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageReader>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

#include <cups/cups.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Platform {

namespace {

// The CUPS options the printer dialog keeps on the print engine (name, value, name, value...).
const auto CupsOptionsKey = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// Texts are laid out at 720 dots per inch, where every point size is a whole
// number of pixels (Qt draws fonts at whole pixel sizes), and scaled to the
// printer's dots, so that widths follow the font's own metrics at any resolution.
constexpr double TextSpaceDpi = 720.0;

// The resolution of PDF output: that of a common office printer, so that a
// bitmap (one pixel per dot) comes out as it would on paper.
constexpr int PdfDpi = 600;

// The stem of the files of PDF jobs in the default folder.
const char* const DefaultFileStem = "Check";

QPageSize PageSizeOf(short paper)
{
    switch (paper) {
    case DMPAPER_ENV_DL: return QPageSize(QPageSize::EnvelopeDL);
    case DMPAPER_ENV_10: return QPageSize(QPageSize::Envelope10);
    case DMPAPER_A4: return QPageSize(QPageSize::A4);
    case DMPAPER_LETTER: return QPageSize(QPageSize::Letter);
    case DMPAPER_LEGAL: return QPageSize(QPageSize::Legal);
    default: return QPageSize();
    }
}

short PaperOf(const QPageSize& size)
{
    switch (size.id()) {
    case QPageSize::EnvelopeDL: return DMPAPER_ENV_DL;
    case QPageSize::Envelope10: return DMPAPER_ENV_10;
    case QPageSize::A4: return DMPAPER_A4;
    case QPageSize::Letter: return DMPAPER_LETTER;
    case QPageSize::Legal: return DMPAPER_LEGAL;
    default: return 0;
    }
}

// The paper a printer starts with: its own default, else the locale's.
QPageSize OwnPaper(const QPrinter& printer)
{
    if (printer.outputFormat() == QPrinter::NativeFormat) {
        const QPageSize size = QPrinterInfo::printerInfo(printer.printerName()).defaultPageSize();
        if (size.isValid()) return size;
    }
    return QPageSize(QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                                        : QPageSize::A4);
}

std::string ErrnoText(int err) { return std::strerror(err); }

class TQtBitmap : public IPrinterBitmap {
public:
    explicit TQtBitmap(QImage image) : Image(std::move(image)) {}
    int Width() const override { return Image.width(); }
    int Height() const override { return Image.height(); }
    QImage Image;
};

// A finished PDF ends with its end-of-file marker; a short write (a full disk)
// leaves a file without it. Answers the reason when it is not whole, else an
// empty text. With startWriteBack, the disk write of the file is started at
// once: waiting for it (fsync) would cost more than the whole page under a busy
// disk, and the file is whole before its name appears either way.
std::string CheckWrittenPdf(const QString& path, bool startWriteBack)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "the file cannot be read back: " + ErrnoText(errno);
    std::string why;
    struct stat info {};
    char tail[64];
    if (::fstat(fd, &info) != 0 || info.st_size < 16) why = "the file is incomplete";
    else {
        const off_t at = std::max<off_t>(0, info.st_size - static_cast<off_t>(sizeof tail));
        const ssize_t n = ::pread(fd, tail, sizeof tail, at);
        if (n <= 0 || std::string_view(tail, static_cast<std::size_t>(n)).find("%%EOF") == std::string_view::npos)
            why = "the file is incomplete";
        else if (startWriteBack)
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    ::close(fd);
    return why;
}

bool DiskFull(const QString& folder)
{
    struct statvfs fs {};
    return ::statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && fs.f_bavail == 0;
}

} // namespace

QPrinter& ApplicationPrinter()
{
    static QPrinter printer(QPrinter::HighResolution);
    static const bool once = [] {
        // Positions count from the paper's corner; the printable area's corner
        // is added from the physical offsets.
        printer.setFullPage(true);
        return true;
    }();
    (void)once;
    return printer;
}

TQtPrinter& QtPrinter()
{
    static TQtPrinter printer;
    return printer;
}

TQtPrinter::TQtPrinter() : printer_(ApplicationPrinter())
{
    // The face name the checks ask for is unknown to fontconfig, which would
    // fall back to a sans font; Liberation Serif has Times New Roman's metrics.
    if (QFont::substitutes(QStringLiteral("Times_New_Roman")).isEmpty())
        QFont::insertSubstitution(QStringLiteral("Times_New_Roman"), QStringLiteral("Liberation Serif"));
    if (QFont::substitutes(QStringLiteral("Times New Roman")).isEmpty())
        QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
    UseOwnResolution();
    if (WritesFiles()) printer_.setOutputFileName(DefaultSetupFile());
}

void TQtPrinter::UseOwnResolution()
{
    if (WritesFiles()) {
        if (printer_.resolution() != PdfDpi) printer_.setResolution(PdfDpi);
        return;
    }
    // A printer's resolution is its driver's default; a resolution set for
    // another printer would otherwise carry over to it.
    QPrinter fresh(QPrinter::HighResolution);
    fresh.setPrinterName(printer_.printerName());
    if (fresh.outputFormat() == QPrinter::NativeFormat && fresh.resolution() != printer_.resolution())
        printer_.setResolution(fresh.resolution());
}

TQtPrinter::~TQtPrinter()
{
    // At the program's end: a job left open is thrown away; the QPrinter is not touched any more.
    if (painter_) painter_->end();
    if (!tempFile_.isEmpty()) QFile::remove(tempFile_);
    if (!tempFolder_.isEmpty()) QDir().rmdir(tempFolder_);
}

bool TQtPrinter::WritesFiles() const { return printer_.outputFormat() == QPrinter::PdfFormat; }

std::string TQtPrinter::FileFolder() const
{
    if (!userFile_.isEmpty()) return QToPath(QFileInfo(userFile_).absolutePath());
    if (!defaultFolder_.empty()) return defaultFolder_;
    return ExecutableDirectory() + "/Checks";
}

QString TQtPrinter::DefaultSetupFile() const
{
    const std::string folder = defaultFolder_.empty() ? ExecutableDirectory() + "/Checks" : defaultFolder_;
    return PathToQ(folder) + QLatin1Char('/') + QLatin1String(DefaultFileStem) + QLatin1String(".pdf");
}

void TQtPrinter::SetDefaultFileFolder(const std::string& folder)
{
    if (folder == defaultFolder_) return;
    defaultFolder_ = folder;
    if (WritesFiles() && userFile_.isEmpty() && !Printing()) printer_.setOutputFileName(DefaultSetupFile());
}

std::string TQtPrinter::Description()
{
    if (WritesFiles()) return "PDF files in " + FileFolder();
    return QToPath(printer_.printerName());
}

void TQtPrinter::TakeRecord()
{
    const QPageLayout layout = printer_.pageLayout();
    record_.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_DEFAULTSOURCE;
    record_.dmOrientation = layout.orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    record_.dmPaperSize = PaperOf(layout.pageSize());
    record_.dmDefaultSource = DMBIN_AUTO;
    haveRecord_ = true;
}

void TQtPrinter::ApplyRecord()
{
    if (record_.dmFields & DM_PAPERSIZE) {
        const QPageSize size = PageSizeOf(record_.dmPaperSize);
        if (size.isValid() && !printer_.pageLayout().pageSize().isEquivalentTo(size)) printer_.setPageSize(size);
    }
    if (record_.dmFields & DM_ORIENTATION) {
        const auto orientation =
            record_.dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait;
        if (printer_.pageLayout().orientation() != orientation) printer_.setPageOrientation(orientation);
    }
}

void TQtPrinter::RequireUsable() const
{
    if (WritesFiles()) return;
    const QByteArray name = printer_.printerName().section(QLatin1Char('/'), 0, 0).toLocal8Bit();
    cups_dest_t* dest = name.isEmpty() ? nullptr : cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (!dest) {
        const std::string why = cupsLastErrorString() ? cupsLastErrorString() : "";
        throw EPrinter("The printer \"" + name.toStdString() + "\" is not available" + (why.empty() ? "" : ": " + why));
    }
    cupsFreeDests(1, dest);
}

void TQtPrinter::Select()
{
    if (Printing()) throw EPrinter("Printing in progress");
    RequireUsable();
    if (!haveRecord_) TakeRecord();
    ApplyRecord();
}

TDevMode* TQtPrinter::DevMode()
{
    if (!haveRecord_) TakeRecord();
    return &record_;
}

int TQtPrinter::GetDeviceCaps(TDeviceCap index)
{
    if (!WritesFiles() && printer_.printerName().isEmpty()) throw EPrinter("There is no default printer currently selected");
    const int dpi = printer_.resolution();
    QPageLayout layout = printer_.pageLayout();
    layout.setUnits(QPageLayout::Point);
    const QMarginsF margins = layout.minimumMargins();
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return dpi;
    case PHYSICALOFFSETX: return static_cast<int>(std::lround(margins.left() * dpi / 72.0));
    case PHYSICALOFFSETY: return static_cast<int>(std::lround(margins.top() * dpi / 72.0));
    }
    return 0;
}

QString TQtPrinter::NextFileName(const QString& folder, const QString& stem)
{
    // Date, time and a number within the second: the files sort in printing
    // order and never overwrite one another.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    if (stamp == lastStamp_) ++sequence_;
    else {
        lastStamp_ = stamp;
        sequence_ = 1;
    }
    for (;; ++sequence_) {
        const QString name = QStringLiteral("%1/%2-%3-%4.pdf").arg(folder, stem, stamp).arg(sequence_, 4, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(name)) return name;
    }
}

void TQtPrinter::BeginDoc(const std::string& title)
{
    if (Printing()) throw EPrinter("Printing in progress");
    RequireUsable();
    if (!haveRecord_) TakeRecord();
    ApplyRecord();
    jobToFile_ = WritesFiles();
    title_ = AnsiToQ(title);

    if (jobToFile_) {
        const QString target = userFile_.isEmpty() ? DefaultSetupFile() : userFile_;
        const QFileInfo info(target);
        const QString folder = info.absolutePath();
        if (!QDir().mkpath(folder))
            throw EPrinter("The folder " + QToPath(folder) + " for the check files cannot be created");
        // What a job that was killed while being written left behind: never a
        // check, only its unfinished file.
        QDir dir(folder);
        for (const QString& leftover :
             dir.entryList(QStringList {QStringLiteral(".*.pdf.part")}, QDir::Files | QDir::Hidden | QDir::System))
            dir.remove(leftover);
        finalFile_ = NextFileName(folder, info.completeBaseName().isEmpty() ? QString::fromLatin1(DefaultFileStem)
                                                                           : info.completeBaseName());
        // Written beside its final name and renamed when complete, so that a
        // check file is there whole or not at all.
        tempFile_ = folder + QLatin1String("/.") + QFileInfo(finalFile_).fileName() + QLatin1String(".part");
    } else {
        finalFile_.clear();
        // A folder of the job's own, so that the document keeps the job's title
        // as its name (without ".pdf", which would turn the printer into a PDF writer).
        QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/pellory-job-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw EPrinter("The check for the printer \"" + QToPath(printer_.printerName()) +
                           "\" cannot be prepared: " + ErrnoText(errno));
        tempFolder_ = QFile::decodeName(pattern);
        tempFile_ = tempFolder_ + QLatin1Char('/') + (title_.isEmpty() ? QStringLiteral("Check") : QString(title_).replace(QLatin1Char('/'), QLatin1Char('_')));
    }

    // The engine writes the job to the file (its name keeps the format as it is).
    printer_.setDocName(title_);
    printer_.setOutputFileName(tempFile_);
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(&printer_)) {
        painter_.reset();
        // The engine does not say why; the file system does.
        std::string why;
        const int fd = ::open(QFile::encodeName(tempFile_).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) why = ": " + ErrnoText(errno);
        else ::close(fd);
        const std::string message = jobToFile_ ? "The check file " + QToPath(finalFile_) + " cannot be created" + why
                                               : "The check cannot be started on the printer \"" +
                                                     QToPath(printer_.printerName()) + "\"" + why;
        Discard();
        throw EPrinter(message);
    }
    painter_->setRenderHint(QPainter::LosslessImageRendering, true);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
    // GDI's origin is the corner of the printable area.
    painter_->translate(GetDeviceCaps(PHYSICALOFFSETX), GetDeviceCaps(PHYSICALOFFSETY));
    dotsScale_ = printer_.resolution() / TextSpaceDpi;
    SetFont(fontName_.empty() ? "Times_New_Roman" : fontName_, points_);
}

void TQtPrinter::Discard()
{
    if (painter_) {
        painter_->end();
        painter_.reset();
    }
    if (!tempFile_.isEmpty()) {
        QFile::remove(tempFile_);
        tempFile_.clear();
    }
    if (!tempFolder_.isEmpty()) {
        QDir().rmdir(tempFolder_);
        tempFolder_.clear();
    }
    // Outside a job the printer names its PDF target (for the setup dialog) or nothing.
    if (WritesFiles()) printer_.setOutputFileName(userFile_.isEmpty() ? DefaultSetupFile() : userFile_);
    else if (!printer_.outputFileName().isEmpty()) printer_.setOutputFileName(QString());
}

void TQtPrinter::Abort() { Discard(); }

void TQtPrinter::EndDoc()
{
    if (!painter_) throw EPrinter("Printer is not currently printing");
    const bool ended = painter_->end();
    painter_.reset();
    try {
        if (!ended) {
            throw EPrinter(jobToFile_ ? "The check could not be written to the file " + QToPath(finalFile_)
                                      : "The check could not be printed on the printer \"" +
                                            QToPath(printer_.printerName()) + "\"");
        }
        if (jobToFile_) FinishFile();
        else FinishCups();
    } catch (...) {
        Discard();
        throw;
    }
    Discard();
}

void TQtPrinter::FinishFile()
{
    const QString folder = QFileInfo(finalFile_).absolutePath();
    std::string why = CheckWrittenPdf(tempFile_, true);
    if (!why.empty() && DiskFull(folder)) why = "the disk is full";
    if (why.empty() && std::rename(QFile::encodeName(tempFile_).constData(), QFile::encodeName(finalFile_).constData()) != 0)
        why = ErrnoText(errno);
    if (!why.empty()) throw EPrinter("The check could not be written to the file " + QToPath(finalFile_) + ": " + why);
    tempFile_.clear();
    lastJobFile_ = QToPath(finalFile_);
    lastJobId_ = 0;
}

void TQtPrinter::FinishCups()
{
    const QString printerName = printer_.printerName();
    const std::string shown = QToPath(printerName);
    const std::string why = CheckWrittenPdf(tempFile_, false);
    if (!why.empty()) throw EPrinter("The check could not be printed on the printer \"" + shown + "\": " + why);

    // The options Qt would send, those chosen in the setup dialog, and the
    // paper source of the device settings record.
    cups_option_t* options = nullptr;
    int count = 0;
    const QPageLayout layout = printer_.pageLayout();
    count = cupsAddOption("media", layout.pageSize().key().toLocal8Bit().constData(), count, &options);
    if (layout.orientation() == QPageLayout::Landscape) count = cupsAddOption("landscape", "true", count, &options);
    switch (printer_.duplex()) {
    case QPrinter::DuplexLongSide: count = cupsAddOption("sides", "two-sided-long-edge", count, &options); break;
    case QPrinter::DuplexShortSide: count = cupsAddOption("sides", "two-sided-short-edge", count, &options); break;
    case QPrinter::DuplexAuto:
        count = cupsAddOption("sides",
                              layout.orientation() == QPageLayout::Portrait ? "two-sided-long-edge" : "two-sided-short-edge",
                              count, &options);
        break;
    default: count = cupsAddOption("sides", "one-sided", count, &options); break;
    }
    const QStringList chosen = printer_.printEngine()->property(CupsOptionsKey).toStringList();
    for (int i = 0; i + 1 < chosen.size(); i += 2)
        count = cupsAddOption(chosen[i].toLocal8Bit().constData(), chosen[i + 1].toLocal8Bit().constData(), count, &options);
    if ((record_.dmFields & DM_DEFAULTSOURCE) && record_.dmDefaultSource == DMBIN_ENVELOPE)
        count = cupsAddOption("InputSlot", "Envelope", count, &options);

    const QByteArray queue = printerName.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.constData(), QFile::encodeName(tempFile_).constData(),
                                   title_.toLocal8Bit().constData(), count, options);
    cupsFreeOptions(count, options);
    if (job <= 0) {
        const char* error = cupsLastErrorString();
        throw EPrinter("The printer \"" + shown + "\" did not take the check: " + (error ? error : "unknown error"));
    }
    lastJobId_ = job;
    lastJobFile_.clear();
}

void TQtPrinter::SetFont(const std::string& name, int points)
{
    fontName_ = name;
    points_ = points;
    font_ = QFont(AnsiToQ(name));
    font_.setPixelSize(static_cast<int>(std::lround(points * TextSpaceDpi / 72.0)));
    font_.setStyle(QFont::StyleNormal);
    font_.setWeight(QFont::Normal);
    // Outline metrics, no kerning: widths are the font's own advances, as the
    // stock's layout expects.
    font_.setHintingPreference(QFont::PreferNoHinting);
    font_.setKerning(false);
}

int TQtPrinter::TextWidth(const std::string& text)
{
    const QFontMetricsF metrics(font_);
    return static_cast<int>(std::lround(metrics.horizontalAdvance(AnsiToQ(text)) * (printer_.resolution() / TextSpaceDpi)));
}

void TQtPrinter::TextOut(int x, int y, const std::string& text)
{
    if (!painter_) throw EPrinter("Printer is not currently printing");
    const QString shown = AnsiToQ(text);
    const QFontMetricsF metrics(font_);
    painter_->save();
    painter_->translate(x, y);
    painter_->scale(dotsScale_, dotsScale_);
    painter_->setFont(font_);
    // The text's cell is opaque white behind black characters.
    painter_->fillRect(QRectF(0, 0, metrics.horizontalAdvance(shown), metrics.height()), Qt::white);
    painter_->setPen(Qt::black);
    painter_->drawText(QPointF(0, metrics.ascent()), shown);
    painter_->restore();
}

void TQtPrinter::Draw(int x, int y, const IPrinterBitmap& bitmap)
{
    if (!painter_) throw EPrinter("Printer is not currently printing");
    const auto* picture = dynamic_cast<const TQtBitmap*>(&bitmap);
    if (!picture) return;
    // One bitmap pixel per printer dot.
    painter_->drawImage(QPointF(x, y), picture->Image);
}

std::unique_ptr<IPrinterBitmap> TQtPrinter::LoadBitmap(const std::string& path)
{
    QFile file(PathToQ(path));
    if (!file.open(QIODevice::ReadOnly)) throw EFOpenError("Cannot open file " + path);
    QImageReader reader(&file, "bmp");
    QImage image = reader.read();
    if (image.isNull()) throw EInvalidGraphic("Bitmap image is not valid");
    // Copied opaquely: no transparency, and no one-bit stencils that would
    // let the paper show through where the bitmap is white.
    if (image.depth() == 1) image = image.convertToFormat(image.allGray() ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    else if (image.hasAlphaChannel()) image = image.convertToFormat(QImage::Format_RGB32);
    return std::make_unique<TQtBitmap>(std::move(image));
}

void TQtPrinter::Choose(const QString& printerName, const QString& pdfFile)
{
    if (Printing()) throw EPrinter("Printing in progress");
    if (printerName.isEmpty()) {
        printer_.setOutputFormat(QPrinter::PdfFormat);
        userFile_ = pdfFile;
        printer_.setOutputFileName(userFile_.isEmpty() ? DefaultSetupFile() : userFile_);
    } else {
        printer_.setOutputFileName(QString());
        printer_.setPrinterName(printerName);
    }
    SetupChanged(true);
}

void TQtPrinter::SetupChanged(bool printerChanged)
{
    if (WritesFiles()) {
        const QString chosen = printer_.outputFileName();
        userFile_ = chosen.isEmpty() || chosen == DefaultSetupFile() ? QString() : chosen;
        printer_.setOutputFileName(userFile_.isEmpty() ? DefaultSetupFile() : userFile_);
    }
    if (printerChanged) {
        UseOwnResolution();
        // A printer chosen anew starts from its own record.
        printer_.setPageSize(OwnPaper(printer_));
        printer_.setPageOrientation(QPageLayout::Portrait);
    }
    TakeRecord();
}

bool PrinterSetupDialog(QWidget* parent)
{
    TQtPrinter& printer = QtPrinter();
    QPrinter& target = ApplicationPrinter();
    const QPrinter::OutputFormat wasFormat = target.outputFormat();
    const QString wasName = target.printerName();
    const QString wasFile = target.outputFileName();
    const QString defaultFile = printer.DefaultSetupFile();
    // The dialog checks that the PDF file can be written; its folder must exist.
    QDir().mkpath(QFileInfo(defaultFile).absolutePath());

    QPrintDialog dialog(&target, parent);
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    // A setup dialog: it confirms the choice and prints nothing.
    for (auto* buttons : dialog.findChildren<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("OK"));
    if (auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"))) {
        if (wasFormat != QPrinter::PdfFormat || wasFile.isEmpty()) file->setText(defaultFile);
        // The whole path of the check files shows.
        WidenForText(&dialog, file);
    }
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (accepted) {
        const bool changed = wasFormat != target.outputFormat() ||
                             (target.outputFormat() == QPrinter::NativeFormat && wasName != target.printerName());
        printer.SetupChanged(changed);
    } else {
        // A cancelled dialog leaves the printer as it was.
        if (wasFormat == QPrinter::PdfFormat) {
            target.setOutputFormat(QPrinter::PdfFormat);
            target.setOutputFileName(wasFile);
        } else if (target.printerName() != wasName || target.outputFormat() != wasFormat) {
            target.setOutputFileName(QString());
            target.setPrinterName(wasName);
        }
    }
    if (Services().App) Services().App->ModalClosed();
    return accepted;
}

} // namespace Platform
