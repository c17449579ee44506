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
#include <dlfcn.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <cstdio>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Platform {

namespace {

// libcups, loaded at the first job that goes to a print queue rather than with
// the program: with its own libraries it is a large part of the start-up's
// linking, and a run that writes PDF files never needs it.
namespace Cups {

void* Library()
{
    static void* const library = [] {
        void* l = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
        return l ? l : ::dlopen("libcups.so", RTLD_NOW | RTLD_LOCAL);
    }();
    return library;
}

template <typename F>
F* Symbol(const char* name)
{
    void* library = Library();
    void* symbol = library ? ::dlsym(library, name) : nullptr;
    if (!symbol) throw EPrinter(std::string("The print system's library cannot be used: libcups.so.2 has no ") + name);
    return reinterpret_cast<F*>(symbol);
}

#define PELLORY_CUPS_CALL(name)                                   \
    template <typename... A>                                      \
    auto name(A... a)                                             \
    {                                                             \
        static auto* const function = Symbol<decltype(::name)>(#name); \
        return function(a...);                                    \
    }
PELLORY_CUPS_CALL(cupsAddOption)
PELLORY_CUPS_CALL(cupsCancelJob2)
PELLORY_CUPS_CALL(cupsDoRequest)
PELLORY_CUPS_CALL(cupsFreeDests)
PELLORY_CUPS_CALL(cupsFreeJobs)
PELLORY_CUPS_CALL(cupsFreeOptions)
PELLORY_CUPS_CALL(cupsGetJobs2)
PELLORY_CUPS_CALL(cupsGetNamedDest)
PELLORY_CUPS_CALL(cupsGetOption)
PELLORY_CUPS_CALL(cupsLastErrorString)
PELLORY_CUPS_CALL(cupsPrintFile2)
PELLORY_CUPS_CALL(cupsUser)
PELLORY_CUPS_CALL(httpAssembleURIf)
PELLORY_CUPS_CALL(ippAddString)
PELLORY_CUPS_CALL(ippAddStrings)
PELLORY_CUPS_CALL(ippDelete)
PELLORY_CUPS_CALL(ippFindAttribute)
PELLORY_CUPS_CALL(ippGetCount)
PELLORY_CUPS_CALL(ippGetInteger)
PELLORY_CUPS_CALL(ippGetStatusCode)
PELLORY_CUPS_CALL(ippGetString)
PELLORY_CUPS_CALL(ippNewRequest)
#undef PELLORY_CUPS_CALL

} // namespace Cups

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
// leaves a file without it. Answers the reason when the file open as fd is not
// whole, else an empty text. With startWriteBack, the disk write of the file is
// started at once: waiting for it (fsync) would cost more than the whole page
// under a busy disk, and the file is whole before its name appears either way.
std::string CheckWrittenPdf(int fd, bool startWriteBack)
{
    struct stat info {};
    char tail[64];
    if (::fstat(fd, &info) != 0 || info.st_size < 16) return "the file is incomplete";
    const off_t at = std::max<off_t>(0, info.st_size - static_cast<off_t>(sizeof tail));
    const ssize_t n = ::pread(fd, tail, sizeof tail, at);
    if (n <= 0 || std::string_view(tail, static_cast<std::size_t>(n)).find("%%EOF") == std::string_view::npos)
        return "the file is incomplete";
    if (startWriteBack) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    return {};
}

// The same for the file at path, opened for it.
std::string CheckWrittenPdf(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "the file cannot be read back: " + ErrnoText(errno);
    std::string why = CheckWrittenPdf(fd, false);
    ::close(fd);
    return why;
}

// Makes the folder of the check files where it is missing, readable by the
// user only (checks show names, amounts and signatures); the folders above it
// get the usual mode. An existing folder is left as it is.
bool MakeCheckFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir()) return true;
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QDir().mkpath(parent)) return false;
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || (errno == EEXIST && QFileInfo(folder).isDir());
}

