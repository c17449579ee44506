// Checks per second and memory of printing checks to PDF files through the
// real print path (PrintCheck on the application's printer), beside a bare
// QPrinter/QPainter loop that writes the same page with nothing else.
// Times are CPU times of the process (user and system), so that the load of a
// shared machine counts less; the two sides take turns in blocks. Each series
// starts with a number of earlier check files in both folders, as years of
// printing leave them.
// Usage: bench_print [--checks N] [--runs R] [--earlier A,B,...] [--only pellory|baseline]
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
#include <algorithm>
#include <ctime>
#include <unistd.h>
#include <vector>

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

double CpuNow()
{
    timespec t {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Seconds(double since) { return CpuNow() - since; }

// Files as earlier runs leave them: one small PDF for each check, named by the date and time of its printing.
void SeedEarlierFiles(const std::string& folder, int count)
{
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/Check-2019-%02d-%02d-%06d-0001.pdf", 1 + i / 2500 % 12, 1 + i / 100 % 25, i);
        std::ofstream(folder + name) << "%PDF-1.4\n%%EOF\n";
    }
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
    const double start = CpuNow();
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
    const double start = CpuNow();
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
    int checks = 500, runs = 3;
    std::string only; // "baseline" or "pellory": one side alone, for a profiler
    std::vector<int> earlier {0, 10000, 30000};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--checks")) checks = std::max(10, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--only")) only = argv[i + 1];
        else if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--earlier")) {
            earlier.clear();
            for (const char* p = argv[i + 1]; *p;) {
                earlier.push_back(std::max(0, std::atoi(p)));
                p = std::strchr(p, ',');
                if (!p) break;
                ++p;
            }
        }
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
    const std::string checksFolder = ProgramFile(scratch, ChecksFolderName);
    const std::string baselineFolder = scratch + "/baseline";
    Platform::QtPrinter().SetDefaultFileFolder(checksFolder);
    Platform::QtPrinter().Choose(QString());
    const QImage signature(QString::fromStdString(settings.HisSignatureFile));
    const QImage logo(QString::fromStdString(settings.LogoFile));
    fs::create_directories(baselineFolder);

    int failures = 0;
    std::printf("%d checks to PDF files, %d run(s) for each count of earlier files, CPU time, in %s\n", checks, runs,
                scratch.c_str());
    // A warm-up of each, so that fonts and plugins are loaded before the clock runs.
    long printed = 0;
    {
        TResult ignored;
        TProgress none{0, 0};
        Baseline(5, baselineFolder, signature, logo, ignored, none);
        none.Done = 0;
        PrintChecks(5, settings, printed, ignored, none);
        fs::remove_all(checksFolder);
        fs::remove_all(baselineFolder);
    }
    std::vector<double> firstRss, lastRss;
    for (const int seeded : earlier) {
        double bestBase = 1e9, bestOurs = 1e9;
        std::vector<double> ratios;
        double rssTenth = 0, rssEnd = 0, peak = 0;
        for (int run = 0; run < runs; ++run) {
            SeedEarlierFiles(checksFolder, seeded);
            SeedEarlierFiles(baselineFolder, seeded);
            printed = 0;
            TResult base, ours;
            TProgress baseDone{0, checks}, oursDone{0, checks};
            ResetPeak();
            // The two sides take turns in blocks, so that the load of a shared
            // machine falls on both alike.
            constexpr int Block = 50;
            while (baseDone.Done < checks || oursDone.Done < checks) {
                if (only != "pellory" && baseDone.Done < checks)
                    Baseline(std::min(Block, checks - baseDone.Done), baselineFolder, signature, logo, base, baseDone);
                else baseDone.Done = std::min(checks, baseDone.Done + Block);
                if (only != "baseline" && oursDone.Done < checks)
                    PrintChecks(std::min(Block, checks - oursDone.Done), settings, printed, ours, oursDone);
                else oursDone.Done = std::min(checks, oursDone.Done + Block);
            }
            peak = std::max(peak, StatusMb("VmHWM:"));
            if (!only.empty()) printed = checks;
            if (base.Seconds == 0) base.Seconds = 1e-9;
            if (ours.Seconds == 0) ours.Seconds = 1e-9;
            const double perBase = base.Seconds / checks * 1000, perOurs = ours.Seconds / checks * 1000;
            bestBase = std::min(bestBase, perBase);
            bestOurs = std::min(bestOurs, perOurs);
            ratios.push_back(perOurs / perBase);
            rssTenth = ours.RssAtTenth;
            rssEnd = ours.RssAtEnd;
            if (printed != checks) {
                std::printf("only %ld of %d checks were written\n", printed, checks);
                ++failures;
            }
            // Each job is a whole file of its own.
            long files = 0;
            for (const auto& entry : fs::directory_iterator(checksFolder)) files += entry.path().extension() == ".pdf";
            if (files < checks + seeded && only.empty()) {
                std::printf("only %ld check files\n", files - seeded);
                ++failures;
            }
            fs::remove_all(checksFolder);
            fs::remove_all(baselineFolder);
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf("earlier files %5d: baseline QPrinter loop %.3f ms CPU/page, Pellory PrintCheck %.3f ms CPU/check "
                    "(best of %d)\n",
                    seeded, bestBase, bestOurs, runs);
        std::printf("earlier files %5d: time per check / baseline time per page: %.3f best, %.3f median of runs (", seeded,
                    bestOurs / bestBase, ratios[ratios.size() / 2]);
        for (std::size_t i = 0; i < ratios.size(); ++i) std::printf("%s%.3f", i ? " " : "", ratios[i]);
        std::printf("); RSS %.1f MB after %d checks, %.1f MB after %d, peak %.1f MB\n", rssTenth, checks / 10, rssEnd,
                    checks, peak);
        firstRss.push_back(rssTenth);
        lastRss.push_back(rssEnd);
    }
    if (boxes.Count) ++failures;
    fs::remove_all(scratch);
    return failures == 0 ? 0 : 1;
}
