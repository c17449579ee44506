// pellory_pdfjob: checks printed as PDF jobs by the program's own Qt printer,
// with DIR as the program directory (so into DIR/Checks), for the fault
// injection of the print jobs.
//
//   pellory_pdfjob DIR --every STEP   one job without a limit ("size S"), then one
//                                        job for each file size limit 0, STEP, 2 STEP ...
//                                        below S and S - 1, S
//   pellory_pdfjob DIR --jobs N       N jobs without a limit (0: until killed)
//
// With --wait last, each job waits for a line on stdin first but the first, so
// that the caller can look at the folder between two jobs.
// Each job prints "job LIMIT ok FILE" or "job LIMIT failed TEXT" (LIMIT "none"
// without one). A limit is the soft RLIMIT_FSIZE of this process with SIGXFSZ
// ignored, so that the job's writes come back short and then fail with EFBIG.
#include "printing/PrintCheck.h"
#include "core/Settings.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "platform/qt/QtPrinter.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>

using namespace Pellory;

namespace {

class TNoBoxes : public Platform::IMessageBoxes {
public:
    int Show(const Platform::TMessageBox& box) override
    {
        std::printf("box %s\n", box.Text.c_str());
        return Platform::mrOk;
    }
};

TCheck Wallet()
{
    TCheck c;
    const float values[16] = {152.0f, 70.0f, 38.0f, 30.0f, 20.0f, 5.0f, 31.0f, 57.0f,
                              112.5f, 22.0f, 7.0f, 119.0f, 13.0f, 79.0f, 7.0f, 5.0f};
    for (int n = 1; n <= 16; ++n) c.Value(n) = values[n - 1];
    return c;
}

void SetLimit(rlim_t limit)
{
    rlimit r {};
    getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = limit;
    if (setrlimit(RLIMIT_FSIZE, &r) != 0) std::perror("setrlimit");
}

// One job; answers the size of the file it wrote, 0 when it failed.
bool waitEachJob = false;
int jobsDone = 0;

long long Job(TSettings& settings, const TCheckRecord& check, rlim_t limit)
{
    if (waitEachJob && jobsDone++ > 0) {
        char line[16];
        if (!std::fgets(line, sizeof line, stdin)) std::exit(0);
    }
    const std::string shown = limit == RLIM_INFINITY ? "none" : std::to_string(static_cast<unsigned long long>(limit));
    SetLimit(limit);
    long long size = 0;
    try {
        PrintCheck(settings, check, Wallet());
        SetLimit(RLIM_INFINITY);
        const std::string file = Platform::QtPrinter().LastJobFile();
        size = QFileInfo(QString::fromStdString(file)).size();
        std::printf("job %s ok %s\n", shown.c_str(), file.c_str());
    } catch (const std::exception& e) {
        SetLimit(RLIM_INFINITY);
        std::printf("job %s failed %s\n", shown.c_str(), e.what());
    }
    std::fflush(stdout);
    return size;
}

} // namespace

int main(int argc, char** argv)
{
    waitEachJob = argc == 5 && std::string(argv[4]) == "--wait";
    if (argc != 4 && !waitEachJob) {
        std::fprintf(stderr, "usage: pellory_pdfjob DIR --every STEP | --jobs N\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QFont::insertSubstitution(QStringLiteral("Times_New_Roman"), QStringLiteral("Liberation Serif"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
    std::signal(SIGXFSZ, SIG_IGN);

    TNoBoxes boxes;
    Platform::Services().Boxes = &boxes;
    Platform::Services().Printer = &Platform::QtPrinter();
    // PELLORY_PDFJOB_FILE: the PDF file chosen in the printer setup (its folder
    // and name stem), else the Checks folder of DIR.
    const char* chosenFile = std::getenv("PELLORY_PDFJOB_FILE");
    Platform::QtPrinter().Choose(QString(), chosenFile ? QString::fromLocal8Bit(chosenFile) : QString());
    // PELLORY_PDFJOB_PAYEE: each job of --jobs pays "PAYEE n", n counting from 1.
    const char* payee = std::getenv("PELLORY_PDFJOB_PAYEE");

    TSettings settings;
    SetDefaultSettings(settings);
    settings.ProgramDir = argv[1];
    TCheckRecord check;
    check.Date = 35533; // 13 April 1997
    check.Amount = "4,875.67";
    check.Payee = "Jon Doe";
    check.Memo = "This is a memo";
    check.Number = 1001;

    const std::string mode = argv[2];
    const long long n = std::atoll(argv[3]);
    if (mode == "--jobs") {
        for (long long i = 0; n == 0 || i < n; ++i) {
            if (payee) check.Payee = std::string(payee) + " " + std::to_string(i + 1);
            Job(settings, check, RLIM_INFINITY);
        }
        return 0;
    }
    if (mode != "--every" || n <= 0) return 2;
    const long long size = Job(settings, check, RLIM_INFINITY);
    std::printf("size %lld\n", size);
    std::fflush(stdout);
    if (size == 0) return 1;
    for (long long limit = 0; limit < size - 1; limit += n) Job(settings, check, static_cast<rlim_t>(limit));
    Job(settings, check, static_cast<rlim_t>(size - 1));
    Job(settings, check, static_cast<rlim_t>(size));
    return 0;
}
