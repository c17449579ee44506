// The application's printer on Qt: one persistent QPrinter for the whole run,
// with a device settings record whose changes stay with it, jobs sent to a
// CUPS printer or written as PDF files (the embedded default when no printer
// is installed), and the printer setup dialog that changes it.
#pragma once
#include "platform/Printer.h"

#include <QFont>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QPrinter;
class QWidget;

namespace Platform {

QPrinter& ApplicationPrinter();

class TQtPrinter : public IPrinter {
public:
    TQtPrinter();
    ~TQtPrinter() override;
    // The application's QPrinter, made with its set-up at the first use.
    QPrinter& Device() const;

    void Select() override;
    TDevMode* DevMode() override;
    int GetDeviceCaps(TDeviceCap index) override;
    void BeginDoc(const std::string& title) override;
    void EndDoc() override;
    void Abort() override;
    bool Printing() const override { return painter_ != nullptr; }
    void SetFont(const std::string& name, int points) override;
    int TextWidth(const std::string& text) override;
    void TextOut(int x, int y, const std::string& text) override;
    void Draw(int x, int y, const IPrinterBitmap& bitmap) override;
    std::unique_ptr<IPrinterBitmap> LoadBitmap(const std::string& path) override;
    void SetDefaultFileFolder(const std::string& folder) override;
    std::string Description() override;
    std::string LastJobFile() override { return lastJobFile_; }
    TJobPlace JobPlace() override { return place_; }
    TJobStatus JobStatus(const TJobPlace& place) override;
    void CancelJob(const TJobPlace& place) override;

    // Whether jobs are written as PDF files (no printer chosen or installed).
    bool WritesFiles() const;
    // The folder the next PDF job goes to.
    std::string FileFolder() const;
    // The CUPS job id of the last job handed to a printer, 0 when none.
    int LastJobId() const { return lastJobId_; }

    // After the printer setup dialog: jobs go to the printer or file chosen
    // there; a newly chosen printer starts again from its own record.
    void SetupChanged(bool printerChanged);
    // The file the setup dialog shows for PDF output when none was chosen.
    QString DefaultSetupFile() const;
    // Chooses a CUPS printer by name, or PDF output with an empty name (as the
    // setup dialog does; for tests and the benchmark). An empty pdfFile keeps
    // the default folder.
    void Choose(const QString& printerName, const QString& pdfFile = QString());

private:
    void UseOwnResolution();
    void TakeRecord();
    void ApplyRecord();
    void RequireUsable() const;
    // Reserves the final name of the next PDF job in folder and its temporary
    // file beside it; sets finalFile_, tempFile_ and reserveFd_.
    void ReserveFileName(const QString& folder, const QString& stem);
    // Removes what jobs that no longer run left in folder: once per folder and process.
    void CleanLeftovers(const QString& folder);
    void FinishFile();
    void FinishCups();
    void Discard();

    // A bitmap file as it was when it was decoded: a file that changes in any way is decoded again.
    struct TBitmapKey {
        std::string Path;
        long long Size, Modified, Changed;
        unsigned long long Inode, Device;
        bool operator==(const TBitmapKey&) const = default;
    };
    struct TCachedBitmap {
        TBitmapKey Key;
        QImage Image;
    };

    mutable std::unique_ptr<QPrinter> device_; // made at its first use
    std::vector<TCachedBitmap> bitmaps_;
    TDevMode record_;
    bool haveRecord_ = false;
    QString userFile_;          // the PDF file chosen in the setup dialog, empty for the default folder
    std::string defaultFolder_; // the default folder of PDF jobs
    std::string lastJobFile_;
    int lastJobId_ = 0;
    QString lastStamp_;       // the date and time in the last job's file name
    int sequence_ = 0;        // the number after it
    qint64 stampSecond_ = -1; // the second whose local date and time stampText_ holds
    QString stampText_;
    TJobPlace place_;        // the job in progress, else the last one
    int titleSequence_ = 0;  // makes each queue job's title its own
    QStringList cleanedFolders_;

    // The job in progress.
    std::unique_ptr<QPainter> painter_;
    QString title_;
    QString tempFile_;
    QString tempFolder_; // of a job for a printer
    QString finalFile_;
    // Held open on the temporary file of a PDF job, with a lock on it while the
    // job runs: a lock that is free marks a leftover of a job that ended.
    int reserveFd_ = -1;
    bool jobToFile_ = false;
    double dotsScale_ = 1; // printer dots per unit of the 720-dpi text space
    QFont font_;
    std::string fontName_;
    int points_ = 10;
    bool fontSet_ = false;
    // The advances of the last texts of the job measured in font_, in its 720-dpi text space.
    std::vector<std::pair<QString, qreal>> advances_;
    qreal Advance(const QString& text);
};

// The installed application printer (the one InstallQtServices puts in place).
TQtPrinter& QtPrinter();

// Runs the printer setup dialog over the application's printer: the printer
// (or PDF output), its options; confirmed with OK, it prints nothing. Answers
// whether the user confirmed it.
bool PrinterSetupDialog(QWidget* parent);

} // namespace Platform