bool DiskFull(const QString& folder)
{
    struct statvfs fs {};
    return ::statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && fs.f_bavail == 0;
}

// Gives the printer a new engine of its kind after a job that did not finish.
// Qt's PDF engine (the one behind CUPS jobs too) keeps the error of a write
// that failed (a full disk) in its output stream, and from then on writes
// nothing of any later job. What was set through the QPrinter (paper,
// orientation, resolution, full page, file, printer) moves to the new engine;
// the CUPS options of the setup dialog, which it keeps on the engine itself,
// are moved here. A printer that CUPS no longer knows keeps its engine: it
// cannot be chosen again by its name.
void RenewEngine(QPrinter& printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        // Another PDF version is another engine.
        const QPrinter::PdfVersion version = printer.pdfVersion();
        printer.setPdfVersion(version == QPrinter::PdfVersion_1_6 ? QPrinter::PdfVersion_1_4 : QPrinter::PdfVersion_1_6);
        printer.setPdfVersion(version);
        return;
    }
    const QString name = printer.printerName();
    if (name.isEmpty() || QPrinterInfo::printerInfo(name).isNull()) return;
    const QVariant options = printer.printEngine()->property(CupsOptionsKey);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPrinterName(name);
    if (options.isValid()) printer.printEngine()->setProperty(CupsOptionsKey, options);
}

} // namespace

QPrinter& ApplicationPrinter() { return QtPrinter().Device(); }

TQtPrinter& QtPrinter()
{
    static TQtPrinter printer;
    return printer;
}

TQtPrinter::TQtPrinter()
{
    // The face name the checks ask for is unknown to fontconfig, which would
    // fall back to a sans font; Liberation Serif has Times New Roman's metrics.
    if (QFont::substitutes(QStringLiteral("Times_New_Roman")).isEmpty())
        QFont::insertSubstitution(QStringLiteral("Times_New_Roman"), QStringLiteral("Liberation Serif"));
    if (QFont::substitutes(QStringLiteral("Times New Roman")).isEmpty())
        QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
}

QPrinter& TQtPrinter::Device() const
{
    // Made at its first use rather than at start-up: making it asks the print
    // system for its printers and their defaults.
    if (!device_) {
        device_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // Positions count from the paper's corner; the printable area's corner
        // is added from the physical offsets.
        device_->setFullPage(true);
        auto* self = const_cast<TQtPrinter*>(this);
        self->UseOwnResolution();
        if (WritesFiles()) device_->setOutputFileName(DefaultSetupFile());
    }
    return *device_;
}

void TQtPrinter::UseOwnResolution()
{
    if (WritesFiles()) {
        if (Device().resolution() != PdfDpi) Device().setResolution(PdfDpi);
        return;
    }
    // A printer's resolution is its driver's default; a resolution set for
    // another printer would otherwise carry over to it.
    QPrinter fresh(QPrinter::HighResolution);
    fresh.setPrinterName(Device().printerName());
    if (fresh.outputFormat() == QPrinter::NativeFormat && fresh.resolution() != Device().resolution())
        Device().setResolution(fresh.resolution());
}

TQtPrinter::~TQtPrinter()
{
    // At the program's end: a job left open is thrown away; the QPrinter is not touched any more.
    if (painter_) painter_->end();
    if (!tempFile_.isEmpty()) QFile::remove(tempFile_);
    if (reserveFd_ >= 0) ::close(reserveFd_);
    if (!tempFolder_.isEmpty()) QDir().rmdir(tempFolder_);
}

bool TQtPrinter::WritesFiles() const { return Device().outputFormat() == QPrinter::PdfFormat; }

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
    if (WritesFiles() && userFile_.isEmpty() && !Printing()) Device().setOutputFileName(DefaultSetupFile());
}

std::string TQtPrinter::Description()
{
    if (WritesFiles()) return "PDF files in " + FileFolder();
    return QToPath(Device().printerName());
}

