// pellory_faults: the fault injection of the settings file with the long
// counts, and the fresh start that the crash tests run after each kill.
//
//   pellory_faults [--kills N] [--seed S] [--pdfjob PATH]   every series, one line each
//   pellory_faults --load DIR                               LoadSettings with DIR as the program directory
//
// The exit code is not 0 when any series found a problem.
#include "SaveFaults.h"
#include "PdfFaults.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace PelloryStress;

namespace {

// The user and group id that stand for nobody. The series with a read-only directory need an
// ordinary user, because permission bits do not hold root back.
constexpr unsigned kNobody = 65534;

// A scratch folder with a short name, removed on every path.
class TScratch {
public:
    TScratch()
    {
        std::string pattern = "/tmp/pfXXXXXX";
        // mkdtemp writes the chosen name over the X's in the string itself. Without a folder no
        // series can run, so the program ends with 2, apart from the 1 that means problems were
        // found.
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(2);
        }
        path = pattern;
    }
    ~TScratch()
    {
        // With an error code remove_all does not throw for a file it cannot remove, which matters
        // in a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

bool Report(const std::string& name, const TFaultCounts& c)
{
    std::printf("%s\n", Summary(name, c).c_str());
    for (const auto& d : c.Details) std::printf("      %s\n", d.c_str());
    for (const auto& p : c.Problems) std::printf("    problem: %s\n", p.c_str());
    // Shows each line as its series ends. Text left in the buffer would also be copied into any
    // child process forked later.
    std::fflush(stdout);
    return c.Clean();
}

// Asks the kernel for the path of the running program, so the tools beside it are found from any
// current directory: "/b/pellory_faults" gives "/b". readlink writes no terminator, hence the
// string built from the returned length.
std::string SelfDirectory()
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    std::string exe(buffer, static_cast<std::size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}

} // namespace

int main(int argc, char** argv)
{
    int kills = 2000;
    unsigned seed = 1;
    std::string pdfJob = SelfDirectory() + "/pellory_pdfjob";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Returns at once with the load's own code and runs no series. An option that comes last
        // without its value matches none of these tests and ends in the usage text.
        if (a == "--load" && i + 1 < argc) return LoadInFreshProcess(argv[i + 1]);
        if (a == "--kills" && i + 1 < argc) kills = std::atoi(argv[++i]);
        else if (a == "--seed" && i + 1 < argc) seed = static_cast<unsigned>(std::atoi(argv[++i]));
        else if (a == "--pdfjob" && i + 1 < argc) pdfJob = argv[++i];
        else {
            std::fprintf(stderr, "usage: pellory_faults [--kills N] [--seed S] [--pdfjob PATH] | --load DIR\n");
            return 2;
        }
    }
    const std::string self = SelfDirectory() + "/pellory_faults";
    // Each series adds its result with &=, which still evaluates the right side when clean is
    // already false. A && would skip the remaining series after the first problem.
    bool clean = true;
    std::printf("settings file (Pellory.dat):\n");
    {
        // Each series has its own block, so its scratch folder is removed before the next one
        // starts.
        TScratch dir;
        clean &= Report("  save, file size limit at every offset", SaveAtEveryFileSizeLimit(dir.path));
    }
    {
        TScratch dir;
        // mkdtemp creates the folder for its owner alone. With 0755 another user can enter it but
        // create nothing there, so a save has to write into the existing file.
        chmod(dir.path.c_str(), 0755);
        PutSettingsFile(dir.path, Pellory::SerializeSettings(PreviousSettings(dir.path)));
        // The file itself goes to nobody, who could otherwise not open it for writing. The change
        // of owner needs root.
        chown(Pellory::SettingsFilePath(dir.path).c_str(), kNobody, kNobody);
        const TFaultCounts c = SaveAtEveryFileSizeLimit(dir.path, kNobody, true, InPlaceRoom(dir.path));
        clean &= Report("  save rewritten in place (directory not writable), file size limit at every offset", c);
    }
    {
        TScratch dir;
        const std::string mountPoint = dir.path + "/mnt";
        mkdir(mountPoint.c_str(), 0755);
        std::string why;
        // An empty reason means that the series ran. A tmpfs that cannot be had is printed as not
        // run and does not count as a problem.
        const TFaultCounts c = SaveOnFullFileSystem(mountPoint, why);
        if (why.empty()) clean &= Report("  save on a full tmpfs (no block, no inode, then room)", c);
        else std::printf("  save on a full tmpfs: not run, %s\n", why.c_str());
    }
    {
        TScratch dir;
        clean &= Report("  save as nobody without the permissions (7 cases)", SaveWithoutPermission(dir.path));
    }
    {
        TScratch dir;
        clean &= Report("  save killed at the entry and exit of each system call", CrashAtEverySystemCall(dir.path, self));
    }
    {
        TScratch dir;
        chmod(dir.path.c_str(), 0755);
        PutSettingsFile(dir.path, Pellory::SerializeSettings(PreviousSettings(dir.path)));
        chown(Pellory::SettingsFilePath(dir.path).c_str(), kNobody, kNobody);
        clean &= Report("  save rewritten in place (directory not writable), killed at the entry and exit of each system call",
                        CrashAtEverySystemCall(dir.path, self, kNobody));
    }
    {
        TScratch dir;
        clean &= Report("  saves killed at random moments (" + std::to_string(kills) + " kills)",
                        CrashAtRandomMoments(dir.path, self, kills, seed));
    }
    {
        TScratch dir;
        chmod(dir.path.c_str(), 0755);
        PutSettingsFile(dir.path, Pellory::SerializeSettings(PreviousSettings(dir.path)));
        chown(Pellory::SettingsFilePath(dir.path).c_str(), kNobody, kNobody);
        clean &= Report("  saves rewritten in place (directory not writable), killed at random moments (" +
                            std::to_string(kills) + " kills)",
                        CrashAtRandomMoments(dir.path, self, kills, seed, kNobody));
    }
    {
        TScratch dir;
        // Run before the report is put together, because the name of the report already contains
        // the number of bytes counted here.
        const TFaultCounts c = WriteFaultAtEveryOffset(dir.path, self);
        clean &= Report("  save, a write failing at each of its " + std::to_string(c.Noted) + " bytes", c);
    }
    {
        TScratch dir;
        chmod(dir.path.c_str(), 0755);
        PutSettingsFile(dir.path, Pellory::SerializeSettings(PreviousSettings(dir.path)));
        chown(Pellory::SettingsFilePath(dir.path).c_str(), kNobody, kNobody);
        const TFaultCounts c = WriteFaultAtEveryOffset(dir.path, self, kNobody);
        clean &= Report("  save rewritten in place (directory not writable), a write failing at each of its " +
                            std::to_string(c.Noted) + " bytes",
                        c);
    }
    for (const bool longTexts : {false, true}) {
        TScratch dir;
        const Pellory::TSettings file = TruncationFileRecord(longTexts);
        const TFaultCounts c = LoadEveryTruncation(dir.path, file, TruncationPreviousRecord());
        // This series has its own line of counts instead of Report, so its problems are printed
        // and its result is added by hand below.
        std::printf("  load of every truncation of a file of %zu bytes%s: prefixes loaded %d, \"Read beyond end of file\" "
                    "raised %d, every field right (the file's before the cut, the previous ones from it on) %d/%d\n",
                    Pellory::SerializeSettings(file).size(), longTexts ? " (texts of 254 characters)" : "", c.Tried,
                    c.Reported, c.Intact, c.Tried);
        for (const auto& p : c.Problems) std::printf("    problem: %s\n", p.c_str());
        clean &= c.Clean();
    }
    // A tenth of the kills is used for the PDF jobs: the default of 2000 gives 200, and fewer than
    // 10 gives none. An empty path skips these series.
    if (!pdfJob.empty()) clean &= RunPdfFaults(pdfJob, kills / 10);
    std::printf("%s\n", clean ? "fault injection: no problem found" : "fault injection: PROBLEMS FOUND");
    return clean ? 0 : 1;
}
