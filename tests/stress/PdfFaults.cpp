/*
 * Runs the job tool as a child process, makes its work fail by a file size limit, a full tmpfs or
 * a kill, and judges the folder it leaves. TJobProcess brings the tool's output through a pipe;
 * the lines are parsed into results, which are compared with the files found. In the first two
 * series the tool waits for Continue, so the folder stands still while it is inspected; in the
 * kill series the jobs run on. The findings collect in a TFaultCounts, which RunPdfFaults prints
 * and turns into one verdict.
 */
#include "PdfFaults.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <signal.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace PelloryStress {

namespace {

// The monotonic clock does not jump when the system time is set, so differences between two calls
// can be used as durations.
double Seconds()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A folder that cannot be opened gives an empty list. The order of readdir is not defined; sorting
// makes the first name reported the same for the same files.
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> out;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return out;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") out.push_back(name);
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

void Empty(const std::string& folder)
{
    for (const std::string& e : Entries(folder)) ::unlink((folder + "/" + e).c_str());
}

// A child running the job tool, its output read line by line.
class TJobProcess {
public:
    // stepwise: the tool waits for Continue after each job.
    TJobProcess(const std::string& tool, std::vector<std::string> args, bool stepwise = false)
    {
        // A tool that has ended must not end this process when it is told to go on.
        ::signal(SIGPIPE, SIG_IGN);
        int fds[2], in[2];
        // The flag closes these descriptors at exec, while the copies made by dup2 on 0 and 1 stay
        // open. Otherwise the tool would hold the write end of its own input and never see it end.
        // If a pipe cannot be made, pid stays -1 and Line returns false.
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        // Added before the fork, because the child builds its argument list from its copy of args.
        if (stepwise) args.push_back("--wait");
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 1);
            ::dup2(in[0], 0);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            std::vector<char*> argv {const_cast<char*>(tool.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::execv(tool.c_str(), argv.data());
            // _exit leaves the child's copy of this process's output buffers unwritten, so no text
            // appears twice. Wait then returns 127, the shell's usual code for a command that
            // could not be run.
            _exit(127);
        }
        ::close(fds[1]);
        ::close(in[0]);
        // The child's ends are closed on this side by now. With the write end still open here,
        // reading would not come to an end when the tool does.
        input = in[1];
        out = ::fdopen(fds[0], "r");
    }
    // One line end releases the tool for its next job. A failed write is ignored, since the tool
    // may already have ended.
    void Continue() { (void)!::write(input, "\n", 1); }
    ~TJobProcess()
    {
        Kill();
        if (out) std::fclose(out);
        if (input >= 0) ::close(input);
    }
    // The next line without its end, or false at the end of the output.
    bool Line(std::string& line)
    {
        line.clear();
        if (!out) return false;
        char buffer[4096];
        if (!std::fgets(buffer, sizeof buffer, out)) return false;
        line = buffer;
        // A last line without a line end is returned whole. A line of more than 4095 characters
        // would come in several pieces.
        if (!line.empty() && line.back() == '\n') line.pop_back();
        return true;
    }
    // Returns the exit code, or 1000 plus the signal number: a tool ended by SIGKILL (9) gives
    // 1009. Clearing pid makes a second Wait return -1 and keeps a later Kill from hitting a
    // process that has since been given the same number.
    int Wait()
    {
        if (pid <= 0) return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }
    void Kill()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            // Waiting for the end as well means that the killed tool can no longer change the
            // folder when the caller inspects it.
            Wait();
        }
    }

private:
    pid_t pid = -1;
    FILE* out = nullptr;
    int input = -1;
};

// "job LIMIT ok FILE" / "job LIMIT failed TEXT".
struct TJobLine {
    bool IsJob = false;
    std::string Limit;
    bool Ok = false;
    std::string Rest;
};

// "job 970 failed no room left" gives the limit "970", Ok false and the rest "no room left". Any
// other kind of line, such as "size 1200", comes back with IsJob false.
TJobLine ParseJob(const std::string& line)
{
    TJobLine j;
    std::istringstream in(line);
    std::string word, result;
    in >> word;
    if (word != "job") return j;
    in >> j.Limit >> result;
    j.IsJob = true;
    j.Ok = result == "ok";
    // Takes the remainder as one piece, since a path or a message may contain blanks. The blank
    // after the result word is still in front and is removed next.
    std::getline(in, j.Rest);
    if (!j.Rest.empty() && j.Rest[0] == ' ') j.Rest.erase(0, 1);
    return j;
}