void TQtPrinter::TakeRecord()
{
    const QPageLayout layout = Device().pageLayout();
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
        if (size.isValid() && !Device().pageLayout().pageSize().isEquivalentTo(size)) Device().setPageSize(size);
    }
    if (record_.dmFields & DM_ORIENTATION) {
        const auto orientation =
            record_.dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait;
        if (Device().pageLayout().orientation() != orientation) Device().setPageOrientation(orientation);
    }
}

void TQtPrinter::RequireUsable() const
{
    if (WritesFiles()) return;
    const QByteArray name = Device().printerName().section(QLatin1Char('/'), 0, 0).toLocal8Bit();
    cups_dest_t* dest = name.isEmpty() ? nullptr : Cups::cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (!dest) {
        const std::string why = Cups::cupsLastErrorString() ? Cups::cupsLastErrorString() : "";
        throw EPrinter("The printer \"" + name.toStdString() + "\" is not available" + (why.empty() ? "" : ": " + why));
    }
    Cups::cupsFreeDests(1, dest);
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
    if (!WritesFiles() && Device().printerName().isEmpty()) throw EPrinter("There is no default printer currently selected");
    const int dpi = Device().resolution();
    QPageLayout layout = Device().pageLayout();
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

namespace {

// The hidden temporary file of a PDF job beside its final name.
QString TempNameOf(const QString& finalFile)
{
    const QFileInfo info(finalFile);
    return info.absolutePath() + QLatin1String("/.") + info.fileName() + QLatin1String(".part");
}

bool PathExists(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 || errno != ENOENT;
}

// Creates the temporary file of a job under its name, already locked and
// readable by the user only, or answers -1 with errno (EEXIST when another job
// has the name). An unnamed file is locked first and then linked in, so that no
// other process ever sees it unlocked or with wider rights; where the file
// system has no unnamed files, the file is created and locked at once.
int CreateLocked(const QString& folder, const QByteArray& path)
{
    int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // The rights are set on the file itself, whatever the umask leaves of them.
        if (::fchmod(fd, 0600) == 0 && ::flock(fd, LOCK_EX) == 0) {
            // Linked by its descriptor; a kernel that does not allow that to
            // the file's owner (before Linux 6.10) takes it through /proc.
            if (::linkat(fd, "", AT_FDCWD, path.constData(), AT_EMPTY_PATH) == 0) return fd;
            if (errno == ENOENT || errno == EPERM) {
                const std::string self = "/proc/self/fd/" + std::to_string(fd);
                if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) == 0) return fd;
            }
        }
        const int err = errno;
        ::close(fd);
        errno = err;
        if (err != ENOENT && err != EPERM && err != EOPNOTSUPP && err != EINVAL) return -1;
    }
    fd = ::open(path.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    ::fchmod(fd, 0600);
    ::flock(fd, LOCK_EX);
    return fd;
}

// Moves the finished temporary file to its final name, never over a file
// that is there (renameat2 with RENAME_NOREPLACE, or a link where the file
// system has no such rename).
int MoveNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(from.constData(), to.constData()) != 0) return errno;
    ::unlink(from.constData());
    return 0;
}

} // namespace

