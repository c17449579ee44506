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
#include "support/Cups.h"
#include "support/RunFixtures.h"
#include "support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <dirent.h>
#include <filesystem>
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

// Payees with a comma, double quotes and a Windows-1252 letter, for the journal's
// lines; tag tells the checks of one trial from those of others in a shared folder.
std::vector<TExtractCheck> Checks(const std::string& tag, int last)
{
    std::vector<TExtractCheck> checks = {{"102", "1/2/97", "Payee 102" + tag, "25.00", ""},
                                         {"103", "1/3/97", "Payee 103" + tag + ", \"Jr\"", "999,999.99", "rent"},
                                         {"104", "1/4/97", "Payee 104" + tag + " Caf\xE9", "1,234.56", ""},
                                         {"105", "1/5/97", "Payee 105" + tag, "0.45", ""},
                                         {"106", "1/6/97", "Payee 106" + tag, "40,000.00", ""}};
    checks.resize(static_cast<std::size_t>(last - FirstCheck + 1));
    return checks;
}

// One program directory: the settings file (after check 101, confirmations on) and the extract.
class TTrial {
public:
    // Checks up to last; into PDF files, or into a queue whose printouts land in outputs.
    explicit TTrial(int last = LastCheck, std::string tag = {}, std::string queue = {}, std::string outputs = {})
        : last(last), tag(std::move(tag)), queue(std::move(queue)), outputs(std::move(outputs))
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
        if (!Platform::FileExists(path)) WriteAll(path, ExtractText(Checks(tag, last)));
    }
    const std::string& Path() const { return dir.Path(); }
    // The helper's command line, with these options after the directory.
    std::vector<std::string> Command(std::vector<std::string> options = {}) const
    {
        std::vector<std::string> command {Helper, dir.Path()};
        command.insert(command.end(), options.begin(), options.end());
        if (!queue.empty()) command.insert(command.end(), {"--queue", queue});
        return command;
    }

    // Runs to its end, answering Yes to every check; answers what went wrong, or empty.
    std::string RunToEnd()
    {
        RestoreExtract();
        TChildProcess run(Command());
        if (run.Pid <= 0) return "the helper did not start";
        for (;;) {
            const std::string line = run.ReadLine(120);
            if (line == "done") break;
            if (line.empty()) return "the run stopped without its end";
            if (line.rfind("confirm ", 0) == 0)
                run.WriteLine("yes");
            else if (line.rfind("box ", 0) == 0)
                Boxes.push_back(line.substr(4));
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
        const std::string where = outputs.empty() ? dir.File("Checks") : outputs;
        DIR* folder = ::opendir(where.c_str());
        std::vector<std::string> files;
        if (folder) {
            while (const dirent* entry = ::readdir(folder)) {
                const std::string name = entry->d_name;
                if (name.size() > 4 && name[0] != '.' && name.substr(name.size() - 4) == ".pdf") files.push_back(name);
            }
            ::closedir(folder);
        }
        const std::regex payee("Payee (\\d+)" + tag + "\\b");
        // The queue's printer draws the texts as outlines: its printouts are
        // known by their names, which it takes from the job's title.
        const std::regex printout("^Pellory_Check_(\\d+)_");
        for (const std::string& name : files) {
            std::smatch m;
            if (!outputs.empty()) {
                if (std::regex_search(name, m, printout))
                    ++copies[std::stoi(m[1])];
                else
                    problems += " " + name + " is no check;";
                continue;
            }
            TChildProcess text({"/usr/bin/pdftotext", "-raw", where + "/" + name, "-"});
            const std::string words = text.ReadToEnd();
            text.Wait();
            if (std::regex_search(words, m, payee))
                ++copies[std::stoi(m[1])];
            else
                problems += " " + name + " holds no check;";
        }
        for (int check = FirstCheck; check <= last; ++check)
            if (copies[check] != 1)
                problems += " check " + std::to_string(check) + " printed " + std::to_string(copies[check]) + " times;";
        TSettings stored;
        ReadSettingsFile(SettingsFilePath(dir.Path()), stored);
        if (stored.LastCheckNumber != last)
            problems += " LastCheckNumber " + std::to_string(stored.LastCheckNumber) + ";";
        const TJournalContents journal = ReadJournal(dir.File(JournalFileName));
        if (!journal.DamagedLines.empty()) problems += " damaged journal lines;";
        for (const TJournalEntry& entry : journal.Entries)
            if (entry.Last.State != TJournalState::Counted && entry.Last.State != TJournalState::NotPrinted)
                problems += " journal entry " + std::to_string(entry.Last.Entry) + " left " +
                            JournalStateText(entry.Last.State) + ";";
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
    int last;
    std::string tag, queue, outputs;
    TTempDir dir;
};

// Runs the trials side by side; each answers its problems (empty when sound).
void RunTrials(int count, const std::function<std::string(int)>& trial, std::vector<std::string>& problems)
{
    problems.assign(static_cast<std::size_t>(count), {});
    std::atomic<int> next {0};
    std::vector<std::thread> workers;
    const int width = std::max(1, EnvNumber("PELLORY_KILL_WORKERS", 4));
    for (int w = 0; w < width; ++w)
        workers.emplace_back([&] {
            for (int i; (i = next++) < count;) problems[static_cast<std::size_t>(i)] = trial(i);
        });
    for (std::thread& worker : workers) worker.join();
}

const char* const Steps[] = {"confirm", "yes", "started", "begun", "ended", "printed", "counted"};

// Kills the run at the n-th time (from 0) it reaches one step of a check, or
// lets it go on from there and kills it after seconds.
std::string KillAtStep(TTrial& trial, const std::string& step, int n, double after = 0)
{
    TChildProcess run(trial.Command({"--steps"}));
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
            if (after > 0) {
                run.WriteLine("go");
                std::this_thread::sleep_for(std::chrono::duration<double>(after));
            }
            run.Kill();
            return {};
        }
        if (confirm)
            run.WriteLine("yes");
        else if (line.rfind("at ", 0) == 0)
            run.WriteLine("go");
    }
}

