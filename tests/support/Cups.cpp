/*
 * Runs a private cupsd in a temporary folder and drives it with the CUPS command line tools. The
 * constructor lays out folders, configuration and backend links, forks the scheduler and polls it
 * until it answers; a scheduler that does not start leaves its reason in error_. Queues are added
 * after that, and the calls that look at jobs read the output folder, the spool path or the
 * scheduler's own answers. Nearly all paths hang below dir_; the cups-pdf instance file lies
 * outside it, so the destructor removes that one separately.
 */
#include "Cups.h"

#include "ChildProcess.h"
#include "PdfText.h"

#include <cups/cups.h>

#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace PelloryTest {

namespace fs = std::filesystem;

namespace {

void Write(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A file that cannot be opened gives an empty string, so the constructor can join both logs into
// its error text even if cupsd ended before writing one.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lets the socket's path stand as the host of an ipp URI, where a bare slash would end the host:
// /tmp/a becomes %2Ftmp%2Fa, the slash 0x2F giving hex[2] and hex[15]. The unsigned char keeps
// bytes above 127 from turning into negative indexes.
std::string PercentEncode(const std::string& s)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_') out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

const char* const CupsPdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

} // namespace

TPrivateCups::TPrivateCups()
{
    if (!fs::exists("/usr/sbin/cupsd") || !fs::exists(CupsPdfPpd)) {
        error_ = "cupsd or cups-pdf is not installed (scripts/install-deps)";
        return;
    }
    // An array, not a literal pointer, because mkdtemp writes the chosen name over the six X's.
    char pattern[] = "/tmp/pellory-cups-XXXXXX";
    if (!::mkdtemp(pattern)) {
        error_ = "no temporary folder";
        return;
    }
    dir_ = pattern;
    // The scheduler's filters run as the user lp: the folder must be reachable.
    ::chmod(dir_.c_str(), 0755);
    for (const char* sub : {"root", "spool", "cache", "state", "log", "tmp", "out", "cpspool"}) fs::create_directories(dir_ + "/" + sub);
    ::chmod((dir_ + "/out").c_str(), 0777);
    ::chmod((dir_ + "/tmp").c_str(), 01777); // the filters' temporary files
    // The scheduler's programs: the system's, and a backend folder of its own
    // that also holds the test backend of AddTestQueue.
    fs::create_directories(dir_ + "/serverbin/backend");
    for (const char* sub : {"filter", "daemon", "cgi-bin", "monitor", "notifier", "driver"})
        if (fs::exists(std::string("/usr/lib/cups/") + sub))
            fs::create_directory_symlink(std::string("/usr/lib/cups/") + sub, dir_ + "/serverbin/" + sub);
    // Linked one by one into a real folder: a link to the whole folder would make AddTestQueue
    // write its script among the system's backends.
    for (const auto& entry : fs::directory_iterator("/usr/lib/cups/backend"))
        fs::create_symlink(entry.path(), dir_ + "/serverbin/backend/" + entry.path().filename().string());
    socket_ = dir_ + "/cups.sock";
    output_ = dir_ + "/out";
    Write(dir_ + "/cups-files.conf", "ServerRoot " + dir_ + "/root\nRequestRoot " + dir_ + "/spool\nCacheDir " + dir_ +
                                         "/cache\nServerBin " + dir_ + "/serverbin\nStateDir " + dir_ + "/state\nTempDir " + dir_ + "/tmp\nAccessLog " +
                                         dir_ + "/log/access_log\nErrorLog " + dir_ + "/log/error_log\nPageLog " + dir_ +
                                         "/log/page_log\nSystemGroup root\n");
    // Listens on the socket alone and asks no client for a password, so lpadmin runs without a
    // prompt. The two Preserve lines matter to later calls: DocumentFile needs the kept files,
    // WaitForOutput and JobAttributes the kept history.
    const std::string conf = "Listen " + socket_ +
                             "\nBrowsing No\nWebInterface No\nLogLevel info\nPreserveJobHistory Yes\nPreserveJobFiles Yes\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    Write(dir_ + "/cupsd.conf", conf);
    Write(dir_ + "/root/cupsd.conf", conf);

    const pid_t pid = ::fork();
    // The child sends both streams to one log, truncated by the first open and appended to by the
    // second. If cupsd cannot be executed it leaves with 127, which the parent's loop sees as an
    // early end.
    if (pid == 0) {
        const std::string log = dir_ + "/log/stdout";
        std::freopen(log.c_str(), "w", stdout);
        std::freopen(log.c_str(), "a", stderr);
        ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (dir_ + "/cupsd.conf").c_str(), "-s",
                (dir_ + "/cups-files.conf").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    pid_ = pid;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        // A scheduler that ended is reaped here, so pid_ must go back to -1: the destructor would
        // otherwise signal an id that may belong to another process by then.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = "cupsd ended at start: " + Read(dir_ + "/log/stdout") + Read(dir_ + "/log/error_log");
            return;
        }
        if (Client("lpstat -r").find("scheduler is running") != std::string::npos) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // pid_ stays set, so the destructor still stops the process, while the text in error_ makes
    // Running() false.
    error_ = "cupsd did not answer";
}

TPrivateCups::~TPrivateCups()
{
    // The scheduler goes first, since it works in the folder that is removed below. StopChild
    // returns at once for a pid_ of -1, which covers a constructor that gave up early.
    StopChild(pid_, 10);
    if (!instanceConf_.empty()) fs::remove(instanceConf_);
    // With PELLORY_KEEP_CUPS in the environment the folder stays, logs and spool included, for a
    // look after the test.
    if (!dir_.empty() && !std::getenv("PELLORY_KEEP_CUPS")) {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
}

void TPrivateCups::UseFromThisProcess() const
{
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);
    // The library keeps the server it first talked to; an earlier test's scheduler is gone.
    cupsSetServer(socket_.c_str());
}

// The variable is set for this one command, so the scheduler is reached even without
// UseFromThisProcess. Error output is merged into the answer, which is how lpadmin's complaints
// get into error_.
std::string TPrivateCups::Client(const std::string& command, int* exitCode) const
{
    return RunCommand("CUPS_SERVER='" + socket_ + "' " + command + " 2>&1", exitCode);
}

// Builds on AddPdfQueue, which must run first: it writes the PPD reused here and sets instance_,
// which goes into the backend script. Each call therefore leaves two queues, name-pdf and name.
bool TPrivateCups::AddTestQueue(const std::string& name, const std::string& outcome, int seconds,
                                const std::string& errorPolicy)
{
    // The cups-pdf instance and the queue's PPD come from a cups-pdf queue.
    if (!AddPdfQueue(name + "-pdf")) return false;
    // One script serves all test queues, as outcome and delay travel in the device URI:
    // pellorytest:/ok/3 cut at the slashes gives ok as field 2 and 3 as field 3.
    const std::string backend = dir_ + "/serverbin/backend/pellorytest";
    if (!fs::exists(backend)) {
        // pellorytest:/OUTCOME/SECONDS: waits, then prints through cups-pdf
        // (ok) or ends with a backend exit code: 1 failed, 4 stop the queue, 5 cancel the job.
        Write(backend, "#!/bin/sh\n"
                       "[ $# -eq 0 ] && exit 0\n"
                       "outcome=$(echo \"$DEVICE_URI\" | cut -d/ -f2); seconds=$(echo \"$DEVICE_URI\" | cut -d/ -f3)\n"
                       "echo \"INFO: the test printer takes $seconds s\" >&2\n"
                       "sleep \"$seconds\"\n"
                       "case \"$outcome\" in\n"
                       " ok) DEVICE_URI=cups-pdf:/" + instance_ + " exec /usr/lib/cups/backend/cups-pdf \"$@\";;\n"
                       " fail) echo 'ERROR: Paper jam in the test printer' >&2; exit 1;;\n"
                       " stop) echo 'ERROR: The test printer is offline' >&2; exit 4;;\n"
                       " cancel) echo 'ERROR: The test printer refused the job' >&2; exit 5;;\n"
                       "esac\nexit 1\n");
        // Run as root, as cups-pdf must be.
        ::chmod(backend.c_str(), 0700);
    }
    int code = 0;
    // After -p, the -E option enables the queue and lets it accept jobs. An empty errorPolicy
    // leaves the scheduler's default in place.
    const std::string out = Client("lpadmin -p " + name + " -E -v pellorytest:/" + outcome + "/" + std::to_string(seconds) +
                                       " -P '" + dir_ + "/" + name + "-pdf.ppd'" +
                                       (errorPolicy.empty() ? "" : " -o printer-error-policy=" + errorPolicy),
                                   &code);
    if (code != 0) {
        error_ = "lpadmin: " + out;
        return false;
    }
    return true;
}

bool TPrivateCups::AddPdfQueue(const std::string& name)
{
    // The queue's PPD: cups-pdf's own, with an envelope feeder added.
    std::string ppd = Read(CupsPdfPpd);
    const std::string slot = "*OpenUI *InputSlot/Media Source: PickOne\n*OrderDependency: 20 AnySetup *InputSlot\n"
                             "*DefaultInputSlot: Auto\n*InputSlot Auto/Automatic: \"\"\n"
                             "*InputSlot Envelope/Envelope Feeder: \"\"\n*CloseUI: *InputSlot\n";
    // Both additions go in at this one position, so the one inserted second, the renderer line,
    // ends up above the input slot group.
    const auto at = ppd.find("*OpenUI *Resolution");
    if (at == std::string::npos) {
        error_ = "unexpected cups-pdf PPD";
        return false;
    }
    ppd.insert(at, slot);
    // Ghostscript turns the PDF into PostScript keeping the fonts text (poppler would make them Type 3).
    ppd.insert(at, "*pdftops-renderer: gs\n");
    Write(dir_ + "/" + name + ".ppd", ppd);
    // A cups-pdf instance of this test, writing into the test's folder: the
    // backend reads /etc/cups/cups-pdf-<instance>.conf for a cups-pdf:/<instance> queue.
    instance_ = "pellory" + std::to_string(::getpid()) + fs::path(dir_).filename().string().substr(13);
    // The instance name joins the process id and the folder name after its 13 characters
    // "pellory-cups-": process 4321 with pellory-cups-Ab12Cd gives pellory4321Ab12Cd. It is the
    // same for each queue of this object, so one file is rewritten and one is removed at the end.
    // The test needs the right to write in /etc/cups.
    instanceConf_ = "/etc/cups/cups-pdf-" + instance_ + ".conf";
    // Out and AnonDirName name the same folder, so known and unknown users' PDFs land where
    // WaitForOutput looks.
    Write(instanceConf_, "Out " + output_ + "\nSpool " + dir_ + "/cpspool\nAnonDirName " + output_ + "\nGrp root\n");
    int code = 0;
    const std::string out =
        Client("lpadmin -p " + name + " -E -v cups-pdf:/" + instance_ + " -P '" + dir_ + "/" + name + ".ppd'", &code);
    if (code != 0) {
        error_ = "lpadmin: " + out;
        return false;
    }
    return true;
}

std::string TPrivateCups::WaitForOutput(int jobId, double seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    const std::string mark = "job_" + std::to_string(jobId);
    while (std::chrono::steady_clock::now() < until) {
        const std::string done = Client("lpstat -W completed -o");
        // The dash and the space bound the number: for job 2, "-2 " is not found in "queue-12 ". A
        // completed job without a PDF in the folder yet just leads to another round until the time
        // is up.
        if (done.find("-" + std::to_string(jobId) + " ") != std::string::npos) {
            for (const auto& entry : fs::directory_iterator(output_)) {
                const std::string file = entry.path().string();
                if (entry.path().extension() == ".pdf") return file;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

// Builds the spool name of the job's first document without checking that it exists: job 42 gives
// /d00042-001 below the spool folder.
std::string TPrivateCups::DocumentFile(int jobId) const
{
    char name[32];
    std::snprintf(name, sizeof name, "/d%05d-001", jobId);
    return dir_ + "/spool" + name;
}

// Asks through ipptool with a request file that is rewritten on each call. $uri is left for
// ipptool to fill in from the address on its command line.
std::map<std::string, std::string> TPrivateCups::JobAttributes(const std::string& queue, int jobId)
{
    const std::string test = dir_ + "/get-job.test";
    Write(test, "{\n OPERATION Get-Job-Attributes\n GROUP operation-attributes-tag\n"
                " ATTR charset attributes-charset utf-8\n ATTR naturalLanguage attributes-natural-language en\n"
                " ATTR uri printer-uri $uri\n ATTR integer job-id " + std::to_string(jobId) +
                    "\n ATTR keyword requested-attributes all\n}\n");
    const std::string out = RunCommand("ipptool -tv 'ipp://" + PercentEncode(socket_) + "/printers/" + queue + "' '" + test + "' 2>&1");
    std::map<std::string, std::string> attributes;
    // Takes indented lines of the form "name (type) = value": "    job-state (enum) = completed"
    // stores completed under job-state. Other lines are skipped, and a name that comes again
    // overwrites the earlier value.
    const std::regex line(R"re(^\s+([A-Za-z0-9-]+) \([^)]*\) = (.*)$)re");
    std::istringstream lines(out);
    for (std::string l; std::getline(lines, l);) {
        std::smatch m;
        if (std::regex_match(l, m, line)) attributes[m[1]] = m[2];
    }
    return attributes;
}

} // namespace PelloryTest
