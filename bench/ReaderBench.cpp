// Throughput and memory of the extract reader over a generated extract, beside
// `wc -l` on the same file. Usage: bench_reader [--transactions N] [--long-line-mb M] [--runs R]
#include "checkdata/CheckFile.h"
#include "platform/Services.h"
#include "platform/SystemClock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace Pellory;

namespace {

// No box is expected from a generated extract; one that comes is counted and answered.
class TCountedBoxes : public Platform::IMessageBoxes {
public:
    int Show(const Platform::TMessageBox&) override
    {
        ++Count;
        return Platform::mrAbort;
    }
    long Count = 0;
};

// The folder of the generated files, removed with them on every path.
class TScratch {
public:
    TScratch()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pellory-bench-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder");
        path = pattern;
    }
    ~TScratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long PeakRssKiB()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class TWriter {
public:
    explicit TWriter(const std::string& path) : file(std::fopen(path.c_str(), "wb"))
    {
        if (!file) throw std::runtime_error("cannot write " + path);
    }
    ~TWriter() { Close(); }
    void Put(const char* text, std::size_t length)
    {
        if (std::fwrite(text, 1, length, file) != length) throw std::runtime_error("write failed");
    }
    void Put(const std::string& text) { Put(text.data(), text.size()); }
    void Close()
    {
        if (file && std::fclose(file) != 0) throw std::runtime_error("close failed");
        file = nullptr;
    }

private:
    std::FILE* file;
};

// A check register as the finance program writes it: a header, then one
// transaction of seven lines for every check, with varied dates, amounts and texts.
std::uintmax_t WriteExtract(const std::string& path, long transactions)
{
    static const char* const payees[] = {"City Water Department", "Grocery Mart", "Dr. Eleanor Whitfield-Hargreaves",
                                         "Northside Electric Cooperative", "Rent"};
    static const char* const memos[] = {"Account 4471", "", "Invoice 2024-0193 for services rendered in March", "Q2"};
    TWriter out(path);
    out.Put("!Type:Bank\r\n");
    char line[512];
    for (long i = 0; i < transactions; ++i) {
        const int month = 1 + i % 12, day = 1 + i % 28, year = 90 + i % 10;
        const long cents = (i * 7919) % 99999999;
        const int n = std::snprintf(line, sizeof line,
                                    "D%d/%d/%02d\r\nT-%ld.%02ld\r\nN%ld\r\nP%s\r\nM%s\r\nLUtilities\r\n^\r\n", month,
                                    day, year, cents / 100, cents % 100, 1000 + i % 900000, payees[i % 5], memos[i % 4]);
        out.Put(line, static_cast<std::size_t>(n));
    }
    out.Close();
    return std::filesystem::file_size(path);
}

struct TPass {
    long Calls = 0;
    long Checks = 0;
    long long NumberSum = 0;
    std::size_t TextBytes = 0;
};

TPass ReadAll(const std::string& path)
{
    TTextFile extract(path);
    TCheckRecord record;
    TPass pass;
    bool atEnd = false;
    while (!atEnd) {
        bool isCheck = false;
        ReadCheckFile(record, isCheck, atEnd, extract);
        ++pass.Calls;
        if (isCheck) {
            ++pass.Checks;
            pass.NumberSum += record.Number;
            pass.TextBytes += record.Amount.size() + record.Payee.size() + record.Memo.size();
        }
    }
    return pass;
}

double TimeWcL(const std::string& path, std::string& output)
{
    const std::string command = "wc -l < '" + path + "'";
    const auto start = std::chrono::steady_clock::now();
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run wc");
    char text[64] = {};
    const std::size_t n = std::fread(text, 1, sizeof text - 1, pipe);
    const int status = ::pclose(pipe);
    const double seconds = Seconds(start);
    if (status != 0) throw std::runtime_error("wc failed");
    output.assign(text, n);
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
    return seconds;
}

int Run(long transactions, long longLineMiB, int runs)
{
    Platform::TSystemClock clock;
    TCountedBoxes boxes;
    Platform::Services().Clock = &clock;
    Platform::Services().Boxes = &boxes;

    TScratch scratch;
    const std::string path = scratch.path + "/Quickdat.QIF";
    const auto generateStart = std::chrono::steady_clock::now();
    const std::uintmax_t bytes = WriteExtract(path, transactions);
    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf("extract: %ld check transactions, %.1f MB, generated in %.2f s\n", transactions, mb, Seconds(generateStart));
    std::printf("peak RSS before reading: %ld KiB\n", PeakRssKiB());

    double best = 1e300;
    TPass pass;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        pass = ReadAll(path);
        const double seconds = Seconds(start);
        if (seconds < best) best = seconds;
        std::printf("run %d: %.3f s, %.2f M transactions/s, %.0f MB/s\n", r + 1, seconds, pass.Checks / seconds / 1e6,
                    mb / seconds);
    }
    std::printf("ReadCheckFile best: %.3f s, %.2f M transactions/s, %.0f MB/s (checks %ld, calls %ld, boxes %ld)\n",
                best, pass.Checks / best / 1e6, mb / best, pass.Checks, pass.Calls, boxes.Count);

    std::string lines;
    const double wc = TimeWcL(path, lines);
    std::printf("wc -l: %.3f s, %.0f MB/s (%s lines)\n", wc, mb / wc, lines.c_str());
    std::printf("peak RSS after reading: %ld KiB\n", PeakRssKiB());

    bool ok = pass.Checks == transactions && boxes.Count == 0;
    std::filesystem::remove(path);

    if (longLineMiB > 0) {
        // One payee line of the given size: only its head is kept.
        const std::string longPath = scratch.path + "/Long.QIF";
        {
            TWriter out(longPath);
            out.Put("N1\r\nP");
            // Written in small blocks, so that the peak memory is the reader's.
            const std::string block(1 << 12, 'x');
            for (long i = 0; i < longLineMiB * 256; ++i) out.Put(block);
            out.Put("\r\n^\r\nN2\r\nPafter\r\n^\r\n");
        }
        const auto start = std::chrono::steady_clock::now();
        const TPass longPass = ReadAll(longPath);
        const double seconds = Seconds(start);
        std::printf("long line: %ld MiB read in %.3f s, %.0f MB/s (checks %ld)\n", longLineMiB, seconds,
                    longLineMiB * 1.048576 / seconds, longPass.Checks);
        std::printf("peak RSS after the long line: %ld KiB\n", PeakRssKiB());
        ok = ok && longPass.Checks == 2;
        std::filesystem::remove(longPath);
    }

    Platform::Services().Clock = nullptr;
    Platform::Services().Boxes = nullptr;
    if (!ok) std::printf("FAILED: the reader did not find every check\n");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    long transactions = 1'000'000;
    long longLineMiB = 0;
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--transactions") == 0) transactions = std::atol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--long-line-mb") == 0) longLineMiB = std::atol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    }
    try {
        return Run(transactions, longLineMiB, runs < 1 ? 1 : runs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_reader: %s\n", e.what());
        return 2;
    }
}
