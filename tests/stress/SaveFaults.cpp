/*
 * Makes the settings save fail or die at chosen points in a forked child, then checks what the
 * directory holds. A run puts the previous record's bytes in place, lets the child save the new
 * record, takes its exit code and compares the file byte for byte with both records. The crash and
 * write fault runs then start a load tool, to see what a fresh process makes of the result.
 * Truncated files are loaded in this process instead, with the global Settings and Services
 * swapped and put back. Results gather in a TFaultCounts, which Summary turns into one line.
 */
#include "SaveFaults.h"

#include "platform/Errors.h"
#include "platform/Services.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <random>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace PelloryStress {

using Pellory::TSettings;

// Keeps the first 20 texts and then a single "...", so the list stops at 21 entries: a fault
// repeated at hundreds of offsets cannot flood the report. The counters still show how many cases
// went wrong.
void TFaultCounts::Problem(const std::string& text)
{
    if (Problems.size() < 20) Problems.push_back(text);
    else if (Problems.size() == 20) Problems.push_back("...");
}

TFaultCounts& TFaultCounts::operator+=(const TFaultCounts& o)
{
    Tried += o.Tried;
    Injected += o.Injected;
    Intact += o.Intact;
    WholeNew += o.WholeNew;
    Reported += o.Reported;
    LeftAfterFault += o.LeftAfterFault;
    LeftAfterStart += o.LeftAfterStart;
    StartsLoaded += o.StartsLoaded;
    Noted += o.Noted;
    // Goes through Problem rather than appending, so the limit on the list also holds for merged
    // counts.
    for (const auto& p : o.Problems) Problem(p);
    return *this;
}

// The record on disk before a fault. It must serialize to other bytes than NewSettings, since
// StateOf tells the two apart by content alone, and its check number 1200 is what NextStart looks
// for when the old file was loaded.
TSettings PreviousSettings(const std::string& dir)
{
    TSettings s;
    Pellory::SetDefaultSettings(s);
    s.ProgramDir = dir;
    s.LastCheckNumber = 1200;
    s.HisSignatureFile = dir + "/his.bmp";
    // Value counts from 1, so the loop runs up to and including ValueCount. The values are 11, 12
    // and so on here and 21.5, 22.5 and so on in NewSettings.
    for (int n = 1; n <= Pellory::TCheck::ValueCount; ++n) s.CheckTypes[2].Value(n) = 10.0f + n;
    return s;
}

// Built on PreviousSettings, so what is not set here is equal in both records. The signature path
// is 18 characters longer than the previous one, which moves the fields behind it: a mix of old
// and new bytes then matches neither record.
TSettings NewSettings(const std::string& dir)
{
    TSettings s = PreviousSettings(dir);
    s.LastCheckNumber = 1201;
    s.StartNumber = 1190;
    s.SetPrintCriteria(Pellory::CriterionAfterLast);
    s.PrintHisSignature = true;
    s.HisSignatureFile = dir + "/sig/his-own-signature.bmp";
    s.LogoFile = dir + "/logo/firm.bmp";
    s.AccountName = "Household checking";
    s.SkipConfirmations = true;
    s.ExtractDays = 45;
    for (int n = 1; n <= Pellory::TCheck::ValueCount; ++n) s.CheckTypes[2].Value(n) = 20.5f + n;
    return s;
}