TEST(PrintRunKillTest, AKillAtEveryStepOfEveryCheckThenARestartPrintsEachCheckOnce)
{
    const int checks = LastCheck - FirstCheck + 1;
    const int count = static_cast<int>(std::size(Steps)) * checks;
    std::vector<std::string> problems;
    RunTrials(
        count,
        [&](int i) {
            TTrial trial;
            const std::string step = Steps[i / checks];
            const int n = i % checks;
            std::string why = KillAtStep(trial, step, n);
            if (why.empty()) why = trial.RunToEnd();
            if (why.empty()) why = trial.Verify();
            return why.empty() ? why : "kill at " + step + " of check " + std::to_string(FirstCheck + n) + ":" + why;
        },
        problems);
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
        RunTrials(
            std::max(1, EnvNumber("PELLORY_KILL_WORKERS", 4)),
            [&](int) {
                TTrial trial;
                const auto start = std::chrono::steady_clock::now();
                std::string why = trial.RunToEnd();
                const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (why.empty()) why = trial.Verify();
                const std::lock_guard<std::mutex> guard(lock);
                fullRun += took;
                return why;
            },
            problems);
        for (const std::string& p : problems) ASSERT_EQ(p, "");
        fullRun /= static_cast<double>(problems.size());
    }
    const int count = EnvNumber("PELLORY_RANDOM_KILLS", 200);
    std::vector<std::string> problems;
    std::mutex lock;
    std::map<std::string, int> where;
    int finished = 0;
    // Trials whose run ended before its kill do not count: they go on until count runs were killed.
    std::atomic<int> killed {0};
    std::atomic<int> tried {0};
    RunTrials(
        5 * count,
        [&](int i) {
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
                TChildProcess run(trial.Command());
                if (run.Pid <= 0) return std::string("the helper did not start");
                for (;;) {
                    const double left =
                        std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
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
            return why.empty() ? why
                               : "random kill " + std::to_string(i) + " after " + std::to_string(delay) + " s:" + why;
        },
        problems);
    int sound = 0;
    for (const std::string& p : problems) {
        EXPECT_EQ(p, "");
        sound += p.empty();
    }
    std::ostringstream seen;
    for (const auto& [step, n] : where) seen << " " << step << ": " << n << ";";
    EXPECT_GE(killed.load(), count);
    std::printf("random kills: %d trials within runs of %.2f s at the end, %d killed in the run and %d ended before "
                "the kill, %d "
                "sound after the restart; killed with the journal's last line at:%s\n",
                tried.load(), fullRun, killed.load(), finished, sound - (5 * count - tried.load()), seen.str().c_str());
}