// Checks the folder after a job: whole files only, as many as the jobs that
// went through, nothing else.
bool FolderAsItMustBe(TFaultCounts& c, const std::string& label, const std::string& folder, int okSoFar)
{
    const TChecksFolder f = InspectChecksFolder(folder);
    bool right = true;
    if (f.Cut) c.Problem(label + ": a cut file under a final name: " + f.FirstCut), right = false;
    if (f.Other) {
        ++c.LeftAfterFault;
        c.Problem(label + ": left " + f.FirstOther);
        right = false;
    }
    // The count covers the files of all jobs so far, so an earlier file that has been lost or
    // damaged shows up here too.
    if (f.Whole != okSoFar) {
        c.Problem(label + ": " + std::to_string(f.Whole) + " whole files for " + std::to_string(okSoFar) + " jobs that went through");
        right = false;
    }
    return right;
}

// Runs one job without a limit in a folder of its own and measures its file. 0 means that there
// was no folder or that no job went through.
long long JobFileSize(const std::string& tool)
{
    char pattern[] = "/tmp/pjXXXXXX";
    if (!::mkdtemp(pattern)) return 0;
    const std::string folder = pattern;
    long long size = 0;
    {
        // The block ends the process before the folder is removed, so the tool cannot still be
        // writing into it.
        TJobProcess p(tool, {folder, "--jobs", "1"});
        std::string line;
        while (p.Line(line)) {
            const TJobLine j = ParseJob(line);
            if (j.IsJob && j.Ok) {
                struct stat st {};
                if (::stat(j.Rest.c_str(), &st) == 0) size = st.st_size;
            }
        }
        p.Wait();
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return size;
}

} // namespace

std::string ChecksFolder(const std::string& programDir) { return programDir + "/Checks"; }

