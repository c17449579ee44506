// Checks per second and memory of printing checks to PDF files through the
// real print path (PrintCheck on the application's printer), beside a bare
// QPrinter/QPainter loop that writes the same page with nothing else.
// Usage: bench_print [--checks N] [--runs R]
#include "core/Dates.h"
#include "core/Settings.h"
#include "platform/Services.h"
#include "platform/SystemClock.h"
#include "platform/qt/QtPrinter.h"
#include "printing/CheckLayout.h"
#include "printing/CheckTypes.h"
#include "printing/PrintCheck.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPrinter>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace Pellory;
namespace fs = std::filesystem;

namespace {

class TNoBoxes : public Platform::IMessageBoxes {
public:
    int Show(const Platform::TMessageBox& box) override
    {
        std::fprintf(stderr, "unexpected box: %s\n", box.Text.c_str());
        ++Count;
        return Platform::mrIgnore;
    }
    long Count = 0;
};

// Resident memory now and at its peak since the last reset, in MB (Linux).
double StatusMb(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
    return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct TResult {
    double Seconds = 0;
    double PeakMb = 0;
    double RssAtTenth = 0, RssAtEnd = 0;
};

// Pages written so far by each side, for the files' names and the memory samples.
struct TProgress {
    int Done = 0;
    int Total = 0;
};

// The same page as a check: six texts in Liberation Serif 10 pt and the two bitmaps, at the check's places.
// The baseline's printer, made once like the application's.
QPrinter& BaselinePrinter()
{
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

void Baseline(int count, const std::string& folder, const QImage& signature, const QImage& logo, TResult& r, TProgress& p)
{
    QPrinter& printer = BaselinePrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(600);
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QPageSize::EnvelopeDL));
    printer.setPageOrientation(QPageLayout::Landscape);
    const QFont font(QStringLiteral("Liberation Serif"), 10);
    const char* texts[6] = {"April 13", "97", "Jon Doe", "This is a memo", "$4,875.67",
                            "Four Thousand Eight Hundred Seventy Five & 67/100"};
    const QPointF at[6] = {{2339, 1341}, {2823, 1341}, {567, 1577}, {354, 2215}, {2858, 1601}, {213, 1766}};
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        printer.setOutputFileName(QString::fromStdString(folder + "/page-" + std::to_string(p.Done) + ".pdf"));
        QPainter painter(&printer);
        painter.setRenderHint(QPainter::LosslessImageRendering);
        painter.setFont(font);
        for (int t = 0; t < 6; ++t) painter.drawText(at[t], QString::fromLatin1(texts[t]));
        painter.drawImage(QPointF(1913, 2175), signature);
        painter.drawImage(QPointF(165, 1033), logo);
        painter.end();
        if (++p.Done == p.Total / 10) r.RssAtTenth = StatusMb("VmRSS:");
    }
    r.Seconds += Seconds(start);
    r.RssAtEnd = StatusMb("VmRSS:");
}

void PrintChecks(int count, TSettings& settings, long& printed, TResult& r, TProgress& p)
{
    TCheckRecord check;
    check.Date = EncodeDate(1997, 4, 13);
    check.Amount = "4,875.67";
    check.Payee = "Jon Doe";
    check.Memo = "This is a memo";
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        PrintCheck(settings, check, settings.CheckTypes[WalletType]);
        if (!Platform::QtPrinter().LastJobFile().empty()) ++printed;
        if (++p.Done == p.Total / 10) r.RssAtTenth = StatusMb("VmRSS:");
    }
    r.Seconds += Seconds(start);
    r.RssAtEnd = StatusMb("VmRSS:");
}

} // namespace

