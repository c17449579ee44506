// Speed and memory of the extract reader over a generated bank extract, beside
// the plain memchr line splitter and `wc -l` on the same file; see bench/README.md.
#include "ExtractGenerator.h"
#include "LineSplitter.h"

#include "checkdata/CheckFile.h"
#include "checkdata/QifFile.h"
#include "checkdata/QifRun.h"
#include "core/Settings.h"
#include "platform/Services.h"
#include "platform/SystemClock.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// RunChild passes this process's environment on to the child; POSIX leaves the declaration to the
// program.
extern char** environ;

using namespace Pellory;
using namespace PelloryBench;

namespace {

// No box is expected from a generated extract; one that comes is counted and answered.
class TCountedBoxes : public Platform::IMessageBoxes {
public:
    // Answers at once, so a measurement never waits for a user. Run and RunQif fail when Count is
    // not 0 at the end.
    int Show(const Platform::TMessageBox& box) override
    {
        ++Count;
        // The cast keeps bytes above 127 from being sign-extended, which would flip the high bits
        // of the hash.
        for (const char c : box.Text) TextHash = (TextHash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
        return Platform::mrAbort;
    }
    long Count = 0;
    std::uint64_t TextHash = 0xcbf29ce484222325u; // FNV-1a over the texts of the boxes
};

// The services the reader needs, installed for the life of the object.
class TBenchServices {
public:
    // The services hold plain pointers to the members, which are built before this body runs. Use
    // one object at a time: the destructor of a second would clear the pointers of the first.
    TBenchServices()
    {
        Platform::Services().Clock = &clock;
        Platform::Services().Boxes = &boxes;
    }
    ~TBenchServices()
    {
        // Cleared before the members go, so that no pointer to a destroyed clock or box counter
        // stays behind.
        Platform::Services().Clock = nullptr;
        Platform::Services().Boxes = nullptr;
    }
    Platform::TSystemClock clock;
    TCountedBoxes boxes;
};

// The folder of the generated files, removed with them on every path.
class TScratch {
public:
    TScratch()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pellory-bench-XXXXXX";
        // mkdtemp replaces the six X characters in the string itself, so pattern holds the real
        // folder name afterwards. If it fails, the constructor throws and the destructor does not
        // run, so nothing is removed.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder");
        path = pattern;
    }
    ~TScratch()
    {
        // With an error code, a failed removal does not throw out of the destructor, which would
        // end the program during another exception.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// User and system time of this process, without time spent waiting. Children are not included, so
// RunChild gets theirs from wait4.
double CpuSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// The monotonic clock is not moved when the system time is set, so differences stay valid.
double WallSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// What a print run does with each record: looks at its flag, number and texts.
struct TPass {
    // Counts every call of the reader, including those that returned no check.
    long Calls = 0;
    long Checks = 0;
    // Wide on purpose: 900,000 checks numbered from 1001 already add up to more than 400,000
    // million.
    long long NumberSum = 0;
    std::size_t TextBytes = 0;
};

// Opens the file anew on each call, so a timing includes the opening. One record is reused for the
// whole pass.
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
        // Looked at even when the same call set atEnd, so a check handed back together with the
        // end is still counted.
        if (isCheck) {
            ++pass.Checks;
            pass.NumberSum += record.Number;
            pass.TextBytes += record.Amount.size() + record.Payee.size() + record.Memo.size();
        }
    }
    return pass;
}

// FNV-1a over every field of every record returned, with both flags, in the order of the calls.
class THash {
public:
    // Continues from the current value, so the order of the calls matters and several fields or
    // files can run into one hash.
    void Bytes(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 0x100000001B3ull;
    }
    void Text(const std::string& text)
    {
        // The length goes in before the characters; without it the texts "ab", "c" and "a", "bc"
        // would hash alike.
        const std::uint64_t size = text.size();
        Bytes(&size, sizeof size);
        Bytes(text.data(), text.size());
    }
    std::uint64_t value = 0xCBF29CE484222325ull;
};

struct TRecordHash {
    // Add does not touch this; it stays 0 until the caller copies the final value of its THash
    // here.
    std::uint64_t Hash = 0;
    long Calls = 0;
    long Checks = 0;
    // One record returned, with both flags, into the hash and the counts.
    void Add(THash& hash, const TCheckRecord& record, bool isCheck, bool atEnd)
    {
        ++Calls;
        if (isCheck) ++Checks;
        // The raw bytes of the field are hashed, so hashes are comparable only between builds with
        // the same type and byte order for it.
        hash.Bytes(&record.Date, sizeof record.Date);
        hash.Text(record.Amount);
        hash.Text(record.Payee);
        hash.Text(record.Memo);
        hash.Bytes(&record.Number, sizeof record.Number);
        const char flags[2] = {isCheck, atEnd};
        hash.Bytes(flags, sizeof flags);
    }
};

// Takes in the records that are not checks as well, and the flags of each call, so it also notices
// a change in how the reader steps through the file. HashChecks is the narrower hash for comparing
// two formats.
TRecordHash HashRecords(const std::string& path)
{
    TTextFile extract(path);
    TCheckRecord record;
    THash hash;
    TRecordHash result;
    bool atEnd = false;
    while (!atEnd) {
        bool isCheck = false;
        ReadCheckFile(record, isCheck, atEnd, extract);
        result.Add(hash, record, isCheck, atEnd);
    }
    result.Hash = hash.value;
    return result;
}

// A QIF file read as a print run reads it: the survey, then every check of its account.
TPass ReadQifAll(const std::string& path)
{
    // The survey is a pass of its own before the reading, so the timings of this function cover
    // both; RunQif measures the survey separately to show its share.
    const TQifSurvey survey = SurveyQifFile(path);
    TSettings settings;
    // Matches the account name that WriteBankExtract puts into its QIF files.
    settings.AccountName = "Checking";
    TQifReading reading;
    // When the survey cannot tell the order, the dates are read month first. HashQifFile uses the
    // same rule.
    reading.Order = survey.DateOrder() == TQifDateOrder::Unknown ? TQifDateOrder::MonthFirst : survey.DateOrder();
    reading.DecimalMark = survey.DecimalMark();
    // When no account is chosen, the reading goes on with an empty account name.
    reading.Account = ChooseQifAccount(settings, survey, path).value_or("");
    reading.DisplayName = path;
    TQifFile file(path, reading);
    TCheckRecord record;
    TPass pass;
    bool atEnd = false;
    while (!atEnd) {
        bool isCheck = false;
        file.Read(record, isCheck, atEnd);
        ++pass.Calls;
        if (isCheck) {
            ++pass.Checks;
            pass.NumberSum += record.Number;
            pass.TextBytes += record.Amount.size() + record.Payee.size() + record.Memo.size();
        }
    }
    return pass;
}

// What the survey of a QIF file found, and a hash over every record that the
// reading of each of its accounts returns, with both flags, for comparing one
// build of the QIF reader with another.
struct TQifHash : TRecordHash {
    // The findings as one line of text, so that two builds can be compared by eye or with diff.
    std::string Survey;
};

// First writes down what the survey found, then reads the file once for each account and runs all
// the records into one hash. The counts add up over the accounts, and the order of the accounts
// affects the result.
TQifHash HashQifFile(const std::string& path)
{
    TQifHash result;
    const TQifSurvey survey = SurveyQifFile(path);
    std::string& s = result.Survey;
    s += "qif " + std::to_string(survey.IsQif()) + " binary " + std::to_string(survey.Binary) + " type " +
         std::to_string(survey.AnyTypeHeader) + " account " + std::to_string(survey.AnyAccountHeader) +
         " transaction " + std::to_string(survey.AnyTransaction) + " declared " +
         std::to_string(static_cast<int>(survey.Declared)) + " dayfirst " + std::to_string(survey.DayFirstSeen) +
         " monthfirst " + std::to_string(survey.MonthFirstSeen) + " ambiguous [" + survey.AmbiguousDate + "] point " +
         std::to_string(survey.DecimalPointSeen) + " comma " + std::to_string(survey.DecimalCommaSeen) + " utf8 " +
         std::to_string(survey.Utf8) + " accounts";
    for (const TQifAccount& account : survey.Accounts) s += " [" + account.Name + "|" + account.Type + "]";
    // For a file that is not QIF only the survey text is filled; the hash and the counts stay 0.
    if (!survey.IsQif()) return result;
    THash hash;
    // Every account of the file in turn.
    std::vector<std::string> accounts;
    for (const TQifAccount& account : survey.Accounts) accounts.push_back(account.Name);
    // A file that names no account still gets one pass, with the empty name.
    if (accounts.empty()) accounts.push_back("");
    for (const std::string& name : accounts) {
        TQifReading reading;
        reading.Order = survey.DateOrder() == TQifDateOrder::Unknown ? TQifDateOrder::MonthFirst : survey.DateOrder();
        reading.DecimalMark = survey.DecimalMark();
        reading.Account = name;
        // A fixed name instead of the path, so that the result cannot vary with where the file
        // lies.
        reading.DisplayName = "file";
        TQifFile file(path, reading);
        TCheckRecord record;
        bool atEnd = false;
        while (!atEnd) {
            bool isCheck = false;
            file.Read(record, isCheck, atEnd);
            result.Add(hash, record, isCheck, atEnd);
        }
    }
    result.Hash = hash.value;
    return result;
}

// FNV-1a over number, amount, payee and memo of every check, from either reader.
std::uint64_t HashChecks(const std::string& path, bool qif);

// The peak resident memory of this process image: VmHWM counts from the last exec,
// where getrusage would also count the memory of the process that spawned it.
long PeakRssKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The line looks like "VmHWM:   5120 kB". The offset 6 skips the label, and atol skips the
    // blanks and stops at the unit, giving 5120.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    // Reached when the status file cannot be read or lacks the line, as on systems other than
    // Linux.
    return -1;
}