namespace {

// Serves as user and as group id for the cases that must run without root's rights.
constexpr uid_t Nobody = 65534;

std::string SettingsFile(const std::string& dir) { return Pellory::SettingsFilePath(dir); }

// False means that the file could not be opened, which StateOf takes as no file. An empty file
// answers true with out empty.
bool ReadFile(const std::string& path, Bytes& out)
{
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::uint8_t buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.insert(out.end(), buffer, buffer + n);
    ::close(fd);
    return true;
}

double Seconds()
{
    // The monotonic clock does not jump when the system time is set, so differences between two
    // calls can be used as delays.
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The exit code of a child: 0 saved, the I/O failure code, 254 another failure.
[[noreturn]] void SaveAndExit(const TSettings& settings)
{
    // The child leaves by _exit on each path: exit would flush the stdio buffers copied from the
    // parent at the fork, printing their text twice, and would run the parent's exit handlers.
    try {
        Pellory::Settings = settings;
        Pellory::SaveSettings();
        _exit(0);
    } catch (const Platform::EInOutError& e) {
        // An exit status has eight bits and 254 is taken, so a code outside 1 to 253 is folded
        // into 253. An I/O error with code 0 or 300 ends as 253, one with code 101 stays 101.
        _exit(e.ErrorCode > 0 && e.ErrorCode < 254 ? e.ErrorCode : 253);
    } catch (...) {
        _exit(254);
    }
}

// Answers the exit code, or 1000 plus the signal that ended the child. Exit codes stop at 255, so
// the two cannot be confused: a child killed by SIGKILL (9) gives 1009.
int WaitExit(pid_t pid)
{
    int status = 0;
    // A signal handled in the parent may interrupt the wait; without the retry status would stay 0
    // and read as a successful save.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 1000 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The groups are changed before the user, because after setuid to an ordinary user the process has
// no right left to change them. Clearing the supplementary groups keeps root's group rights from
// opening a file that the case expects to be closed.
bool BecomeUser(uid_t user) { return ::setgid(user) == 0 && ::setgroups(0, nullptr) == 0 && ::setuid(user) == 0; }

// What the directory holds after a case: the previous file, the new one, or something else.
// A file rewritten in place may also be the previous bytes followed by more
// (the journal of the save, written behind them) or the new bytes followed by
// more (the rest of the previous ones and the journal, not yet cut to length):
// it loads as the one or the other, since nothing after field 50 is read.
enum class TState { Previous, New, Missing, Other, PreviousPadded, NewWithTail };

// Compares whole contents first and then the beginnings, so a file equal to a record is not taken
// for one with a tail. An empty file, or one cut inside a record, starts with neither and is
// Other.
TState StateOf(const std::string& dir, const Bytes& previous, const Bytes& next)
{
    Bytes now;
    if (!ReadFile(SettingsFile(dir), now)) return TState::Missing;
    if (now == previous) return TState::Previous;
    if (now == next) return TState::New;
    const auto startsWith = [&](const Bytes& head) {
        // The size is tested first because std::equal reads as many bytes from now as head has.
        return now.size() > head.size() && std::equal(head.begin(), head.end(), now.begin());
    };
    if (startsWith(previous)) return TState::PreviousPadded;
    if (startsWith(next)) return TState::NewWithTail;
    return TState::Other;
}

const char* StateText(TState s)
{
    switch (s) {
    case TState::Previous: return "the previous file";
    case TState::New: return "the new file";
    case TState::Missing: return "no file";
    case TState::Other: return "a file that is neither";
    case TState::PreviousPadded: return "the previous file followed by more bytes";
    case TState::NewWithTail: return "the new file followed by more bytes";
    }
    return "";
}

// Counts one case: the state of the file against what was allowed, temporary files.
void Count(TFaultCounts& c, const std::string& label, TState state, bool previousAllowed, bool newAllowed,
           bool missingAllowed, const std::string& dir, const std::string& ignorePrefix = "",
           bool afterCrash = false, bool wholeRequired = true, bool inPlace = false)
{
    // The allowed flags apply to exact states. The two states with extra bytes pass under inPlace
    // alone, whatever previousAllowed and newAllowed say, because a rewrite in place can be
    // stopped with the journal or old bytes still behind the record.
    const bool intact = (state == TState::Previous && previousAllowed) || (state == TState::New && newAllowed) ||
                        (state == TState::Missing && missingAllowed) ||
                        (inPlace && (state == TState::PreviousPadded || state == TState::NewWithTail));
    // With wholeRequired off, a damaged file is no problem text but still does not count as
    // intact, so the summary shows the shortfall.
    if (intact) ++c.Intact;
    else if (wholeRequired) c.Problem(label + ": left " + StateText(state));
    // Counted whether or not the new file was allowed here: this tells how often the save got
    // through, not how often that was right.
    if (state == TState::New) ++c.WholeNew;
    // Files the test itself made, such as those that fill the file system, are taken out by their
    // prefix before anything counts as left behind.
    std::vector<std::string> others = OtherEntries(dir);
    others.erase(std::remove_if(others.begin(), others.end(),
                                [&](const std::string& e) { return !ignorePrefix.empty() && e.rfind(ignorePrefix, 0) == 0; }),
                 others.end());
    if (!others.empty()) {
        // Goes up after a crash too, where it is no problem; CrashAtEverySystemCall compares the
        // counter before and after to see whether this case left a file.
        ++c.LeftAfterFault;
        // After a crash the next start is the one to remove it.
        if (!afterCrash) c.Problem(label + ": left " + others.front() + " beside the file");
    }
}

// Reported counts the failures that came back with the expected code. A save that was to succeed
// and did adds nothing, so the count can be set against Injected.
void CheckCode(TFaultCounts& c, const std::string& label, int code, int expected)
{
    if (code == expected) {
        if (expected != 0) ++c.Reported;
    } else {
        c.Problem(label + ": the save ended with code " + std::to_string(code) + ", expected " + std::to_string(expected));
    }
}

// Runs the next start and counts it; temporary files seen right after the
// crash are counted by the caller.
// After the next start the file is the previous one or the new one, byte for
// byte, however the save was cut short: the start finishes a rewrite in place
// whose journal is whole. asUser != 0: the next start runs as that user.
void NextStart(TFaultCounts& c, const std::string& label, const std::string& dir, const std::string& loadTool,
               const Bytes& previous, const Bytes& next, unsigned asUser = 0)
{
    // Runs the load tool as a new process, because one forked from here would carry the parent's
    // Settings and Services with it. Its standard output comes back through this pipe.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Both pipe ends close at the exec, but the copy that dup2 makes on descriptor 1 does not
        // carry that flag and stays open for the tool.
        if (asUser != 0 && !BecomeUser(asUser)) _exit(252);
        ::dup2(fds[1], 1);
        ::execl(loadTool.c_str(), loadTool.c_str(), "--load", dir.c_str(), static_cast<char*>(nullptr));
        // Reached when the exec failed, since a successful one does not return.
        _exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[256];
    // Reads to the end before waiting: a tool with more output than the pipe holds would otherwise
    // block while the parent waits for its exit. The end comes because the parent has closed its
    // own write end.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    const int code = WaitExit(pid);
    // The last check number tells which file was loaded.
    const std::string loadedPrevious = "loaded " + std::to_string(PreviousSettings(dir).LastCheckNumber) + "\n";
    // The text is the line that LoadInFreshProcess prints, "loaded 1201" and a newline here. The
    // output must equal it entirely, so a message box printed before it also counts as a problem.
    const std::string loadedNew = "loaded " + std::to_string(NewSettings(dir).LastCheckNumber) + "\n";
    if (code == 0 && (out == loadedPrevious || out == loadedNew)) ++c.StartsLoaded;
    else c.Problem(label + ": the next start did not load the file (exit " + std::to_string(code) + ", " + out + ")");
    const std::vector<std::string> others = OtherEntries(dir);
    if (!others.empty()) {
        ++c.LeftAfterStart;
        c.Problem(label + ": " + others.front() + " still there after the next start");
    }
    // Stricter than the check after a crash: a record with bytes behind it no longer passes, as
    // the start should have finished or cleared the rewrite.
    const TState after = StateOf(dir, previous, next);
    if (!(after == TState::Previous || after == TState::New))
        c.Problem(label + ": after the next start " + StateText(after));
}

// Gives the file the same number as owner and group, matching the ids that BecomeUser takes on.
bool Chown(const std::string& path, uid_t user)
{
    return ::chown(path.c_str(), user, user == 0 ? 0 : user) == 0;
}

} // namespace

// Removes what an earlier case left before writing the file, so that a temporary file is not
// counted again in the next case. It unlinks files; a subdirectory would stay.
void StartAfresh(const std::string& dir, const Bytes& previous)
{
    for (const std::string& e : OtherEntries(dir)) ::unlink((dir + "/" + e).c_str());
    PutSettingsFile(dir, previous);
}

void PutSettingsFile(const std::string& dir, const Bytes& bytes)
{
    // In place, so that the file keeps its owner and mode.
    const int fd = ::open(SettingsFile(dir).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Throws instead of counting a problem: without the right starting file the result of a case
    // would mean nothing.
    if (fd < 0) throw std::runtime_error("cannot write " + SettingsFile(dir) + ": " + std::strerror(errno));
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    ::close(fd);
    // Zero bytes are a valid content and pass, which LoadEveryTruncation needs for its first
    // length.
    if (n != static_cast<ssize_t>(bytes.size())) throw std::runtime_error("short write of " + SettingsFile(dir));
}

// Names whatever lies beside the settings file. The list is sorted since readdir promises no
// order, which keeps the first name quoted in a problem the same from run to run. A directory that
// cannot be opened gives an empty list.
std::vector<std::string> OtherEntries(const std::string& dir)
{
    std::vector<std::string> out;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return out;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && name != Pellory::SettingsFileName) out.push_back(name);
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// Lets the save write into files of at most 0, 1, 2 and so on bytes, up to the room it needs. A
// room of 500 gives 501 cases: limits 0 to 499 must fail and keep the previous file, and 500 must
// save. A room too small or too large shows up as a wrong exit code.
TFaultCounts SaveAtEveryFileSizeLimit(const std::string& dir, unsigned asUser, bool wholeRequired, std::size_t room)
{
    TFaultCounts c;
    const TSettings previousRecord = PreviousSettings(dir), newRecord = NewSettings(dir);
    const Bytes previous = Pellory::SerializeSettings(previousRecord);
    const Bytes next = Pellory::SerializeSettings(newRecord);
    // In place, the file must be rewritten from its first byte: a limit above
    // the previous file's size would let the old bytes stand.
    if (room == 0) room = next.size();
    for (std::size_t limit = 0; limit <= room; ++limit) {
        PutSettingsFile(dir, previous);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (asUser != 0 && !BecomeUser(asUser)) _exit(252);
            ::signal(SIGXFSZ, SIG_IGN);
            // The limit is set in the child, so the parent can still write its files. With SIGXFSZ
            // ignored, a write past the limit fails with EFBIG instead of killing the process, and
            // the save gets the chance to report it. Lowering a limit needs no rights, so this
            // works after the change of user.
            const rlimit r {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            if (::setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(251);
            SaveAndExit(newRecord);
        }
        const int code = WaitExit(pid);
        const std::string label = "file size limit " + std::to_string(limit);
        ++c.Tried;
        // The last limit is the control: there nothing is cut, and the save must succeed.
        const bool cut = limit < room;
        if (cut) ++c.Injected;
        CheckCode(c, label, code, cut ? Platform::IoDiskFull : 0);
        // Exactly one outcome is right per limit: the previous file when cut, the new one when
        // not.
        Count(c, label, StateOf(dir, previous, next), cut, !cut, false, dir, "", false, wholeRequired);
    }
    return c;
}

// The largest size the file reaches in a rewrite in place: the longer of the two records with a
// journal behind it, counted as the new record plus 16 bytes. Records of 700 and 760 bytes give
// 760 + 760 + 16 = 1536. It can be handed to SaveAtEveryFileSizeLimit as room.
std::size_t InPlaceRoom(const std::string& dir)
{
    const std::size_t previous = Pellory::SerializeSettings(PreviousSettings(dir)).size();
    const std::size_t next = Pellory::SerializeSettings(NewSettings(dir)).size();
    return std::max(previous, next) + next + 16;
}

// Mounts a tiny file system of its own and fills it, first its blocks and then its inodes.
// Mounting needs privilege; when it is refused, why gets the reason and the counts stay at zero,
// so a caller can tell a skipped run from a good one.
TFaultCounts SaveOnFullFileSystem(const std::string& mountPoint, std::string& why)
{
    TFaultCounts c;
    // 16 pages and 16 inodes: small enough to fill in a moment.
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,nr_inodes=16,mode=0755") != 0) {
        why = std::string("tmpfs cannot be mounted here: ") + std::strerror(errno);
        return c;
    }
    // Unmounts on each way out, also when PutSettingsFile throws. The forked children leave by
    // _exit and run no destructors, so they do not take the mount away under the parent.
    // MNT_DETACH works even while something there is still open.
    struct TUnmount {
        const std::string& path;
        ~TUnmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount {mountPoint};

    const TSettings previousRecord = PreviousSettings(mountPoint), newRecord = NewSettings(mountPoint);
    const Bytes previous = Pellory::SerializeSettings(previousRecord);
    const Bytes next = Pellory::SerializeSettings(newRecord);
    const std::string fillPrefix = "fill.";
    const auto removeFill = [&] {
        for (const std::string& e : OtherEntries(mountPoint))
            if (e.rfind(fillPrefix, 0) == 0) ::unlink((mountPoint + "/" + e).c_str());
    };
    // One save and its checks. The fill files must still be there while the child saves, so they
    // are ignored by prefix here and removed afterwards by removeFill.
    const auto save = [&](const std::string& label, bool expectFull) {
        const pid_t pid = ::fork();
        if (pid == 0) SaveAndExit(newRecord);
        const int code = WaitExit(pid);
        ++c.Tried;
        if (expectFull) ++c.Injected;
        CheckCode(c, label, code, expectFull ? Platform::IoDiskFull : 0);
        Count(c, label, StateOf(mountPoint, previous, next), expectFull, !expectFull, false, mountPoint, fillPrefix);
    };

    // No free block: one file takes every byte left.
    PutSettingsFile(mountPoint, previous);
    {
        // The settings file has to be in place before this, as no room for it remains once the
        // fill is done.
        const int fd = ::open((mountPoint + "/" + fillPrefix + "blocks").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        std::vector<char> block(4096, 'x');
        // Whole blocks go quickly until one no longer fits; the single bytes then use up what is
        // left, so that not even one more byte can be written.
        while (::write(fd, block.data(), block.size()) > 0) {}
        while (::write(fd, block.data(), 1) > 0) {}
        ::close(fd);
    }
    save("tmpfs without a free block", true);
    removeFill();

    // No free inode: empty files take every one left.
    PutSettingsFile(mountPoint, previous);
    // The 1000 is just an upper bound far beyond the 16 inodes; the loop ends when a file cannot
    // be created.
    for (int i = 0; i < 1000; ++i) {
        const int fd = ::open((mountPoint + "/" + fillPrefix + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) break;
        ::close(fd);
    }
    // Running out of inodes gives the same system error as running out of blocks, ENOSPC, so the
    // same code is expected.
    save("tmpfs without a free inode", true);
    removeFill();

    // Room again: the save goes through.
    PutSettingsFile(mountPoint, previous);
    save("tmpfs with room", false);
    return c;
}

// Saves as an ordinary user into directories whose owners and modes differ from case to case. It
// has to start as root, since it gives files away and its children change user. The base directory
// is opened to all for passing through, so that a refusal comes from the case's own directory or
// file.
TFaultCounts SaveWithoutPermission(const std::string& base)
{
    TFaultCounts c;
    ::chmod(base.c_str(), 0755);
    struct TCase {
        const char* Name;
        uid_t DirOwner;
        mode_t DirMode;
        bool HasFile;
        uid_t FileOwner;
        mode_t FileMode;
        int Code; // expected: 0 saved, else the I/O failure code
    };
    // A case without a file still fills in FileOwner and FileMode, but they are not used.
    const TCase cases[] = {
        {"own", Nobody, 0755, true, Nobody, 0644, 0},                           // its own file in its own directory
        {"rofile", Nobody, 0755, true, Nobody, 0444, Platform::IoAccessDenied},  // a read-only file
        {"rootfile", Nobody, 0755, true, 0, 0644, Platform::IoAccessDenied},     // another owner's file
        {"rodir", 0, 0755, true, Nobody, 0644, 0},                               // rewritten in place
        {"rodir2", 0, 0755, true, 0, 0644, Platform::IoAccessDenied},            // neither may be written
        {"noenter", 0, 0700, true, 0, 0644, Platform::IoAccessDenied},           // a directory it may not enter
        {"nocreate", 0, 0755, false, 0, 0644, Platform::IoAccessDenied},         // no file, and none may be made
    };
    for (const TCase& k : cases) {
        const std::string dir = base + "/" + k.Name;
        ::mkdir(dir.c_str(), 0755);
        // The records contain the directory's path, so the expected bytes are made anew for each
        // case.
        const Bytes previous = Pellory::SerializeSettings(PreviousSettings(dir));
        const Bytes next = Pellory::SerializeSettings(NewSettings(dir));
        if (k.HasFile) {
            PutSettingsFile(dir, previous);
            // The file gets its owner and mode after it is written, and the directory after the
            // file, so that the setup is complete before its rights are narrowed.
            Chown(SettingsFile(dir), k.FileOwner);
            ::chmod(SettingsFile(dir).c_str(), k.FileMode);
        }
        Chown(dir, k.DirOwner);
        ::chmod(dir.c_str(), k.DirMode);

        const TSettings newRecord = NewSettings(dir);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The child alone gives up its rights. The parent stays as it was and can read the
            // result even in a directory that the child may not enter.
            if (!BecomeUser(Nobody)) _exit(252);
            SaveAndExit(newRecord);
        }
        const int code = WaitExit(pid);
        const std::string label = std::string("as nobody, ") + k.Name;
        ++c.Tried;
        if (k.Code != 0) ++c.Injected;
        CheckCode(c, label, code, k.Code);
        const TState state = StateOf(dir, previous, next);
        // One state is right in each case: "rodir" must hold the new file, "rofile" must still
        // hold the previous one, and "nocreate" must hold no file.
        Count(c, label, state, k.Code != 0 && k.HasFile, k.Code == 0, k.Code != 0 && !k.HasFile, dir);
        if (k.Code == 0 && k.HasFile) {
            // The owner and mode of the file are what they were.
            struct stat st {};
            ::stat(SettingsFile(dir).c_str(), &st);
            // The mask drops the file type from the mode: a regular file with 0644 has st_mode
            // 0100644, of which 0644 is left.
            if (st.st_uid != k.FileOwner || (st.st_mode & 07777) != k.FileMode)
                c.Problem(label + ": the saved file's owner or mode changed");
        }
    }
    return c;
}

namespace {

// The names of the system calls a save makes, for the report.
const char* SyscallName(long n)
{
    // A call that is not listed gives a null pointer, and TracedSave then reports it by its
    // number.
    switch (n) {
    case SYS_openat: return "openat";
    case SYS_open: return "open";
    case SYS_write: return "write";
    case SYS_fsync: return "fsync";
    case SYS_fdatasync: return "fdatasync";
    case SYS_close: return "close";
    case SYS_linkat: return "linkat";
    case SYS_link: return "link";
    case SYS_rename: return "rename";
    case SYS_renameat: return "renameat";
    case SYS_renameat2: return "renameat2";
    case SYS_fchmod: return "fchmod";
    case SYS_fchown: return "fchown";
    case SYS_fstat: return "fstat";
    case SYS_newfstatat: return "newfstatat";
    case SYS_stat: return "stat";
    case SYS_lstat: return "lstat";
    case SYS_access: return "access";
    case SYS_faccessat: return "faccessat";
    case SYS_readlink: return "readlink";
    case SYS_getrandom: return "getrandom";
    case SYS_unlink: return "unlink";
    case SYS_unlinkat: return "unlinkat";
    case SYS_brk: return "brk";
    case SYS_mmap: return "mmap";
    case SYS_munmap: return "munmap";
    case SYS_exit_group: return "exit_group";
    case SYS_fallocate: return "fallocate";
    case SYS_ftruncate: return "ftruncate";
    case SYS_setuid: return "setuid";
    case SYS_setgid: return "setgid";
    case SYS_setgroups: return "setgroups";
    default: return nullptr;
    }
}

// A save in a child traced with ptrace, stopped before its first system call.
pid_t StartTracedSave(const TSettings& record, unsigned asUser)
{
    // The child asks to be traced and stops itself, so the parent can set its options before any
    // system call of the save has run. After a fork without this stop the two would race, and the
    // first stops would be missed.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        // The change of user happens under the trace, so its calls are among the numbered stops
        // and a kill can fall between them.
        if (asUser != 0 && !BecomeUser(asUser)) _exit(252);
        SaveAndExit(record);
    }
    // Takes the child's own SIGSTOP. The options set next mark system call stops apart from other
    // traps, and make the kernel kill the child should the parent die.
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    return pid;
}

// Lets the traced child run to its next system call's entry or exit, passing
// on other signals. Answers False when it has ended (status says how) or cannot be traced.
bool NextSyscallStop(pid_t pid, int& status)
{
    // Starts at 0, which also drops the SIGSTOP the child raised on itself instead of delivering
    // it.
    int signal = 0;
    for (;;) {
        // When this fails, status keeps its earlier value, which says neither ended nor killed;
        // the callers see that and kill the child themselves.
        if (::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal))) != 0) return false;
        signal = 0;
        if (::waitpid(pid, &status, 0) < 0) return false;
        if (WIFEXITED(status) || WIFSIGNALED(status)) return false;
        if (!WIFSTOPPED(status)) continue;
        // The added 0x80 comes from PTRACE_O_TRACESYSGOOD. A plain SIGTRAP is an ordinary signal
        // and is passed on like any other.
        if (WSTOPSIG(status) == (SIGTRAP | 0x80)) return true;
        signal = WSTOPSIG(status);
    }
}

// One traced save, killed at stop number killAt (1 = the first system call's
// entry, 2 its exit, ...); 0 or a number past the end lets it finish. Answers
// the number of stops it went through and the system call it was killed in.
int TracedSave(const TSettings& record, int killAt, std::string& killedIn, unsigned asUser)
{
    // Stops come in pairs, entry and then exit, so an odd number is an entry: killAt 7 is the
    // entry of the fourth call, before the kernel carries it out, and 8 is its exit, with the work
    // done. A killAt of 0 matches no stop, as counting starts at 1.
    const pid_t pid = StartTracedSave(record, asUser);
    int stops = 0;
    // The value -1 reads as neither exited nor signalled, so a child that could not be traced at
    // all is still killed and collected below.
    int status = -1; // neither ended nor killed
    while (NextSyscallStop(pid, status)) {
        ++stops;
        if (stops == killAt) {
            user_regs_struct regs {};
            ::ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
            // The number of the call is in orig_rax at both stops; rax itself holds the result at
            // the exit.
            const long n = static_cast<long>(regs.orig_rax);
            const char* name = SyscallName(n);
            killedIn = (name ? std::string(name) : "syscall " + std::to_string(n)) + (stops % 2 ? " (entry)" : " (exit)");
            break;
        }
    }
    // Covers the chosen kill as well as a trace that broke off. A child that ended by itself was
    // already collected in NextSyscallStop and must not be waited for again.
    if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
        ::kill(pid, SIGKILL);
        WaitExit(pid);
    }
    return stops;
}

} // namespace