int main(int argc, char** argv)
{
    int checks = 1000, runs = 1;
    std::string only; // "baseline" or "pellory": one side alone, for a profiler
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--checks")) checks = std::max(10, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--only")) only = argv[i + 1];
        else if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[i + 1]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Platform::TSystemClock clock;
    TNoBoxes boxes;
    Platform::Services().Clock = &clock;
    Platform::Services().Boxes = &boxes;
    Platform::Services().Printer = &Platform::QtPrinter();

    const char* tmp = std::getenv("TMPDIR");
    std::string scratch = std::string(tmp && *tmp ? tmp : "/tmp") + "/pellory-bench-XXXXXX";
    if (!::mkdtemp(scratch.data())) return 2;
    const std::string source = PELLORY_SOURCE_DIR "/resources/";
    fs::copy_file(source + "testsig.bmp", scratch + "/testsig.bmp");
    fs::copy_file(source + "TestLogo.bmp", scratch + "/TestLogo.bmp");

    TSettings settings;
    settings.ProgramDir = scratch;
    FillBuiltInCheckTypes(settings);
    // A check with a signature and a logo, as the test print has.
    settings.PrintHisSignature = settings.PrintLogo = true;
    settings.HisSignatureFile = scratch + "/testsig.bmp";
    settings.LogoFile = scratch + "/TestLogo.bmp";
    Platform::QtPrinter().SetDefaultFileFolder(ProgramFile(scratch, ChecksFolderName));
    Platform::QtPrinter().Choose(QString());
    const QImage signature(QString::fromStdString(settings.HisSignatureFile));
    const QImage logo(QString::fromStdString(settings.LogoFile));
    fs::create_directories(scratch + "/baseline");

    int failures = 0;
    std::printf("%d checks to PDF files, %d run(s), in %s\n", checks, runs, scratch.c_str());
    // A warm-up of each, so that fonts and plugins are loaded before the clock runs.
    long printed = 0;
    {
        TResult ignored;
        TProgress none{0, 0};
        Baseline(5, scratch + "/baseline", signature, logo, ignored, none);
        none.Done = 0;
        PrintChecks(5, settings, printed, ignored, none);
    }
    // The two sides take turns in blocks, so that the load of a shared machine
    // falls on both alike.
    constexpr int Block = 50;
    for (int run = 0; run < runs; ++run) {
        printed = 0;
        TResult base, ours;
        TProgress baseDone{0, checks}, oursDone{0, checks};
        ResetPeak();
        while (baseDone.Done < checks || oursDone.Done < checks) {
            if (only != "pellory" && baseDone.Done < checks)
                Baseline(std::min(Block, checks - baseDone.Done), scratch + "/baseline", signature, logo, base, baseDone);
            else baseDone.Done = std::min(checks, baseDone.Done + Block);
            if (only != "baseline" && oursDone.Done < checks)
                PrintChecks(std::min(Block, checks - oursDone.Done), settings, printed, ours, oursDone);
            else oursDone.Done = std::min(checks, oursDone.Done + Block);
        }
        base.PeakMb = ours.PeakMb = StatusMb("VmHWM:");
        if (!only.empty()) printed = checks;
        if (base.Seconds == 0) base.Seconds = 1;
        if (ours.Seconds == 0) ours.Seconds = 1;
        const double perBase = base.Seconds / checks * 1000, perOurs = ours.Seconds / checks * 1000;
        std::printf("baseline QPrinter loop: %7.1f pages/s   %.3f ms/page\n", checks / base.Seconds, perBase);
        std::printf("Pellory PrintCheck:     %7.1f checks/s  %.3f ms/check  (RSS %.1f MB after %d checks, %.1f MB after %d)\n",
                    checks / ours.Seconds, perOurs, ours.RssAtTenth, checks / 10, ours.RssAtEnd, checks);
        std::printf("time per check / baseline time per page: %.2f; peak RSS of the process %.1f MB\n", perOurs / perBase,
                    ours.PeakMb);
        if (printed != checks) {
            std::printf("only %ld of %d checks were written\n", printed, checks);
            ++failures;
        }
        // Each job is a whole file of its own.
        long files = 0;
        for (const auto& entry : fs::directory_iterator(scratch + "/Checks")) files += entry.path().extension() == ".pdf";
        if (files < checks && only.empty()) {
            std::printf("only %ld check files\n", files);
            ++failures;
        }
        fs::remove_all(scratch + "/Checks");
        fs::remove_all(scratch + "/baseline");
        fs::create_directories(scratch + "/baseline");
    }
    if (boxes.Count) ++failures;
    fs::remove_all(scratch);
    return failures == 0 ? 0 : 1;
}