#ifdef PELLORY_HAVE_TEST_QUEUES
// The same on a CUPS queue whose printer takes a second for each check: kills
// before the job reaches the queue, right after the queue took it, and while the
// run waits for it. A job still pending at the restart is counted as printed
// (the helper answers Yes) and completes on its own.
TEST(PrintRunKillTest, KillsWhileACupsJobIsPendingThenARestartPrintEachCheckOnce)
{
    TPrivateCups cups;
    if (!cups.Running()) GTEST_SKIP() << cups.Error();
    cups.UseFromThisProcess();
    ASSERT_TRUE(cups.AddTestQueue("Slow", "ok", 1)) << cups.Error();
    const int last = FirstCheck + 2;
    struct TKill {
        const char* Step;
        double After;
    };
    const TKill kills[] = {{"begun", 0}, {"ended", 0}, {"ended", 0.4}};
    std::vector<std::string> problems;
    const int count =
        static_cast<int>(std::size(kills)) * (last - FirstCheck + 1) + EnvNumber("PELLORY_CUPS_RANDOM_KILLS", 6);
    const int checks = last - FirstCheck + 1;
    int pendingAsked = 0, settled = 0;
    // One trial at a time: the queue's printouts land in one folder, emptied before each trial.
    for (int i = 0; i < count; ++i) {
        for (const auto& entry : std::filesystem::directory_iterator(cups.OutputFolder()))
            std::filesystem::remove_all(entry.path());
        TTrial trial(last, " t" + std::to_string(i), "Slow", cups.OutputFolder());
        std::string why;
        std::string what;
        if (i < static_cast<int>(std::size(kills)) * checks) {
            const TKill& kill = kills[i / checks];
            what = std::string("kill at ") + kill.Step + (kill.After > 0 ? " and on" : "") + " of check " +
                   std::to_string(FirstCheck + i % checks);
            why = KillAtStep(trial, kill.Step, i % checks, kill.After);
        } else {
            std::mt19937 random(static_cast<unsigned>(i) * 104729u + 3u);
            const double delay = std::uniform_real_distribution<double>(0.2, 0.2 + 1.3 * checks)(random);
            what = "random kill after " + std::to_string(delay) + " s";
            TChildProcess run(trial.Command());
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(delay);
            for (;;) {
                const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
                if (left <= 0) break;
                const std::string line = run.ReadLine(left);
                if (line == "done") break;
                if (line.rfind("confirm ", 0) == 0) run.WriteLine("yes");
            }
            run.Kill();
        }
        if (why.empty()) why = trial.RunToEnd();
        for (const std::string& box : trial.Boxes) {
            if (box.find("is still waiting in the print queue") != std::string::npos) ++pendingAsked;
            if (box.find("Pellory was stopped while") == 0) ++settled;
        }
        // A job counted while it was pending completes after the run: the queue empties first.
        for (int wait = 0; wait < 600 && why.empty(); ++wait) {
            if (cups.Client("lpstat -o").empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (why.empty()) why = trial.Verify();
        if (!why.empty()) problems.push_back(what + ":" + why);
        std::printf("%s:%s\n", what.c_str(), why.empty() ? " sound" : why.c_str());
    }
    for (const std::string& p : problems) ADD_FAILURE() << p;
    std::printf("CUPS kills: %d trials, %zu not sound; the restart settled an open check %d times, %d of them a job "
                "still pending (counted as printed on Yes)\n",
                count, problems.size(), settled, pendingAsked);
}
#endif

} // namespace