// First traces an undisturbed save to count its stops, then repeats it once per stop and kills it
// there. This relies on the save making the same calls each time. With a user given, the save is
// expected to rewrite the file in place, and the states with extra bytes are allowed right after
// the kill.
TFaultCounts CrashAtEverySystemCall(const std::string& dir, const std::string& loadTool, unsigned asUser)
{
    const bool inPlace = asUser != 0;
    TFaultCounts c;
    const TSettings newRecord = NewSettings(dir);
    const Bytes previous = Pellory::SerializeSettings(PreviousSettings(dir));
    const Bytes next = Pellory::SerializeSettings(newRecord);
    const auto reset = [&] { StartAfresh(dir, previous); };
    reset();
    std::string ignored;
    // The name is left unset when nothing is killed, hence a string that is not read.
    const int total = TracedSave(newRecord, 0, ignored, asUser);
    if (StateOf(dir, previous, next) != TState::New) c.Problem("the traced save without a kill did not write the new file");
    // The last stop is the entry of exit_group: a kill there is after the save.
    for (int k = 1; k <= total; ++k) {
        reset();
        std::string killedIn;
        TracedSave(newRecord, k, killedIn, asUser);
        const std::string label = "killed at stop " + std::to_string(k) + " of " + std::to_string(total) + ", " + killedIn;
        ++c.Tried;
        ++c.Injected;
        // The state and the temporary files must be taken before NextStart, which may finish the
        // rewrite and remove what was left.
        const TState state = StateOf(dir, previous, next);
        const int leftBefore = c.LeftAfterFault;
        // A kill may fall before or after the change takes effect, so both records are allowed,
        // but no missing file.
        Count(c, label, state, true, true, false, dir, "", true, true, inPlace);
        NextStart(c, label, dir, loadTool, previous, next, asUser);
        c.Details.push_back(std::to_string(k) + " " + killedIn + ": " + StateText(state) +
                            (c.LeftAfterFault > leftBefore ? ", a temporary file, removed by the next start" : ""));
    }
    return c;
}