// The head and the tail are compared first, and a file that passes both is handed to pdfinfo. A
// file that cannot be opened or read in full counts as not whole.
bool IsWholePdf(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    ::fstat(fd, &st);
    char head[5] = {};
    char tail[32] = {};
    // The last 32 bytes, or the whole file if it is shorter: 1000 bytes are read from 968 on, 20
    // bytes from 0.
    const off_t tailAt = std::max<off_t>(0, st.st_size - static_cast<off_t>(sizeof tail));
    const bool read = st.st_size > 16 && ::pread(fd, head, sizeof head, 0) == 5 &&
                      ::pread(fd, tail, sizeof tail, tailAt) == static_cast<ssize_t>(std::min<off_t>(st.st_size, sizeof tail));
    ::close(fd);
    if (!read || std::memcmp(head, "%PDF-", 5) != 0) return false;
    // Takes all 32 bytes, so a file shorter than that keeps zeros at the end. They are not line
    // ends, and the test below turns such a file down.
    const std::string end(tail, sizeof tail);
    // Searches from the end, because an updated PDF can hold several of these marks. After the
    // last one, nothing but line ends may follow.
    const auto eof = end.rfind("%%EOF");
    if (eof == std::string::npos || end.find_first_not_of("\r\n", eof + 5) != std::string::npos) return false;
    // Needs pdfinfo on the search path: where it is missing the command fails and every file
    // counts as cut. The quotes keep a path with blanks in one piece.
    const std::string command = "pdfinfo '" + path + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

TChecksFolder InspectChecksFolder(const std::string& folder)
{
    TChecksFolder f;
    for (const std::string& e : Entries(folder)) {
        // A final name does not start with a dot and has at least one character before ".pdf":
        // "a.pdf" is one, ".pdf" and "a.pdf.part" are not.
        const bool finalName = e[0] != '.' && e.size() > 4 && e.compare(e.size() - 4, 4, ".pdf") == 0;
        if (!finalName) {
            // The counter is tested before it goes up, so the name kept is that of the first such
            // file while the count goes on.
            if (!f.Other++) f.FirstOther = e;
        } else if (IsWholePdf(folder + "/" + e)) {
            ++f.Whole;
        } else if (!f.Cut++) {
            f.FirstCut = e;
        }
    }
    return f;
}

TFaultCounts PdfAtFileSizeLimits(const std::string& tool, const std::string& programDir, int step)
{
    TFaultCounts c;
    ::mkdir(programDir.c_str(), 0755);
    const std::string folder = ChecksFolder(programDir);
    TJobProcess p(tool, {programDir, "--every", std::to_string(step)}, true);
    std::string line;
    // Stays -1 until the tool prints its "size" line; until then no job can count as cut.
    long long size = -1;
    int ok = 0;
    while (p.Line(line)) {
        if (line.rfind("size ", 0) == 0) {
            size = std::atoll(line.c_str() + 5);
            continue;
        }
        const TJobLine j = ParseJob(line);
        if (!j.IsJob) continue;
        ++c.Tried;
        const bool limited = j.Limit != "none";
        const long long limit = limited ? std::atoll(j.Limit.c_str()) : 0;
        // A limit equal to the size still lets the whole file through: with 1000 bytes a limit of
        // 970 or 999 cuts, and 1000 does not.
        const bool cut = limited && size > 0 && limit < size;
        const std::string label = "PDF job, file size limit " + j.Limit;
        if (cut) ++c.Injected;
        if (j.Ok) ++ok;
        if (cut && j.Ok) {
            // Qt's PDF engine does not report a failed write; the printer sees a
            // cut file by its end. Only the last byte (the line end after
            // "%%EOF") can go missing unseen, and the file is a whole PDF then.
            if (limit + 1 == size && IsWholePdf(j.Rest)) ++c.Noted;
            else c.Problem(label + ": reported as printed");
        }
        if (!cut && !j.Ok) c.Problem(label + ": failed: " + j.Rest);
        if (cut && !j.Ok) ++c.Reported;
        if (FolderAsItMustBe(c, label, folder, ok)) ++c.Intact;
        // Sent after the inspection, as the next job would otherwise change the folder while it is
        // being read.
        p.Continue();
    }
    const int code = p.Wait();
    if (code != 0) c.Problem("pellory_pdfjob ended with " + std::to_string(code));
    if (size <= 0) c.Problem("the job without a limit wrote no file");
    c.WholeNew = InspectChecksFolder(folder).Whole;
    return c;
}

TFaultCounts PdfOnFullFileSystem(const std::string& tool, const std::string& programDir, std::string& why)
{
    ::mkdir(programDir.c_str(), 0755);
    const std::string folder = ChecksFolder(programDir);
    TFaultCounts c;
    const long long size = JobFileSize(tool);
    if (size <= 0) {
        c.Problem("no job went through to learn a job's size");
        return c;
    }
    ::mkdir(folder.c_str(), 0755);
    // Room for two and a half jobs.
    const long long bytes = ((size * 5 / 2) / 4096 + 1) * 4096;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    // Mounting needs rights that the caller may not have. The reason goes into why, and no problem
    // is noted.
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        why = std::string("tmpfs cannot be mounted here: ") + std::strerror(errno);
        return c;
    }
    // Declared before the process and so destroyed after it: the tool has ended when the folder is
    // unmounted. Without the unmount the caller could not remove the folder, on an early return
    // either.
    struct TUnmount {
        const std::string& path;
        ~TUnmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount {folder};
    // Six jobs where two and a half fit, so the later ones must run out of room.
    TJobProcess p(tool, {programDir, "--jobs", "6"}, true);
    std::string line;
    int ok = 0;
    while (p.Line(line)) {
        const TJobLine j = ParseJob(line);
        if (!j.IsJob) continue;
        ++c.Tried;
        const std::string label = "PDF job " + std::to_string(c.Tried) + " on a tmpfs of " + std::to_string(bytes) + " bytes";
        if (j.Ok) ++ok;
        else {
            ++c.Injected;
            if (j.Rest.find("the disk is full") != std::string::npos) ++c.Reported;
            else c.Problem(label + ": failed, but not for the disk full: " + j.Rest);
        }
        if (FolderAsItMustBe(c, label, folder, ok)) ++c.Intact;
        p.Continue();
    }
    p.Wait();
    c.WholeNew = InspectChecksFolder(folder).Whole;
    // A run without one failure has tested nothing, so it must not pass as a good result.
    if (c.Injected == 0) c.Problem("no job failed: the tmpfs did not fill up");
    return c;
}

TFaultCounts PdfKilledAtRandomMoments(const std::string& tool, const std::string& programDir, int kills, unsigned seed)
{
    TFaultCounts c;
    ::mkdir(programDir.c_str(), 0755);
    const std::string folder = ChecksFolder(programDir);
    ::mkdir(folder.c_str(), 0755);
    std::mt19937 random(seed);
    // The value used if the first round gets no second line to measure a job by.
    double jobTime = 0.02;
    for (int i = 0; i < kills; ++i) {
        // Emptied for each kill, so that the files found afterwards come from this one process.
        Empty(folder);
        TJobProcess p(tool, {programDir, "--jobs", "0"});
        std::string line;
        // Jobs under way: the first has finished; the next ones follow.
        double first = 0, second = 0;
        if (!p.Line(line)) {
            c.Problem("pellory_pdfjob printed nothing");
            break;
        }
        // The first line shows that the start of the program is over and a job is done, so the
        // delay falls among the following jobs and not in the start-up.
        first = Seconds();
        if (i == 0 && p.Line(line)) {
            second = Seconds();
            jobTime = std::max(0.001, second - first);
        }
        // The kill comes at any point of about the next three jobs: with 10 ms for a job, between
        // 0 and 30 ms from now. The job time comes from the first round and is at least 1 ms.
        std::uniform_real_distribution<double> delay(0.0, 3 * jobTime);
        const double until = Seconds() + delay(random);
        // Polls the clock instead of sleeping, since a sleep may wake late by an amount that
        // matters next to a job of a few milliseconds.
        while (Seconds() < until) {}
        p.Kill();
        ++c.Tried;
        ++c.Injected;
        const TChecksFolder f = InspectChecksFolder(folder);
        const std::string label = "PDF jobs killed, kill " + std::to_string(i + 1);
        // A cut file under a final name is the one thing that counts as a problem here. A leftover
        // temporary file is just counted, since a killed process cannot clean up.
        if (f.Cut) c.Problem(label + ": a cut file under a final name: " + f.FirstCut);
        else ++c.Intact;
        if (f.Other) ++c.LeftAfterFault;
        c.WholeNew += f.Whole;
    }
    Empty(folder);
    return c;
}

namespace {
bool Report(const std::string& name, const TFaultCounts& c, const std::string& extra = "")
{
    std::printf("  %s: jobs %d, failures injected %d, failures reported %d, folder as it must be after %d/%d, "
                "whole PDF files %d%s\n",
                name.c_str(), c.Tried, c.Injected, c.Reported, c.Intact, c.Tried, c.WholeNew, extra.c_str());
    for (const auto& p : c.Problems) std::printf("    problem: %s\n", p.c_str());
    std::fflush(stdout);
    return c.Clean();
}
} // namespace

bool RunPdfFaults(const std::string& tool, int kills)
{
    std::printf("printer's PDF jobs (Checks folder):\n");
    // A tool that is not there is printed as not run and returns true, so the verdict of the whole
    // program stays as it was.
    if (::access(tool.c_str(), X_OK) != 0) {
        std::printf("  not run: %s is missing\n", tool.c_str());
        return true;
    }
    char pattern[] = "/tmp/pqXXXXXX";
    if (!::mkdtemp(pattern)) return false;
    const std::string base = pattern;
    bool clean = true;
    const long long size = JobFileSize(tool);
    std::printf("  one job's file: %lld bytes\n", size);
    // Each series gets a program directory of its own below the base, so the files of one do not
    // enter the counts of another.
    const TFaultCounts limits = PdfAtFileSizeLimits(tool, base + "/limits", 97);
    clean &= Report("file size limit every 97 bytes", limits,
                    ", limited to one byte less and taken as printed (a whole PDF without its last line end) " +
                        std::to_string(limits.Noted));
    std::string why;
    const TFaultCounts full = PdfOnFullFileSystem(tool, base + "/full", why);
    if (why.empty()) clean &= Report("on a tmpfs that fills up", full);
    else std::printf("  on a tmpfs that fills up: not run, %s\n", why.c_str());
    // A killed job cannot remove its temporary file: counted, not a failure.
    TFaultCounts killed = PdfKilledAtRandomMoments(tool, base + "/killed", kills, 7);
    clean &= Report("killed at random moments", killed,
                    ", kills that left a job's temporary file (hidden, .part) " + std::to_string(killed.LeftAfterFault));
    std::error_code ec;
    // Removes the folders of all three series together; the tmpfs has been unmounted by then.
    std::filesystem::remove_all(base, ec);
    return clean;
}

} // namespace PelloryStress