void TQtPrinter::ReserveFileName(const QString& folder, const QString& stem)
{
    // Date, time and a number within the second: the files sort in printing
    // order. A name is this job's once its temporary file has been created
    // under it, locked, and no finished file of another job has the name.
    // The local time is written out once a second: the checks of a run come
    // faster than that.
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    if (second != stampSecond_) {
        stampSecond_ = second;
        stampText_ = QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    }
    const QString stamp = stampText_;
    if (stamp == lastStamp_) ++sequence_;
    else {
        lastStamp_ = stamp;
        sequence_ = 1;
    }
    for (;; ++sequence_) {
        const QString name = QStringLiteral("%1/%2-%3-%4.pdf").arg(folder, stem, stamp).arg(sequence_, 4, 10, QLatin1Char('0'));
        const QByteArray finalPath = QFile::encodeName(name);
        if (PathExists(finalPath)) continue;
        const QString temp = TempNameOf(name);
        const int fd = CreateLocked(folder, QFile::encodeName(temp));
        if (fd < 0) {
            if (errno == EEXIST) continue;
            throw EPrinter("The check file " + QToPath(name) + " cannot be created: " + ErrnoText(errno));
        }
        // Another job may have finished this name between the look and the reservation.
        if (PathExists(finalPath)) {
            ::unlink(QFile::encodeName(temp).constData());
            ::close(fd);
            continue;
        }
        finalFile_ = name;
        tempFile_ = temp;
        reserveFd_ = fd;
        return;
    }
}

void TQtPrinter::CleanLeftovers(const QString& folder)
{
    // A job that was killed while being written left its unfinished file, never
    // a check. The file of a job still being written is locked by its process.
    if (cleanedFolders_.contains(folder)) return;
    cleanedFolders_.append(folder);
    QDir dir(folder);
    for (const QString& leftover :
         dir.entryList(QStringList {QStringLiteral(".*.pdf.part")}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QByteArray path = QFile::encodeName(dir.filePath(leftover));
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat held {}, now {};
        // Still the same file under the name once it is locked: a job that ended left it.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &now) == 0 &&
            held.st_ino == now.st_ino && held.st_dev == now.st_dev)
            ::unlink(path.constData());
        ::close(fd);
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
        if (!MakeCheckFolder(folder))
            throw EPrinter("The folder " + QToPath(folder) + " for the check files cannot be created");
        CleanLeftovers(folder);
        // Written beside its final name and renamed when complete, so that a
        // check file is there whole or not at all.
        ReserveFileName(folder, info.completeBaseName().isEmpty() ? QString::fromLatin1(DefaultFileStem)
                                                                  : info.completeBaseName());
        place_ = TJobPlace {TJobPlace::File, QToPath(finalFile_), 0, title};
    } else {
        finalFile_.clear();
        // A folder of the job's own, so that the document keeps the job's title
        // as its name (without ".pdf", which would turn the printer into a PDF writer).
        QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/pellory-job-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw EPrinter("The check for the printer \"" + QToPath(Device().printerName()) +
                           "\" cannot be prepared: " + ErrnoText(errno));
        tempFolder_ = QFile::decodeName(pattern);
        tempFile_ = tempFolder_ + QLatin1Char('/') + (title_.isEmpty() ? QStringLiteral("Check") : QString(title_).replace(QLatin1Char('/'), QLatin1Char('_')));
        // The queue's title of the job is its own, so that the job can be found
        // again by it when its number was not kept.
        const std::string queueTitle = (title.empty() ? std::string("Check") : AnsiToQ(title).toUtf8().toStdString()) + " [" +
                                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString() +
                                       "-" + std::to_string(::getpid()) + "-" + std::to_string(++titleSequence_) + "]";
        place_ = TJobPlace {TJobPlace::Queue, QToPath(Device().printerName().section(QLatin1Char('/'), 0, 0)), 0, queueTitle};
    }

    // The engine writes the job to the file (its name keeps the format as it is).
    Device().setDocName(title_);
    Device().setOutputFileName(tempFile_);
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(&Device())) {
        painter_.reset();
        // The engine does not say why; the file system does.
        std::string why;
        const int fd = ::open(QFile::encodeName(tempFile_).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) why = ": " + ErrnoText(errno);
        else ::close(fd);
        const std::string message = jobToFile_ ? "The check file " + QToPath(finalFile_) + " cannot be created" + why
                                               : "The check cannot be started on the printer \"" +
                                                     QToPath(Device().printerName()) + "\"" + why;
        Discard();
        throw EPrinter(message);
    }
    // A check file is the user's alone, whatever the folder allows: its
    // temporary file was made so (CreateLocked), and the engine writes into it.
    painter_->setRenderHint(QPainter::LosslessImageRendering, true);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
    // GDI's origin is the corner of the printable area.
    painter_->translate(GetDeviceCaps(PHYSICALOFFSETX), GetDeviceCaps(PHYSICALOFFSETY));
    dotsScale_ = Device().resolution() / TextSpaceDpi;
    advances_.clear();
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
    if (reserveFd_ >= 0) {
        ::close(reserveFd_);
        reserveFd_ = -1;
    }
    if (!tempFolder_.isEmpty()) {
        QDir().rmdir(tempFolder_);
        tempFolder_.clear();
    }
    // Outside a job the printer names its PDF target (for the setup dialog) or nothing.
    if (WritesFiles()) Device().setOutputFileName(userFile_.isEmpty() ? DefaultSetupFile() : userFile_);
    else if (!Device().outputFileName().isEmpty()) Device().setOutputFileName(QString());
}

