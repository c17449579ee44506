// Print runs with the program's real PDF printer killed outright, each followed
// by restarts until a run ends: every check of the extract is in exactly one PDF
// file (read back with pdftotext), none is skipped, and the settings file and
// the journal agree. First a kill at every step of every check's job, then
// random kills over the whole run. PELLORY_RANDOM_KILLS sets their number (200),
// PELLORY_KILL_WORKERS how many trials run side by side (4).
#include "checkdata/PrintByCriteria.h"
#include "checkdata/PrintJournal.h"
#include "core/Settings.h"
#include "platform/Files.h"
#include "support/ChildProcess.h"
#include "support/RunFixtures.h"
#include "support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <dirent.h>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Pellory;
using namespace PelloryTest;

namespace {

const std::string Helper = std::string(PELLORY_TESTS_BIN_DIR) + "/pellory_pdfrun_helper";
constexpr int FirstCheck = 102;
constexpr int LastCheck = 106;

int EnvNumber(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

// Payees with a comma, double quotes and a Windows-1252 letter, for the journal's lines.
std::vector<TExtractCheck> Checks()
{
    return {{"102", "1/2/97", "Payee 102", "25.00", ""},
            {"103", "1/3/97", "Payee 103, \"Jr\"", "999,999.99", "rent"},
            {"104", "1/4/97", "Payee 104 Caf\xE9", "1,234.56", ""},
            {"105", "1/5/97", "Payee 105", "0.45", ""},
            {"106", "1/6/97", "Payee 106", "40,000.00", ""}};
}

// One program directory: the settings file (after check 101, confirmations on) and the extract.
class TTrial {
public:
    TTrial()
    {
        TSettings settings;
        SetDefaultSettings(settings);
        settings.ProgramDir = dir.Path();
        settings.LastCheckNumber = FirstCheck - 1;
        settings.SetPrintCriteria(CriterionAfterLast);
        SaveSettings(settings);
        RestoreExtract();
    }
    // A run deletes the extract at its end; the next start finds Quicken's again.
    void RestoreExtract()
    {
        const std::string path = dir.File("Quickdat.QIF");
        if (!Platform::FileExists(path)) WriteAll(path, ExtractText(Checks()));
    }
    const std::string& Path() const { return dir.Path(); }

    // Runs to its end, answering Yes to every check; answers what went wrong, or empty.
    std::string RunToEnd()
    {
        RestoreExtract();
        TChildProcess run({Helper, dir.Path()});
        if (run.Pid <= 0) return "the helper did not start";
        for (;;) {
            const std::string line = run.ReadLine(120);
            if (line == "done") break;
            if (line.empty()) return "the run stopped without its end";
            if (line.rfind("confirm ", 0) == 0) run.WriteLine("yes");
            else if (line.rfind("box ", 0) == 0) Boxes.push_back(line.substr(4));
        }
        const int status = run.Wait();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the run did not end normally";
        return {};
    }

    // What the folder and the files hold at the end; empty when every check is there exactly once.
    std::string Verify()
    {
        std::map<int, int> copies;
        std::string problems;
        DIR* folder = ::opendir(dir.File("Checks").c_str());
        std::vector<std::string> files;
        if (folder) {
            while (const dirent* entry = ::readdir(folder)) {
                const std::string name = entry->d_name;
                if (name.size() > 4 && name[0] != '.' && name.substr(name.size() - 4) == ".pdf") files.push_back(name);
            }
            ::closedir(folder);
        }
        static const std::regex payee("Payee (\\d+)");
        for (const std::string& name : files) {
            TChildProcess text({"/usr/bin/pdftotext", "-raw", dir.File("Checks/" + name), "-"});
            const std::string words = text.ReadToEnd();
            text.Wait();
            std::smatch m;
            if (!std::regex_search(words, m, payee)) problems += " " + name + " holds no check;";
            else ++copies[std::stoi(m[1])];
        }
        for (int check = FirstCheck; check <= LastCheck; ++check)
            if (copies[check] != 1) problems += " check " + std::to_string(check) + " printed " + std::to_string(copies[check]) + " times;";
        TSettings stored;
        ReadSettingsFile(SettingsFilePath(dir.Path()), stored);
        if (stored.LastCheckNumber != LastCheck)
            problems += " LastCheckNumber " + std::to_string(stored.LastCheckNumber) + ";";
        const TJournalContents journal = ReadJournal(dir.File(JournalFileName));
        if (!journal.DamagedLines.empty()) problems += " damaged journal lines;";
        for (const TJournalEntry& entry : journal.Entries)
            if (entry.Last.State != TJournalState::Counted && entry.Last.State != TJournalState::NotPrinted)
                problems += " journal entry " + std::to_string(entry.Last.Entry) + " left " + JournalStateText(entry.Last.State) + ";";
        return problems;
    }

    // The state of the journal's last line right after a kill: where the run was.
    std::string LastStep() const
    {
        const TJournalContents journal = ReadJournal(dir.File(JournalFileName));
        if (journal.Entries.empty()) return "no entry";
        const TJournalEntry& last = journal.Entries.back();
        return JournalStateText(last.Last.State);
    }

    std::vector<std::string> Boxes;

private:
    TTempDir dir;
};

// Runs the trials side by side; each answers its problems (empty when sound).
void RunTrials(int count, const std::function<std::string(int)>& trial, std::vector<std::string>& problems)
{
    problems.assign(static_cast<std::size_t>(count), {});
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    const int width = std::max(1, EnvNumber("PELLORY_KILL_WORKERS", 4));
    for (int w = 0; w < width; ++w)
        workers.emplace_back([&] {
            for (int i; (i = next++) < count;) problems[static_cast<std::size_t>(i)] = trial(i);
        });
    for (std::thread& worker : workers) worker.join();
}

const char* const Steps[] = {"confirm", "yes", "started", "begun", "ended", "printed", "counted"};

// Kills the run at the n-th time (from 0) it reaches one step of a check.
std::string KillAtStep(TTrial& trial, const std::string& step, int n)
{
    TChildProcess run({Helper, trial.Path(), "--steps"});
    if (run.Pid <= 0) return "the helper did not start";
    int seen = 0;
    for (;;) {
        const std::string line = run.ReadLine(120);
        if (line.empty()) return "the run stopped before it reached " + step;
        if (line == "done") return "the run ended before it reached " + step + " " + std::to_string(n);
        const bool confirm = line.rfind("confirm ", 0) == 0;
        const bool at = line.rfind("at " + step + " ", 0) == 0;
        if (confirm && (step == "confirm" || step == "yes") && seen++ == n) {
            if (step == "yes") run.WriteLine("yes");
            run.Kill();
            return {};
        }
        if (at && seen++ == n) {
            run.Kill();
            return {};
        }
        if (confirm) run.WriteLine("yes");
        else if (line.rfind("at ", 0) == 0) run.WriteLine("go");
    }
}

TEST(PrintRunKillTest, AKillAtEveryStepOfEveryCheckThenARestartPrintsEachCheckOnce)
{
    const int checks = LastCheck - FirstCheck + 1;
    const int count = static_cast<int>(std::size(Steps)) * checks;
    std::vector<std::string> problems;
    RunTrials(count, [&](int i) {
        TTrial trial;
        const std::string step = Steps[i / checks];
        const int n = i % checks;
        std::string why = KillAtStep(trial, step, n);
        if (why.empty()) why = trial.RunToEnd();
        if (why.empty()) why = trial.Verify();
        return why.empty() ? why : "kill at " + step + " of check " + std::to_string(FirstCheck + n) + ":" + why;
    }, problems);
    int sound = 0;
    for (const std::string& p : problems) {
        EXPECT_EQ(p, "");
        sound += p.empty();
    }
    std::printf("kills at every step: %d trials (%zu steps x %d checks), %d sound\n", count, std::size(Steps), checks,
                sound);
}

TEST(PrintRunKillTest, RandomKillsThenARestartPrintEachCheckOnce)
{
    // How long an undisturbed run takes here and now, with the trials side by
    // side as they will run (the mean of one round): the kills fall within it.
    double fullRun = 0;
    {
        std::vector<std::string> problems;
        std::mutex lock;
        RunTrials(std::max(1, EnvNumber("PELLORY_KILL_WORKERS", 4)), [&](int) {
            TTrial trial;
            const auto start = std::chrono::steady_clock::now();
            std::string why = trial.RunToEnd();
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (why.empty()) why = trial.Verify();
            const std::lock_guard<std::mutex> guard(lock);
            fullRun += took;
            return why;
        }, problems);
        for (const std::string& p : problems) ASSERT_EQ(p, "");
        fullRun /= static_cast<double>(problems.size());
    }
    const int count = EnvNumber("PELLORY_RANDOM_KILLS", 200);
    std::vector<std::string> problems;
    std::mutex lock;
    std::map<std::string, int> where;
    int finished = 0;
    // Trials whose run ended before its kill do not count: they go on until count runs were killed.
    std::atomic<int> killed{0};
    std::atomic<int> tried{0};
    RunTrials(5 * count, [&](int i) {
        if (killed >= count) return std::string();
        ++tried;
        TTrial trial;
        std::mt19937 random(static_cast<unsigned>(i) * 7919u + 17u);
        double window;
        {
            const std::lock_guard<std::mutex> guard(lock);
            window = fullRun;
        }
        const double delay = std::uniform_real_distribution<double>(0.0, window)(random);
        const auto begun = std::chrono::steady_clock::now();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(delay);
        bool ended = false;
        {
            TChildProcess run({Helper, trial.Path()});
            if (run.Pid <= 0) return std::string("the helper did not start");
            for (;;) {
                const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
                if (left <= 0) break;
                const std::string line = run.ReadLine(left);
                if (line == "done") {
                    ended = true;
                    break;
                }
                if (line.rfind("confirm ", 0) == 0) run.WriteLine("yes");
            }
            run.Kill();
        }
        {
            const std::lock_guard<std::mutex> guard(lock);
            if (ended) {
                // The machine got faster than the estimate: it follows the runs that ended first.
                ++finished;
                const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
                fullRun = 0.7 * fullRun + 0.3 * took;
            } else {
                ++killed;
                ++where[trial.LastStep()];
            }
        }
        std::string why = trial.RunToEnd();
        if (why.empty()) why = trial.Verify();
        return why.empty() ? why : "random kill " + std::to_string(i) + " after " + std::to_string(delay) + " s:" + why;
    }, problems);
    int sound = 0;
    for (const std::string& p : problems) {
        EXPECT_EQ(p, "");
        sound += p.empty();
    }
    std::ostringstream seen;
    for (const auto& [step, n] : where) seen << " " << step << ": " << n << ";";
    EXPECT_GE(killed.load(), count);
    std::printf("random kills: %d trials within runs of %.2f s at the end, %d killed in the run and %d ended before the kill, %d "
                "sound after the restart; killed with the journal's last line at:%s\n",
                tried.load(), fullRun, killed.load(), finished, sound - (5 * count - tried.load()), seen.str().c_str());
}

} // namespace