// Kills a process that saves without pause after a random delay, which reaches moments inside a
// system call that the traced kills cannot. The seed repeats the delays, though not the exact
// moments, as these depend on the machine's timing.
TFaultCounts CrashAtRandomMoments(const std::string& dir, const std::string& loadTool, int kills, unsigned seed,
                                  unsigned asUser)
{
    TFaultCounts c;
    const TSettings previousRecord = PreviousSettings(dir), newRecord = NewSettings(dir);
    const Bytes previous = Pellory::SerializeSettings(previousRecord);
    const Bytes next = Pellory::SerializeSettings(newRecord);
    const auto reset = [&] { StartAfresh(dir, previous); };
    // A process that saves the two records in turn until it is killed; it
    // says when it starts by a byte on the pipe.
    const auto start = [&](int& readEnd) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return pid_t(-1);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            // A child that fails here closes the pipe without a byte, which the caller's read sees
            // as the end and counts as a process that did not start.
            if (asUser != 0 && !BecomeUser(asUser)) _exit(252);
            try {
                Pellory::Settings = newRecord;
                (void)!::write(fds[1], "s", 1);
                // Alternating makes each save change the file; with one record, a save that did
                // nothing would look the same as a complete one.
                for (unsigned i = 0;; ++i) {
                    Pellory::Settings = (i % 2 == 0) ? newRecord : previousRecord;
                    Pellory::SaveSettings();
                }
            } catch (...) {
                _exit(3);
            }
        }
        ::close(fds[1]);
        readEnd = fds[0];
        return pid;
    };

    // The time of one save on this file system, after the same set-up as a kill,
    // so that the kills spread over the first four saves.
    double saveTime = 0;
    // Five rounds of four saves are 20 saves, so each round adds a twentieth of its time and the
    // sum is the mean per save. Rounds of 8 ms give 5 * 8 / 20 = 2 ms, and the kills then fall
    // between 0 and 8 ms after the start byte.
    for (int round = 0; round < 5; ++round) {
        reset();
        const double t0 = Seconds();
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (asUser != 0 && !BecomeUser(asUser)) _exit(252);
            for (int i = 0; i < 4; ++i) {
                Pellory::Settings = (i % 2 == 0) ? newRecord : previousRecord;
                Pellory::SaveSettings();
            }
            _exit(0);
        }
        WaitExit(pid);
        saveTime += (Seconds() - t0) / 20;
    }
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> delay(0.0, 4 * saveTime);
    for (int i = 0; i < kills; ++i) {
        reset();
        int readEnd = -1;
        const pid_t pid = start(readEnd);
        char byte = 0;
        // Waits for the child's byte, so that the delay counts from the start of the saving and
        // not from the fork.
        if (pid < 0 || ::read(readEnd, &byte, 1) != 1) {
            c.Problem("the saving process did not start");
            // A failed fork gives -1, and kill with -1 would signal every process it may reach,
            // hence the test.
            if (pid > 0) ::kill(pid, SIGKILL), WaitExit(pid);
            if (readEnd >= 0) ::close(readEnd);
            continue;
        }
        const double until = Seconds() + delay(random);
        // Spins instead of sleeping: a sleep may wake later than the whole span of four short
        // saves.
        while (Seconds() < until) {}
        ::kill(pid, SIGKILL);
        const int code = WaitExit(pid);
        ::close(readEnd);
        const std::string label = "kill " + std::to_string(i + 1);
        ++c.Tried;
        // Anything but 1009 means that the process ended before the kill, for instance with 3 when
        // a save threw. The file is checked in either case.
        if (code != 1000 + SIGKILL) c.Problem(label + ": the saving process ended by itself (" + std::to_string(code) + ")");
        else ++c.Injected;
        // The child switches between the records, so either one may be the last complete save.
        Count(c, label, StateOf(dir, previous, next), true, true, false, dir, "", true, true, asUser != 0);
        NextStart(c, label, dir, loadTool, previous, next, asUser);
    }
    return c;
}