void TQtPrinter::Abort()
{
    const bool started = Printing();
    Discard();
    if (started) RenewEngine(Device());
}

void TQtPrinter::EndDoc()
{
    if (!painter_) throw EPrinter("Printer is not currently printing");
    const bool ended = painter_->end();
    painter_.reset();
    try {
        if (!ended) {
            throw EPrinter(jobToFile_ ? "The check could not be written to the file " + QToPath(finalFile_)
                                      : "The check could not be printed on the printer \"" +
                                            QToPath(Device().printerName()) + "\"");
        }
        if (jobToFile_) FinishFile();
        else FinishCups();
    } catch (...) {
        Discard();
        RenewEngine(Device());
        throw;
    }
    Discard();
}

void TQtPrinter::FinishFile()
{
    const QString folder = QFileInfo(finalFile_).absolutePath();
    // Read back through the reservation, which holds the temporary file the
    // engine wrote under its name: no other job touches a file that is locked.
    std::string why = CheckWrittenPdf(reserveFd_, true);
    if (!why.empty() && DiskFull(folder)) why = "the disk is full";
    if (why.empty()) {
        const int err = MoveNoReplace(QFile::encodeName(tempFile_), QFile::encodeName(finalFile_));
        if (err == EEXIST) why = "another file took its name";
        else if (err != 0) why = ErrnoText(err);
    }
    if (!why.empty()) throw EPrinter("The check could not be written to the file " + QToPath(finalFile_) + ": " + why);
    tempFile_.clear();
    lastJobFile_ = QToPath(finalFile_);
    lastJobId_ = 0;
}

void TQtPrinter::FinishCups()
{
    const QString printerName = Device().printerName();
    const std::string shown = QToPath(printerName);
    const std::string why = CheckWrittenPdf(tempFile_);
    if (!why.empty()) throw EPrinter("The check could not be printed on the printer \"" + shown + "\": " + why);

    // The options Qt would send, those chosen in the setup dialog, and the
    // paper source of the device settings record.
    cups_option_t* options = nullptr;
    int count = 0;
    const QPageLayout layout = Device().pageLayout();
    count = Cups::cupsAddOption("media", layout.pageSize().key().toLocal8Bit().constData(), count, &options);
    if (layout.orientation() == QPageLayout::Landscape) count = Cups::cupsAddOption("landscape", "true", count, &options);
    switch (Device().duplex()) {
    case QPrinter::DuplexLongSide: count = Cups::cupsAddOption("sides", "two-sided-long-edge", count, &options); break;
    case QPrinter::DuplexShortSide: count = Cups::cupsAddOption("sides", "two-sided-short-edge", count, &options); break;
    case QPrinter::DuplexAuto:
        count = Cups::cupsAddOption("sides",
                              layout.orientation() == QPageLayout::Portrait ? "two-sided-long-edge" : "two-sided-short-edge",
                              count, &options);
        break;
    default: count = Cups::cupsAddOption("sides", "one-sided", count, &options); break;
    }
    const QStringList chosen = Device().printEngine()->property(CupsOptionsKey).toStringList();
    for (int i = 0; i + 1 < chosen.size(); i += 2)
        count = Cups::cupsAddOption(chosen[i].toLocal8Bit().constData(), chosen[i + 1].toLocal8Bit().constData(), count, &options);
    if ((record_.dmFields & DM_DEFAULTSOURCE) && record_.dmDefaultSource == DMBIN_ENVELOPE)
        count = Cups::cupsAddOption("InputSlot", "Envelope", count, &options);

    const QByteArray queue = printerName.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
    const int job = Cups::cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.constData(), QFile::encodeName(tempFile_).constData(),
                                   place_.Title.c_str(), count, options);
    Cups::cupsFreeOptions(count, options);
    if (job <= 0) {
        const char* error = Cups::cupsLastErrorString();
        throw EPrinter("The printer \"" + shown + "\" did not take the check: " + (error ? error : "unknown error"));
    }
    lastJobId_ = job;
    lastJobFile_.clear();
    place_.JobId = job;
}