struct TChild {
    double CpuSeconds = 0;
};

// Runs a program to its end with its output in outputPath; answers its CPU time.
TChild RunChild(const std::vector<std::string>& args, const std::string& outputPath)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is the child's standard output. Truncating lets one output file serve run after
    // run without old text left at its end; error messages still go where this process sends its
    // own.
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    // The pointers lead into args, which outlives the call. The cast is needed because
    // posix_spawnp takes non-const pointers, though it does not change the strings.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Searches PATH for a bare name such as wc and takes a name with a slash as it is. The error
    // comes back as the result, not in errno.
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // Done before the result is tested, so the actions are freed on the failing path too.
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot run " + args[0]);
    int status = 0;
    rusage usage {};
    // wait4 gives the usage of this one child, where getrusage would add up all the children
    // waited for so far.
    if (::wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("lost " + args[0]);
    // A child ended by a signal counts as failed too, so its partial output is never taken for a
    // result.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(args[0] + " failed");
    TChild child;
    child.CpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                       usage.ru_stime.tv_usec / 1e6;
    return child;
}

// A missing or empty file gives an empty text. The callers then read 0 from it, which fails their
// comparison of counts unless 0 was expected.
std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lets Run start this same program again whatever the current folder or argv[0]; it relies on
// Linux's /proc and throws when the link cannot be read.
std::string SelfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Covers just the fields that must agree between the extract and a QIF file of the same
// transactions. Dates, flags and records that are not checks are left out, so a difference in
// those does not show here.
std::uint64_t HashChecks(const std::string& path, bool qif)
{
    THash hash;
    const auto add = [&](const TCheckRecord& record) {
        hash.Bytes(&record.Number, sizeof record.Number);
        hash.Text(record.Amount);
        hash.Text(record.Payee);
        hash.Text(record.Memo);
    };
    TCheckRecord record;
    bool atEnd = false;
    if (qif) {
        const TQifSurvey survey = SurveyQifFile(path);
        TQifReading reading;
        reading.Order = survey.DateOrder();
        reading.DecimalMark = survey.DecimalMark();
        // The one account that WriteBankExtract declares in a QIF file.
        reading.Account = "Checking";
        TQifFile file(path, reading);
        while (!atEnd) {
            bool isCheck = false;
            file.Read(record, isCheck, atEnd);
            if (isCheck) add(record);
        }
    } else {
        TTextFile extract(path);
        while (!atEnd) {
            bool isCheck = false;
            ReadCheckFile(record, isCheck, atEnd, extract);
            if (isCheck) add(record);
        }
    }
    return hash.value;
}

