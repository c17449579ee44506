// bench_journal: the print journal of a user with years of checks behind them,
// read as every start and every run reads it. Writes a journal of N checks
// (four lines each, as a run leaves them) into a scratch folder and measures
// the best wall time of R reads of it (ReadJournal) and of the settling that
// finds nothing open (PreparePrintJournal). Exit code 1 when the read does not
// give back the N entries, all counted.
#include "checkdata/PrintJournal.h"
#include "core/Settings.h"
#include "platform/Services.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Pellory;

namespace {

class TNoBoxes : public Platform::IMessageBoxes {
public:
    int Show(const Platform::TMessageBox& box) override
    {
        std::fprintf(stderr, "box: %s\n", box.Text.c_str());
        return Platform::mrOk;
    }
};

double Seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    int checks = 20000, runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--checks")
            checks = std::atoi(argv[i + 1]);
        else if (option == "--runs")
            runs = std::atoi(argv[i + 1]);
    }
    TNoBoxes boxes;
    Platform::Services().Boxes = &boxes;
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_journal.XXXXXX";
    if (!::mkdtemp(dir.data())) return 2;
    TSettings settings;
    SetDefaultSettings(settings);
    settings.ProgramDir = dir;
    settings.LastCheckNumber = 1000 + checks;
    const std::string path = JournalPath(settings);
    {
        std::ofstream out(path, std::ios::binary);
        out << JournalHeader << "\n";
        const TJournalState states[] = {TJournalState::Started, TJournalState::Sent, TJournalState::Printed,
                                        TJournalState::Counted};
        for (int n = 1; n <= checks; ++n) {
            TJournalLine line;
            line.Entry = n;
            line.Check = 1000 + n;
            line.Date = "2019-04-13";
            line.Payee = "Greenway Properties, \"East\" Caf\xE9";
            line.Amount = "1,234.56";
            line.When = "2019-04-13 10:00:00";
            for (const TJournalState state : states) {
                line.State = state;
                if (state != TJournalState::Started)
                    line.Place = {Platform::TJobPlace::File, dir + "/Checks/Check-2019-04-13-100000-0001.pdf", 0, {}};
                out << FormatJournalLine(line) << "\n";
            }
        }
    }
    const auto size = std::filesystem::file_size(path);
    double bestRead = 1e9, bestPrepare = 1e9;
    bool sound = true;
    for (int r = 0; r < runs; ++r) {
        auto start = std::chrono::steady_clock::now();
        const TJournalContents contents = ReadJournal(path);
        bestRead = std::min(bestRead, Seconds(start));
        sound = sound && contents.Entries.size() == static_cast<std::size_t>(checks) && contents.DamagedLines.empty() &&
                std::all_of(contents.Entries.begin(), contents.Entries.end(),
                            [](const TJournalEntry& e) { return e.Last.State == TJournalState::Counted; });
        start = std::chrono::steady_clock::now();
        sound = sound && PreparePrintJournal(settings, true) != nullptr;
        bestPrepare = std::min(bestPrepare, Seconds(start));
    }
    std::printf("journal of %d checks (%d lines, %.1f MB): read %.1f ms, settled %.1f ms (best of %d)\n", checks,
                4 * checks + 1, static_cast<double>(size) / 1e6, bestRead * 1e3, bestPrepare * 1e3, runs);
    std::filesystem::remove_all(dir);
    return sound ? 0 : 1;
}