namespace {

// The number of the queue's job with the title, the latest one when there are
// several; 0 when the queue has none, -1 when the scheduler cannot be asked.
int FindJobByTitle(const std::string& queue, const std::string& title)
{
    cups_job_t* jobs = nullptr;
    const int count = Cups::cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    if (count < 0) return -1;
    int found = 0;
    for (int i = 0; i < count; ++i)
        if (jobs[i].title && title == jobs[i].title && jobs[i].id > found) found = jobs[i].id;
    Cups::cupsFreeJobs(count, jobs);
    return found;
}

std::string AttributeText(ipp_t* response, const char* name, ipp_tag_t tag)
{
    ipp_attribute_t* attribute = Cups::ippFindAttribute(response, name, tag);
    std::string text;
    for (int i = 0; attribute && i < Cups::ippGetCount(attribute); ++i) {
        const char* value = Cups::ippGetString(attribute, i, nullptr);
        if (!value || !*value || std::strcmp(value, "none") == 0) continue;
        if (!text.empty()) text += ", ";
        text += value;
    }
    return text;
}

} // namespace

TJobStatus TQtPrinter::JobStatus(const TJobPlace& place)
{
    if (place.Kind == TJobPlace::None) return {TJobState::Unknown, {}};
    if (place.Kind == TJobPlace::File) {
        // The check is printed when its final file is there whole.
        // Opened at once: whether it is there is asked only when it cannot be read.
        const QString path = PathToQ(place.Where);
        const std::string why = CheckWrittenPdf(path);
        if (why.empty()) return {TJobState::Completed, {}};
        if (!QFileInfo::exists(path)) return {TJobState::Failed, "the file " + place.Where + " does not exist"};
        return {TJobState::Failed, why};
    }

    int id = place.JobId;
    if (id <= 0) {
        id = FindJobByTitle(place.Where, place.Title);
        if (id < 0) return {TJobState::Unknown, Cups::cupsLastErrorString() ? Cups::cupsLastErrorString() : ""};
        if (id == 0) return {TJobState::Failed, "the queue has no job \"" + place.Title + "\""};
    }
    ipp_t* request = Cups::ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    Cups::httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", id);
    Cups::ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    Cups::ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, Cups::cupsUser());
    static const char* const wanted[] = {"job-state", "job-state-reasons", "job-printer-state-message",
                                         "job-printer-uri"};
    Cups::ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, wanted);
    ipp_t* response = Cups::cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!response || Cups::ippGetStatusCode(response) > IPP_STATUS_OK_CONFLICTING) {
        const bool gone = response && Cups::ippGetStatusCode(response) == IPP_STATUS_ERROR_NOT_FOUND;
        const std::string why = Cups::cupsLastErrorString() ? Cups::cupsLastErrorString() : "";
        Cups::ippDelete(response);
        // The queue took the job but keeps no word of it now (its history was
        // cleared): it may well have printed, so nobody can say.
        if (gone) return {TJobState::Unknown, "the queue no longer knows job " + std::to_string(id)};
        // No scheduler, or one that does not answer for the job.
        return {TJobState::Unknown, why};
    }
    const int state = Cups::ippGetInteger(Cups::ippFindAttribute(response, "job-state", IPP_TAG_ENUM), 0);
    const std::string reasons = AttributeText(response, "job-state-reasons", IPP_TAG_KEYWORD);
    const std::string message = AttributeText(response, "job-printer-state-message", IPP_TAG_TEXT);
    Cups::ippDelete(response);
    const std::string reason = message.empty() ? reasons : reasons.empty() ? message : message + " (" + reasons + ")";
    switch (state) {
    case IPP_JSTATE_COMPLETED: return {TJobState::Completed, {}};
    case IPP_JSTATE_STOPPED:
    case IPP_JSTATE_CANCELED:
    case IPP_JSTATE_ABORTED: return {TJobState::Failed, reason.empty() ? "the job ended unprinted" : reason};
    default: break;
    }
    // A job waiting in a queue that has stopped (the printer failed or was
    // stopped) does not print until someone starts the queue again.
    cups_dest_t* dest = Cups::cupsGetNamedDest(CUPS_HTTP_DEFAULT, place.Where.c_str(), nullptr);
    if (dest) {
        const char* printerState = Cups::cupsGetOption("printer-state", dest->num_options, dest->options);
        const bool stopped = printerState && std::atoi(printerState) == IPP_PSTATE_STOPPED;
        const char* stateMessage = Cups::cupsGetOption("printer-state-message", dest->num_options, dest->options);
        const std::string said = stateMessage && *stateMessage ? stateMessage : message;
        const std::string printerWhy = said.empty() ? "the printer is stopped" : "the printer is stopped: " + said;
        Cups::cupsFreeDests(1, dest);
        if (stopped) return {TJobState::Failed, printerWhy};
    }
    return {TJobState::Pending, reason};
}