struct TOptions {
    long Transactions = 1'000'000;
    int Runs = 9;
    // Two sizes a factor of ten apart show whether the peak memory grows with the file. Entries of
    // 0 or less are skipped.
    std::vector<long> RssTransactions = {1'000'000, 10'000'000};
    // 0 leaves out the test with one very long line.
    long LongLineMiB = 0;
    bool Qif = false;
    // Has an effect only when Qif is set.
    TDialect Dialect = TDialect::Qif;
};

// The QIF reader of other programs' files beside the extract reader, over the
// same transactions: the extract as Quicken writes it, and a QIF file in
// another program's dialect (TDialect::Qif).
int RunQif(const TOptions& options)
{
    // Declared before the services, so it is destroyed after them and the files outlast their use.
    TScratch scratch;
    const std::string extractPath = scratch.path + "/Quickdat.QIF";
    const std::string qifPath = scratch.path + "/Register.qif";
    const TExtractCounts extractCounts = WriteBankExtract(extractPath, options.Transactions);
    // 1997 is also the default seed of the call above. Both files must come from the same seed and
    // count, or the comparison of the hashes below means nothing.
    const TExtractCounts qifCounts = WriteBankExtract(qifPath, options.Transactions, 1997, options.Dialect);
    std::printf("extract: %ld transactions (%ld checks), %.1f MB; QIF file of the same: %.1f MB\n",
                extractCounts.Transactions, extractCounts.Checks, extractCounts.Bytes / 1e6, qifCounts.Bytes / 1e6);
    TBenchServices services;
    // One untimed pass over each file brings it into the page cache, so the first timed run is not
    // at a disadvantage.
    ReadAll(extractPath);
    ReadQifAll(qifPath);
    double extractBest = 1e300, qifBest = 1e300;
    TPass extractPass, qifPass;
    // The two readers take turns within each run, so a change in the machine's load tends to touch
    // both.
    for (int r = 0; r < options.Runs; ++r) {
        double cpu = CpuSeconds();
        extractPass = ReadAll(extractPath);
        const double extract = CpuSeconds() - cpu;
        cpu = CpuSeconds();
        qifPass = ReadQifAll(qifPath);
        const double qif = CpuSeconds() - cpu;
        extractBest = std::min(extractBest, extract);
        qifBest = std::min(qifBest, qif);
        std::printf("run %d: CPU seconds extract reader %.3f, QIF reader (survey and pass) %.3f\n", r + 1, extract, qif);
    }
    std::printf("extract reader: %.3f s CPU, %.0f MB/s, %ld checks\n", extractBest, extractCounts.Bytes / 1e6 / extractBest,
                extractPass.Checks);
    std::printf("QIF reader:     %.3f s CPU, %.0f MB/s, %ld checks\n", qifBest, qifCounts.Bytes / 1e6 / qifBest,
                qifPass.Checks);
    // Divides the two best times, which may come from different runs.
    std::printf("CPU time ratio (best of %d): QIF reader/extract reader %.2f\n", options.Runs, qifBest / extractBest);
    double surveyBest = 1e300;
    for (int r = 0; r < options.Runs; ++r) {
        const double cpu = CpuSeconds();
        SurveyQifFile(qifPath);
        surveyBest = std::min(surveyBest, CpuSeconds() - cpu);
    }
    std::printf("of which the survey alone: %.3f s CPU (best of %d)\n", surveyBest, options.Runs);
    const std::uint64_t extractHash = HashChecks(extractPath, false);
    const std::uint64_t qifHash = HashChecks(qifPath, true);
    std::printf("checks hash (number, amount, payee, memo): extract %016" PRIx64 ", QIF %016" PRIx64 "\n", extractHash,
                qifHash);
    // Both readers must find as many checks as were generated, give equal hashes and raise no box.
    // Counts alone would miss a wrong amount or payee.
    const bool ok = extractPass.Checks == extractCounts.Checks && qifPass.Checks == extractCounts.Checks &&
                    extractHash == qifHash && services.boxes.Count == 0;
    if (!ok) std::printf("FAILED: the two readers do not give the same checks\n");
    return ok ? 0 : 1;
}