namespace {

// Both calls take their byte count as third argument, which TracedWriteFault reads and changes in
// rdx.
bool IsWrite(long n) { return n == SYS_write || n == SYS_pwrite64; }

struct TWriteFaultRun {
    long Written = 0;      // bytes the writes of the save took
    bool Injected = false; // the fault happened
    int Code = 0;          // the save's exit code
};

// One traced save in which the write that reaches byte faultAt (counted over
// every byte the save writes) is cut short there, and the next write fails
// with EIO; writes after that go through, as after a passing fault. A faultAt
// past the end lets the save finish and measures what it writes.
TWriteFaultRun TracedWriteFault(const TSettings& record, long faultAt, unsigned asUser)
{
    // With writes of 100 and 50 bytes and faultAt 120, the first passes. The second would reach
    // 150, so it is shortened to 20 bytes, and the write after it fails. With faultAt 100 nothing
    // of the second write may be kept, so that write itself fails.
    TWriteFaultRun run;
    const pid_t pid = StartTracedSave(record, asUser);
    // inCall tells entry from exit, since the stops alternate. failNext is set once a write was
    // shortened, failThis between the entry and the exit of the write that is refused.
    bool inCall = false, failThis = false, failNext = false, isWrite = false;
    int status = -1; // neither ended nor killed
    while (NextSyscallStop(pid, status)) {
        user_regs_struct regs {};
        ::ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
        if (!inCall) {
            inCall = true;
            isWrite = IsWrite(static_cast<long>(regs.orig_rax));
            // Leaves other calls alone, and all writes once the fault has happened. inCall is
            // already set by then, so the exit is still matched to its entry.
            if (!isWrite || run.Injected) continue;
            const long count = static_cast<long>(regs.rdx);
            if (failNext || run.Written + count > faultAt) {
                const long keep = faultAt - run.Written;
                if (!failNext && keep > 0) {
                    regs.rdx = static_cast<unsigned long long>(keep); // cut short here
                    failNext = true;
                } else {
                    // No system call has the number -1, so the kernel does nothing and answers
                    // ENOSYS, which is replaced at the exit stop.
                    regs.orig_rax = static_cast<unsigned long long>(-1); // not made at all
                    failThis = true;
                    failNext = false;
                    run.Injected = true;
                }
                ::ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
            }
        } else {
            inCall = false;
            if (failThis) {
                // The kernel returns errors as negative numbers in rax; the C library turns this
                // one into -1 with errno EIO.
                regs.rax = static_cast<unsigned long long>(-EIO);
                ::ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
                failThis = false;
            } else if (isWrite && static_cast<long long>(regs.rax) > 0) {
                // Adds what the kernel took, not what was asked for, so that the position stays
                // right after a short write. Failed writes add nothing.
                run.Written += static_cast<long>(regs.rax);
            }
        }
    }
    // The codes follow WaitExit, 1000 plus the signal for a killed child, and can be compared with
    // its answers.
    if (WIFEXITED(status)) run.Code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) run.Code = 1000 + WTERMSIG(status);
    else {
        ::kill(pid, SIGKILL);
        run.Code = WaitExit(pid);
    }
    return run;
}

} // namespace