void TQtPrinter::CancelJob(const TJobPlace& place)
{
    if (place.Kind != TJobPlace::Queue) return;
    const int id = place.JobId > 0 ? place.JobId : FindJobByTitle(place.Where, place.Title);
    if (id > 0) Cups::cupsCancelJob2(CUPS_HTTP_DEFAULT, place.Where.c_str(), id, 0);
}

void TQtPrinter::SetFont(const std::string& name, int points)
{
    // The font of the last check is kept as it is when the next one asks for
    // it again: a font made anew finds its glyphs' engine again at its first text.
    if (fontSet_ && name == fontName_ && points == points_) return;
    fontName_ = name;
    points_ = points;
    fontSet_ = true;
    font_ = QFont(AnsiToQ(name));
    font_.setPixelSize(static_cast<int>(std::lround(points * TextSpaceDpi / 72.0)));
    font_.setStyle(QFont::StyleNormal);
    font_.setWeight(QFont::Normal);
    // Outline metrics, no kerning: widths are the font's own advances, as the
    // stock's layout expects.
    font_.setHintingPreference(QFont::PreferNoHinting);
    font_.setKerning(false);
    advances_.clear();
}

qreal TQtPrinter::Advance(const QString& text)
{
    // A check measures its date and its amount in words before it draws them:
    // the widths of the last few texts of the job are kept for the font they
    // were taken in.
    for (const auto& [known, advance] : advances_)
        if (known == text) return advance;
    const qreal advance = QFontMetricsF(font_).horizontalAdvance(text);
    constexpr std::size_t KeptAdvances = 8;
    if (advances_.size() >= KeptAdvances) advances_.erase(advances_.begin());
    advances_.emplace_back(text, advance);
    return advance;
}