// Generates an extract, times the reader, the splitter and wc on it, and checks their counts
// against the generator's. Then it measures peak memory in fresh processes and, if asked, reads
// one very long line. A disagreement does not stop the run but is kept in ok and decides the exit
// code.
int Run(const TOptions& options)
{
    TScratch scratch;
    const std::string path = scratch.path + "/Quickdat.QIF";
    const std::string output = scratch.path + "/child.out";
    // Wall time, because generating includes writing to the disk.
    const double generateStart = WallSeconds();
    const TExtractCounts counts = WriteBankExtract(path, options.Transactions);
    const double mb = static_cast<double>(counts.Bytes) / 1e6;
    std::printf("extract: %ld transactions (%ld checks, %ld skipped), %.1f MB, %.0f bytes each, generated in %.2f s\n",
                counts.Transactions, counts.Checks, counts.Skipped, mb,
                static_cast<double>(counts.Bytes) / static_cast<double>(counts.Transactions ? counts.Transactions : 1),
                WallSeconds() - generateStart);

    TBenchServices services;
    ReadAll(path); // the file is in the page cache for every contender
    double readerBest = 1e300, readerWall = 0, splitterBest = 1e300, wcBest = 1e300;
    TPass pass;
    TSplit split;
    std::string wcOutput;
    for (int r = 0; r < options.Runs; ++r) {
        double cpu = CpuSeconds();
        const double wall = WallSeconds();
        pass = ReadAll(path);
        const double reader = CpuSeconds() - cpu;
        // The wall time is kept from the run with the best CPU time, so the two printed figures
        // belong together.
        if (reader < readerBest) {
            readerBest = reader;
            readerWall = WallSeconds() - wall;
        }
        cpu = CpuSeconds();
        split = SplitLines(path);
        const double splitter = CpuSeconds() - cpu;
        if (splitter < splitterBest) splitterBest = splitter;
        // wc runs as its own process, so its CPU time includes starting up, which the two readers
        // in this process do not pay.
        const TChild wc = RunChild({"wc", "-l", path}, output);
        if (wc.CpuSeconds < wcBest) wcBest = wc.CpuSeconds;
        wcOutput = FileText(output);
        std::printf("run %d: CPU seconds reader %.3f, splitter %.3f, wc -l %.3f\n", r + 1, reader, splitter,
                    wc.CpuSeconds);
    }
    // wc prints the count and then the path; atol stops after the count.
    const long wcLines = std::atol(wcOutput.c_str());
    std::printf("reader:   %.3f s CPU (%.3f s wall), %.2f M checks/s, %.0f MB/s; %ld checks in %ld calls, %ld boxes\n",
                readerBest, readerWall, pass.Checks / readerBest / 1e6, mb / readerBest, pass.Checks, pass.Calls,
                services.boxes.Count);
    std::printf("splitter: %.3f s CPU, %.0f MB/s; %ld lines, %ld \"^\" lines\n", splitterBest, mb / splitterBest,
                split.Lines, split.Closes);
    std::printf("wc -l:    %.3f s CPU, %.0f MB/s; %ld line feeds\n", wcBest, mb / wcBest, wcLines);
    // The kernel may report 0 for a very short run of wc, hence the guard against dividing by it.
    std::printf("CPU time ratios (best of %d): reader/splitter %.2f, reader/wc -l %.2f\n", options.Runs,
                readerBest / splitterBest, wcBest > 0 ? readerBest / wcBest : 0.0);
    // Done after the timed runs, so that hashing does not weigh on the reader's figures.
    const TRecordHash hash = HashRecords(path);
    std::printf("records hash: %016" PRIx64 " (%ld calls, %ld checks)\n", hash.Hash, hash.Calls, hash.Checks);

    // The extract has no account block, so its "^" lines equal its transactions. It ends each line
    // with a line feed, so wc's count must equal the lines the splitter saw begin.
    bool ok = pass.Checks == counts.Checks && services.boxes.Count == 0 && split.Closes == counts.Transactions &&
              wcLines == split.Lines && hash.Checks == counts.Checks;
    // Frees the disk space before the files for the memory test are written.
    std::filesystem::remove(path);

    // Peak memory of a process that does nothing but read the extract once, at each size.
    const std::string self = SelfPath();
    for (const long transactions : options.RssTransactions) {
        if (transactions <= 0) continue;
        const std::string rssPath = scratch.path + "/Rss.QIF";
        const TExtractCounts rssCounts = WriteBankExtract(rssPath, transactions);
        // A new process is needed because this one's peak already includes everything it has done.
        // The child takes the --read branch of main.
        RunChild({self, "--read", rssPath}, output);
        long checks = 0, peakKiB = 0;
        // Reads the two numbers in the order in which the --read branch prints them.
        std::istringstream(FileText(output)) >> checks >> peakKiB;
        std::printf("peak RSS of a process reading %ld transactions (%.0f MB) once: %ld KiB\n", transactions,
                    rssCounts.Bytes / 1e6, peakKiB);
        ok = ok && checks == rssCounts.Checks;
        std::filesystem::remove(rssPath);
    }

    if (options.LongLineMiB > 0) {
        // One payee line of the given size: only its head is kept.
        const std::string longPath = scratch.path + "/Long.QIF";
        {
            std::FILE* out = std::fopen(longPath.c_str(), "wb");
            if (!out) throw std::runtime_error("cannot write " + longPath);
            // 256 blocks of 4 KiB make one MiB, which gives the number of turns in the loop below.
            const std::string block(1 << 12, 'x');
            bool written = std::fputs("N1\r\nP", out) >= 0;
            for (long i = 0; i < options.LongLineMiB * 256; ++i)
                written = written && std::fwrite(block.data(), 1, block.size(), out) == block.size();
            // A second, ordinary check follows the long line, to show that the reader finds its
            // way again after it.
            written = written && std::fputs("\r\n^\r\nN2\r\nPafter\r\n^\r\n", out) >= 0;
            // fclose stands first in the condition, so the file is closed even when a write has
            // already failed.
            if (std::fclose(out) != 0 || !written) throw std::runtime_error("cannot write " + longPath);
        }
        const double cpu = CpuSeconds();
        const TPass longPass = ReadAll(longPath);
        const double seconds = CpuSeconds() - cpu;
        RunChild({self, "--read", longPath}, output);
        long checks = 0, peakKiB = 0;
        std::istringstream(FileText(output)) >> checks >> peakKiB;
        // The factor turns MiB into the millions of bytes that the other speeds are given in.
        std::printf("long line: %ld MiB read in %.3f s CPU, %.0f MB/s (checks %ld); peak RSS of a reading process %ld KiB\n",
                    options.LongLineMiB, seconds, options.LongLineMiB * 1.048576 / seconds, longPass.Checks, peakKiB);
        // One check with the long payee and one after it.
        ok = ok && longPass.Checks == 2;
        std::filesystem::remove(longPath);
    }

    if (!ok) std::printf("FAILED: the reader, the splitter and wc -l do not agree with the generated extract\n");
    return ok ? 0 : 1;
}