// Measures how many bytes a whole save writes, then repeats the save with the fault at each of
// those offsets: 1500 bytes give faults at 0 to 1499. The bytes are counted over all of the save's
// writes, so the total can exceed the size of the finished file.
TFaultCounts WriteFaultAtEveryOffset(const std::string& dir, const std::string& loadTool, unsigned asUser)
{
    TFaultCounts c;
    const TSettings newRecord = NewSettings(dir);
    const Bytes previous = Pellory::SerializeSettings(PreviousSettings(dir));
    const Bytes next = Pellory::SerializeSettings(newRecord);
    const auto reset = [&] { StartAfresh(dir, previous); };
    reset();
    // A fault at 2 to the 40th lies far beyond what a save writes, so this run goes through
    // unharmed.
    const TWriteFaultRun whole = TracedWriteFault(newRecord, 1L << 40, asUser);
    if (whole.Code != 0 || StateOf(dir, previous, next) != TState::New)
        c.Problem("the traced save without a fault did not write the new file");
    // An EIO is no code of its own: "I/O error", which the save reports as 253.
    constexpr int expected = 253;
    for (long at = 0; at < whole.Written; ++at) {
        reset();
        const TWriteFaultRun run = TracedWriteFault(newRecord, at, asUser);
        const std::string label = "write fault at byte " + std::to_string(at) + " of " + std::to_string(whole.Written);
        ++c.Tried;
        // A shortened write that no other write follows has met no error, so the case is not
        // counted as injected or checked further.
        if (!run.Injected) {
            c.Problem(label + ": no write reached it");
            continue;
        }
        ++c.Injected;
        CheckCode(c, label, run.Code, expected);
        const TState state = StateOf(dir, previous, next);
        // Unlike after a kill, the save lives on and later writes work, so it is held to more: the
        // previous file exactly, without extra bytes and with no temporary file beside it, before
        // any next start.
        Count(c, label, state, true, false, false, dir);
        NextStart(c, label, dir, loadTool, previous, next, asUser);
    }
    // Hands back the number of bytes written, and so the number of offsets tried.
    c.Noted = static_cast<int>(whole.Written);
    return c;
}