int TQtPrinter::TextWidth(const std::string& text)
{
    return static_cast<int>(std::lround(Advance(AnsiToQ(text)) * (Device().resolution() / TextSpaceDpi)));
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
    painter_->fillRect(QRectF(0, 0, Advance(shown), metrics.height()), Qt::white);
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
    // What tells one state of the file from another: a file that changes in any
    // way (its contents, its rights, or another file under its name) has another key.
    const auto keyOf = [&path](const struct stat& info) {
        return TBitmapKey {path,
                           static_cast<long long>(info.st_size),
                           static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec,
                           static_cast<long long>(info.st_ctim.tv_sec) * 1000000000LL + info.st_ctim.tv_nsec,
                           static_cast<unsigned long long>(info.st_ino),
                           static_cast<unsigned long long>(info.st_dev)};
    };
    // Looked up every time, so that a file that went away or may no longer be
    // read fails as it would have; its picture is decoded again only when the
    // file changed. A picture decoded before is known by the file's status
    // alone: the status needs the same rights on the folders as an open, and a
    // change of the file's own rights (chmod, an access list) moves its change
    // time, so that such a file is opened again, and fails if it must.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw EFOpenError("Cannot open file " + path);
    if (S_ISREG(info.st_mode)) {
        const TBitmapKey key = keyOf(info);
        for (const TCachedBitmap& cached : bitmaps_) {
            // A shared copy: the same picture, the same cache key for the PDF engine.
            if (cached.Key == key) return std::make_unique<TQtBitmap>(cached.Image);
        }
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw EFOpenError("Cannot open file " + path);
    info = {};
    const bool known = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!known && S_ISDIR(info.st_mode)) {
        ::close(fd);
        throw EFOpenError("Cannot open file " + path);
    }
    const TBitmapKey key = keyOf(info);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw EFOpenError("Cannot open file " + path);
    }
    QImageReader reader(&file, "bmp");
    QImage image = reader.read();
    file.close();
    if (image.isNull()) throw EInvalidGraphic("Bitmap image is not valid");
    // Copied opaquely: no transparency, and no one-bit stencils that would
    // let the paper show through where the bitmap is white.
    if (image.depth() == 1) image = image.convertToFormat(image.allGray() ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    else if (image.hasAlphaChannel()) image = image.convertToFormat(QImage::Format_RGB32);
    if (known) {
        // A check uses at most a few files (two signatures, a logo, the test pictures).
        constexpr std::size_t KeptBitmaps = 6;
        std::erase_if(bitmaps_, [&](const TCachedBitmap& cached) { return cached.Key.Path == path; });
        if (bitmaps_.size() >= KeptBitmaps) bitmaps_.erase(bitmaps_.begin());
        bitmaps_.push_back({key, image});
    }
    return std::make_unique<TQtBitmap>(std::move(image));
}

void TQtPrinter::Choose(const QString& printerName, const QString& pdfFile)
{
    if (Printing()) throw EPrinter("Printing in progress");
    if (printerName.isEmpty()) {
        Device().setOutputFormat(QPrinter::PdfFormat);
        userFile_ = pdfFile;
        Device().setOutputFileName(userFile_.isEmpty() ? DefaultSetupFile() : userFile_);
    } else {
        Device().setOutputFileName(QString());
        Device().setPrinterName(printerName);
    }
    SetupChanged(true);
}

void TQtPrinter::SetupChanged(bool printerChanged)
{
    if (WritesFiles()) {
        const QString chosen = Device().outputFileName();
        userFile_ = chosen.isEmpty() || chosen == DefaultSetupFile() ? QString() : chosen;
        Device().setOutputFileName(userFile_.isEmpty() ? DefaultSetupFile() : userFile_);
    }
    if (printerChanged) {
        UseOwnResolution();
        // A printer chosen anew starts from its own record.
        Device().setPageSize(OwnPaper(Device()));
        Device().setPageOrientation(QPageLayout::Portrait);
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
    MakeCheckFolder(QFileInfo(defaultFile).absolutePath());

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