// "1000,5000" gives 1000 and 5000. Text that is not a number becomes 0, which Run skips, and an
// empty text gives an empty list, so no memory is measured.
std::vector<long> NumberList(const char* text)
{
    std::vector<long> numbers;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) numbers.push_back(std::atol(item.c_str()));
    return numbers;
}

} // namespace

// A mode such as --read must be the first argument and come with its exact number of arguments;
// otherwise the arguments are taken as option pairs and an unknown name is an error. The exit code
// is 1 when the results disagree and 2 when an exception was caught.
int main(int argc, char** argv)
{
    try {
        // Run starts this branch and parses its output, so it must print the two numbers and
        // nothing before them. It does as little else as possible, to keep the peak that of the
        // reading.
        if (argc == 3 && std::strcmp(argv[1], "--read") == 0) {
            TBenchServices services;
            const long checks = ReadAll(argv[2]).Checks;
            std::printf("%ld %ld\n", checks, PeakRssKiB());
            return 0;
        }
        // Prints a hash to compare before and after a change to the extract reader, on a file of
        // the user's choice.
        if (argc == 3 && std::strcmp(argv[1], "--hash") == 0) {
            TBenchServices services;
            const TRecordHash hash = HashRecords(argv[2]);
            std::printf("records hash: %016" PRIx64 " (%ld calls, %ld checks, %ld boxes)\n", hash.Hash, hash.Calls,
                        hash.Checks, services.boxes.Count);
            return 0;
        }
        // The same for the QIF reader; the hash of the box texts shows a changed message even when
        // their number stays the same.
        if (argc == 3 && std::strcmp(argv[1], "--qif-hash") == 0) {
            TBenchServices services;
            const TQifHash hash = HashQifFile(argv[2]);
            std::printf("QIF survey: %s\n", hash.Survey.c_str());
            std::printf("QIF records hash: %016" PRIx64 " (%ld calls, %ld checks, %ld boxes %016" PRIx64 ")\n",
                        hash.Hash, hash.Calls, hash.Checks, services.boxes.Count, services.boxes.TextHash);
            return 0;
        }
        if (argc == 4 && std::strcmp(argv[1], "--qif-read") == 0) {
            // The QIF reading of the benchmark alone, on a file already written: the best CPU time of RUNS.
            TBenchServices services;
            // At least one run, so that best and pass hold real values.
            const int runs = std::max(1, std::atoi(argv[3]));
            double best = 1e9, surveyBest = 1e9;
            TPass pass;
            for (int run = 0; run < runs; ++run) {
                double cpu = CpuSeconds();
                pass = ReadQifAll(argv[2]);
                best = std::min(best, CpuSeconds() - cpu);
                cpu = CpuSeconds();
                SurveyQifFile(argv[2]);
                surveyBest = std::min(surveyBest, CpuSeconds() - cpu);
            }
            std::printf("QIF reader: %.3f s CPU (best of %d), survey alone %.3f s, %ld checks\n", best, runs,
                        surveyBest, pass.Checks);
            return 0;
        }
        if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--generate") == 0) {
            // Without a fifth argument, or with a word that is not known, the plain extract is
            // written.
            const TDialect dialect = argc == 4                             ? TDialect::Extract
                                     : std::strcmp(argv[4], "qif") == 0    ? TDialect::Qif
                                     : std::strcmp(argv[4], "qif-us") == 0 ? TDialect::QifUs
                                                                           : TDialect::Extract;
            // The count comes before the path on the command line.
            const TExtractCounts counts = WriteBankExtract(argv[3], std::atol(argv[2]), 1997, dialect);
            std::printf("%ld transactions, %ld checks, %ju bytes\n", counts.Transactions, counts.Checks, counts.Bytes);
            return 0;
        }
        TOptions options;
        for (int i = 1; i < argc; i += 2) {
            // Options come in pairs, so a name at the end without its value is refused before argv
            // is read past its last argument.
            if (i + 1 >= argc) throw std::runtime_error(std::string("missing value after ") + argv[i]);
            if (std::strcmp(argv[i], "--transactions") == 0) options.Transactions = std::atol(argv[i + 1]);
            else if (std::strcmp(argv[i], "--runs") == 0) options.Runs = std::max(1, std::atoi(argv[i + 1]));
            else if (std::strcmp(argv[i], "--rss-transactions") == 0) options.RssTransactions = NumberList(argv[i + 1]);
            else if (std::strcmp(argv[i], "--long-line-mb") == 0) options.LongLineMiB = std::atol(argv[i + 1]);
            else if (std::strcmp(argv[i], "--dialect") == 0) {
                // Every word but "extract" selects the comparison with the QIF reader, and every
                // word but "qif-us" leaves the dialect at Qif.
                options.Qif = std::strcmp(argv[i + 1], "extract") != 0;
                options.Dialect = std::strcmp(argv[i + 1], "qif-us") == 0 ? TDialect::QifUs : TDialect::Qif;
            }
            else throw std::runtime_error(std::string("unknown option ") + argv[i]);
        }
        return options.Qif ? RunQif(options) : Run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_reader: %s\n", e.what());
        return 2;
    }
}