namespace {

// One stored field: its name, its size in the file, and how to copy and compare it.
struct TField {
    std::string Name;
    // Takes the record because the stored size of a text depends on its length.
    std::function<std::size_t(const TSettings&)> Size;
    std::function<void(TSettings&, const TSettings&)> Copy;
    std::function<bool(const TSettings&, const TSettings&)> Same;
};

// The size expression is placed inside a lambda whose parameter is named s, so it can use
// s.member; the (void) keeps a constant size from leaving s unused.
#define PELLORY_FIELD(member, size)                                                  \
    TField                                                                           \
    {                                                                                \
        #member, [](const TSettings& s) { (void)s; return std::size_t(size); },      \
            [](TSettings& d, const TSettings& s) { d.member = s.member; },           \
            [](const TSettings& a, const TSettings& b) { return a.member == b.member; } \
    }
// Numbers, flags and floats alike take four bytes in the file.
#define PELLORY_SCALAR(member) PELLORY_FIELD(member, 4)
// A text takes five bytes more than its characters, so an empty one still takes five.
#define PELLORY_TEXT(member) PELLORY_FIELD(member, 5 + s.member.size())

// Fields 1 to 50 in file order.
std::vector<TField> StoredFields()
{
    // The order and the sizes must match what SerializeSettings writes, since LoadEveryTruncation
    // finds the cut field by adding them up. A field added to the file needs its entry at the same
    // place here.
    std::vector<TField> f = {
        PELLORY_SCALAR(LastCheckNumber), PELLORY_SCALAR(PrintCriteriaSlot), PELLORY_SCALAR(StartNumber),
        PELLORY_SCALAR(RangeStart), PELLORY_SCALAR(RangeEnd), PELLORY_SCALAR(DimensionUnits),
        PELLORY_SCALAR(CheckTypeIndex), PELLORY_SCALAR(ListDaysPrior), PELLORY_SCALAR(ListNumbersPrior),
        PELLORY_SCALAR(ListByDays), PELLORY_SCALAR(ListByNumbers), PELLORY_SCALAR(PrintHisSignature),
        PELLORY_SCALAR(PrintHerSignature), PELLORY_SCALAR(PrintLogo), PELLORY_TEXT(HisSignatureFile),
        PELLORY_TEXT(HerSignatureFile), PELLORY_TEXT(LogoFile), PELLORY_TEXT(ProgramDir), PELLORY_TEXT(AccountName),
        PELLORY_SCALAR(BypassMainMenu), PELLORY_SCALAR(SkipConfirmations), PELLORY_SCALAR(AccountIndex),
        PELLORY_SCALAR(QuickenVersion), PELLORY_SCALAR(PaperGuide), PELLORY_SCALAR(ReservedSlot),
        PELLORY_SCALAR(FourDigitYear), PELLORY_SCALAR(ExtractWithinDays), PELLORY_SCALAR(ExtractDays),
        PELLORY_SCALAR(CheckTypes[0].HorzAdjust), PELLORY_SCALAR(CheckTypes[0].VertAdjust),
        PELLORY_SCALAR(CheckTypes[1].HorzAdjust), PELLORY_SCALAR(CheckTypes[1].VertAdjust),
    };
    // The number is captured by value, because the functions are called after the loop variable is
    // gone.
    for (int n = 1; n <= Pellory::TCheck::ValueCount; ++n)
        f.push_back({"CheckTypes[2] value " + std::to_string(n), [](const TSettings&) { return std::size_t(4); },
                     [n](TSettings& d, const TSettings& s) { d.CheckTypes[2].Value(n) = s.CheckTypes[2].Value(n); },
                     [n](const TSettings& a, const TSettings& b) { return a.CheckTypes[2].Value(n) == b.CheckTypes[2].Value(n); }});
    return f;
}

#undef PELLORY_TEXT
#undef PELLORY_SCALAR
#undef PELLORY_FIELD

// Makes LoadSettings look in a test directory instead of where the program lies.
class TDirLocation : public Platform::IProgramLocation {
public:
    explicit TDirLocation(std::string dir) : dir(std::move(dir)) {}
    std::string ExecutableDirectory() override { return dir; }

private:
    std::string dir;
};

// A fresh start has no one to answer a box: it is written out and answered with its first button.
class TPrintedBoxes : public Platform::IMessageBoxes {
public:
    // Tries the button bits from the lowest up and takes the first one set: Buttons of 6 is
    // answered with bit 2, not 4. A box without a known button is answered with mrOk.
    int Show(const Platform::TMessageBox& box) override
    {
        std::printf("box %s\n", box.Text.c_str());
        for (unsigned bit = 1; bit <= Platform::mbIgnore; bit <<= 1)
            if (box.Buttons & bit) return Platform::ButtonResult(static_cast<Platform::TMsgDlgBtn>(bit));
        return Platform::mrOk;
    }
};
} // namespace

// The record whose serialized bytes are cut. Each stored field must differ from
// TruncationPreviousRecord, or the test could not tell a loaded field from an untouched one. With
// longTexts the texts are filled up to MaxStoredText, so that the cuts also fall far inside long
// ones.
TSettings TruncationFileRecord(bool longTexts)
{
    TSettings s;
    s.LastCheckNumber = 3001;
    s.PrintCriteriaSlot = 16 | (1u << 8); // a slot whose other bytes are not zero
    s.StartNumber = 3002;
    s.RangeStart = 3003;
    s.RangeEnd = 3004;
    s.DimensionUnits = 1;
    s.CheckTypeIndex = 2;
    s.ListDaysPrior = 31;
    s.ListNumbersPrior = 32;
    s.ListByDays = false;
    s.ListByNumbers = false;
    s.PrintHisSignature = true;
    s.PrintHerSignature = true;
    s.PrintLogo = true;
    // The short text may not be longer than MaxStoredText: the difference is unsigned and would
    // wrap to a huge length.
    const auto text = [&](const std::string& shortText, char fill) {
        return longTexts ? shortText + std::string(Pellory::MaxStoredText - shortText.size(), fill) : shortText;
    };
    s.HisSignatureFile = text("/home/jo/his.bmp", 'h');
    s.HerSignatureFile = text("/home/jo/hers.bmp", 'e');
    s.LogoFile = text("/home/jo/logo.bmp", 'l');
    s.ProgramDir = text("/opt/checks", 'p');
    // A character outside ASCII, stored as a single byte. The escape ends at the p because that is
    // no hexadecimal digit.
    s.AccountName = text("Joint \xE9pargne", 'a');
    s.BypassMainMenu = true;
    s.SkipConfirmations = true;
    s.AccountIndex = 3;
    s.QuickenVersion = 2;
    s.PaperGuide = 1;
    s.ReservedSlot = 1;
    s.FourDigitYear = true;
    s.ExtractWithinDays = true;
    s.ExtractDays = 61;
    s.CheckTypes[0].HorzAdjust = 1.25f;
    s.CheckTypes[0].VertAdjust = -1.5f;
    s.CheckTypes[1].HorzAdjust = 2.75f;
    s.CheckTypes[1].VertAdjust = -3.0f;
    // Steps of 1.5 are exact in a float, so the loaded values can be compared with ==.
    for (int n = 1; n <= Pellory::TCheck::ValueCount; ++n) s.CheckTypes[2].Value(n) = 100.0f + n * 1.5f;
    return s;
}

// What Settings holds before a cut file is loaded. Fields not set here keep the initial values of
// TSettings and must differ from the other record as well. ProgramDir is left out because
// LoadEveryTruncation sets it.
TSettings TruncationPreviousRecord()
{
    TSettings s;
    s.LastCheckNumber = 7;
    s.PrintCriteriaSlot = 1;
    s.StartNumber = 8;
    s.RangeStart = 9;
    s.RangeEnd = 10;
    s.DimensionUnits = 0;
    s.CheckTypeIndex = 1;
    s.ListDaysPrior = 10;
    s.ListNumbersPrior = 15;
    s.ListByDays = true;
    s.ListByNumbers = true;
    s.HisSignatureFile = "before his";
    s.HerSignatureFile = "before hers";
    s.LogoFile = "before logo";
    s.AccountName = "before account";
    s.AccountIndex = 1;
    s.QuickenVersion = 1;
    s.PaperGuide = 0;
    s.ExtractDays = 30;
    s.CheckTypes[0].HorzAdjust = 0.5f;
    s.CheckTypes[0].VertAdjust = 0.25f;
    s.CheckTypes[1].HorzAdjust = 0.75f;
    s.CheckTypes[1].VertAdjust = 0.125f;
    for (int n = 1; n <= Pellory::TCheck::ValueCount; ++n) s.CheckTypes[2].Value(n) = -1.0f * n;
    return s;
}

// Loads the file cut to each length from 0 to one byte short of whole. The fields before the cut
// must come from the file, while the cut field and those after it keep their previous values. The
// previous record is taken by value, as its directory is changed here.
TFaultCounts LoadEveryTruncation(const std::string& dir, const TSettings& fileRecord, TSettings previous)
{
    TFaultCounts c;
    const std::vector<TField> fields = StoredFields();
    // LoadSettings takes the program directory first, before it reads the file.
    previous.ProgramDir = dir;
    // A field equal in both records would pass its test whatever the load did, so this is checked
    // before anything else.
    for (const TField& f : fields)
        if (f.Same(fileRecord, previous)) c.Problem("the records do not differ in " + f.Name);
    const Bytes bytes = Pellory::SerializeSettings(fileRecord);

    TDirLocation location(dir);
    TPrintedBoxes boxes;
    // The new services are locals of this method, so the old ones have to be back in place before
    // it returns.
    const Platform::TServices saved = Platform::Services();
    Platform::Services().Location = &location;
    Platform::Services().Boxes = &boxes;
    const TSettings savedSettings = Pellory::Settings;

    std::size_t field = 0, fieldEnd = fields[0].Size(fileRecord);
    // field is the index of the field holding the first byte cut off, and fieldEnd is where it
    // ends. The first 14 fields take four bytes each: length 3 is inside field 1, length 4 moves
    // on to field 2, and length 56 starts the first text. The sizes must add up to the whole
    // length, or the index would run past the list.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        while (length >= fieldEnd) fieldEnd += fields[++field].Size(fileRecord);
        const std::string label = std::to_string(length) + " bytes (the cut inside field " + std::to_string(field + 1) +
                                  " " + fields[field].Name + ")";
        PutSettingsFile(dir, Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
        // Set again for each length, since the load before it has already changed some of the
        // fields.
        Pellory::Settings = previous;
        ++c.Tried;
        ++c.Injected;
        try {
            Pellory::LoadSettings();
            c.Problem(label + ": loaded without a failure");
        } catch (const Platform::EInOutError& e) {
            // Both the code and the text are compared, since the text is what a user would get to
            // see.
            if (e.ErrorCode == Platform::IoReadBeyondEnd && std::string(e.what()) == "Read beyond end of file") ++c.Reported;
            else c.Problem(label + ": raised " + std::to_string(e.ErrorCode) + " " + e.what());
        }
        // A cut file is a failure and must not pass for a first run without settings.
        bool right = !Pellory::Settings.FirstRun;
        if (!right) c.Problem(label + ": FirstRun set");
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // At length 10 the cut lies in the third field, so the first two must hold the file's
            // values and StartNumber its previous one, although two of its bytes were there.
            const TSettings& expected = i < field ? fileRecord : previous;
            if (!fields[i].Same(Pellory::Settings, expected)) {
                right = false;
                c.Problem(label + ": " + fields[i].Name + " holds " + (i < field ? "not the file's value" : "not its previous value"));
            }
        }
        if (right) ++c.Intact;
        if (!OtherEntries(dir).empty()) c.Problem(label + ": the load left " + OtherEntries(dir).front());
    }
    // The whole file, as a control: every field from the file.
    PutSettingsFile(dir, bytes);
    Pellory::Settings = previous;
    try {
        Pellory::LoadSettings();
        for (const TField& f : fields)
            if (!f.Same(Pellory::Settings, fileRecord)) c.Problem("the whole file: " + f.Name + " not loaded");
    } catch (const std::exception& e) {
        c.Problem(std::string("the whole file did not load: ") + e.what());
    }
    Pellory::Settings = savedSettings;
    Platform::Services() = saved;
    return c;
}

// Does the work of a next start: loads from dir and prints one line, answering 0 or 1 for use as
// an exit code. Services still points at the two locals afterwards, so the process should end
// without using them again.
int LoadInFreshProcess(const std::string& dir)
{
    TDirLocation location(dir);
    TPrintedBoxes boxes;
    Platform::Services().Location = &location;
    Platform::Services().Boxes = &boxes;
    try {
        Pellory::LoadSettings();
        // NextStart compares this line byte for byte, so the two must be changed together.
        std::printf("loaded %d\n", Pellory::Settings.LastCheckNumber);
        return 0;
    } catch (const Platform::EInOutError& e) {
        std::printf("failed %d %s\n", e.ErrorCode, e.what());
        return 1;
    } catch (const std::exception& e) {
        std::printf("failed %s\n", e.what());
        return 1;
    }
}

std::string Summary(const std::string& name, const TFaultCounts& c)
{
    std::string s = name + ": tried " + std::to_string(c.Tried) + ", failures injected " + std::to_string(c.Injected) +
                    ", failures reported " + std::to_string(c.Reported) + ", files intact " + std::to_string(c.Intact) +
                    "/" + std::to_string(c.Tried) + " (the new file " + std::to_string(c.WholeNew) + ")";
    // The part about the next start is added when one loaded the file or left something behind;
    // runs that start no load tool get the short form.
    if (c.StartsLoaded || c.LeftAfterStart)
        s += ", temporary files right after " + std::to_string(c.LeftAfterFault) + ", after the next start " +
             std::to_string(c.LeftAfterStart) + ", next starts loaded " + std::to_string(c.StartsLoaded);
    else
        s += ", temporary files left " + std::to_string(c.LeftAfterFault);
    return s;
}

} // namespace PelloryStress
