#include "checkdata/TextFile.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Services.h"
#include "support/Doubles.h"
#include "support/OtherUser.h"
#include "support/TempDir.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/prctl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <csignal>
#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace Platform;
using namespace PelloryTest;

TEST(IoErrors, TextsByCode)
{
    const std::pair<int, const char*> cases[] = {
        {2, "File not found"},        {3, "Invalid filename"},      {4, "Too many open files"},
        {5, "File access denied"},    {100, "Read beyond end of file"}, {101, "Disk full"},
        {106, "Invalid numeric input"}, {13, "I/O error 13"},        {32, "I/O error 32"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(IoErrorText(code), text) << code;
}

TEST(IoErrors, ErrnoMapping)
{
    TTempDir dir;
    EXPECT_EQ(IoCodeFromErrno(ENOENT, dir.File("missing")), 2);
    EXPECT_EQ(IoCodeFromErrno(ENOENT, dir.File("nodir/missing")), 3);
    const std::pair<int, int> cases[] = {
        {ENAMETOOLONG, 3}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4}, {EACCES, 5},  {EPERM, 5},
        {EROFS, 5},        {ENOSPC, 101}, {EFBIG, 101}, {EDQUOT, 101},
    };
    for (const auto& [err, code] : cases) EXPECT_EQ(IoCodeFromErrno(err, "x"), code) << err;
}

// An fsync failing with EIO once said "File access denied", EINTR "Too many open
// files", errno 100 "Read beyond end of file": every other errno now has a code
// outside the known ones and a text that is none of theirs.
TEST(IoErrors, OtherErrnosCannotPassForAKnownFailure)
{
    const std::set<int> mapped = {ENOENT, ENAMETOOLONG, ENOTDIR, EMFILE, ENFILE, EACCES, EPERM,
                                  EROFS,  EISDIR,       ETXTBSY, ENOSPC, EFBIG,  EDQUOT};
    const std::set<int> knownCodes = {2, 3, 4, 5, 100, 101, 106};
    std::set<std::string> knownTexts;
    for (int code : knownCodes) knownTexts.insert(IoErrorText(code));
    for (int err = 1; err < 134; ++err) {
        if (mapped.count(err)) continue;
        const EInOutError e(IoCodeFromErrno(err, "x"));
        EXPECT_EQ(knownCodes.count(e.ErrorCode), 0u) << err;
        EXPECT_EQ(knownTexts.count(e.Message()), 0u) << err << " " << e.Message();
        EXPECT_FALSE(e.Message().empty());
    }
    EXPECT_EQ(EInOutError(IoCodeFromErrno(EIO, "x")).Message(), "Input/output error");
    EXPECT_EQ(EInOutError(IoCodeFromErrno(EINTR, "x")).Message(), "Interrupted system call");
    EXPECT_EQ(EInOutError(IoCodeFromErrno(100, "x")).Message(), "Network is down");
}

// A read that fails for real with EIO (reading /proc/self/mem at address 0), through
// the block reader and the extract's text reader on top of it.
TEST(IoErrors, ReadFailingWithEioSaysSo)
{
    char buffer[16];
    try {
        TReadFile file("/proc/self/mem");
        file.ReadSome(buffer, sizeof buffer);
        FAIL() << "no failure";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, IoSystemError + EIO);
        EXPECT_EQ(e.Message(), "Input/output error");
    }
    try {
        Pellory::TTextFile text("/proc/self/mem");
        text.ReadLine(buffer, sizeof buffer);
        FAIL() << "no failure";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Input/output error");
    }
}

TEST(Files, ReadExactRaisesAtEndOfFile)
{
    TTempDir dir;
    WriteAll(dir.File("f"), "abc");
    TReadFile file(dir.File("f"));
    char buffer[4];
    try {
        file.ReadExact(buffer, 4);
        FAIL() << "no failure";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, 100);
        EXPECT_STREQ(e.what(), "Read beyond end of file");
    }
}

TEST(Files, OpenFailures)
{
    TTempDir dir;
    try {
        TReadFile file(dir.File("missing"));
        FAIL();
    } catch (const EInOutError& e) { EXPECT_EQ(e.ErrorCode, 2); }
    try {
        TReadFile file(dir.File("nodir/missing"));
        FAIL();
    } catch (const EInOutError& e) { EXPECT_EQ(e.ErrorCode, 3); }
}

TEST(Files, ReplaceKeepsPreviousFileWhenTheWriteFails)
{
    TTempDir dir;
    const std::string path = dir.File("Pellory.dat");
    WriteAll(path, "previous content");
    // A file-size limit makes the write fail for real, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
    int code = 0;
    try {
        ReplaceFile(path, std::vector<std::uint8_t>(1000, 'x'));
    } catch (const EInOutError& e) {
        code = e.ErrorCode;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(code, 101);
    EXPECT_EQ(ReadAll(path), "previous content");
    // No temporary file is left behind.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) { (void)e; ++entries; }
    EXPECT_EQ(entries, 1);
}

TEST(Files, ReplaceIntoMissingDirectoryIsInvalidFilename)
{
    TTempDir dir;
    try {
        ReplaceFile(dir.File("gone/Pellory.dat"), {1, 2, 3});
        FAIL();
    } catch (const EInOutError& e) { EXPECT_EQ(e.ErrorCode, 3); }
}

TEST(Files, UnsharedOpenFailsWhileAnotherProcessHoldsTheFile)
{
    TTempDir dir;
    const std::string path = dir.File("Quickdat.QIF");
    EXPECT_FALSE(CanOpenUnshared(path));
    WriteAll(path, "!Type:Bank\r\n");
    EXPECT_TRUE(CanOpenUnshared(path));
    const pid_t child = fork();
    if (child == 0) {
        FILE* f = fopen(path.c_str(), "r");
        sleep(2);
        fclose(f);
        _exit(0);
    }
    usleep(300000);
    EXPECT_FALSE(CanOpenUnshared(path));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(CanOpenUnshared(path));
}

namespace {

// A process that opens the file, says so on a pipe and holds it until killed.
pid_t HoldOpen(const std::string& path)
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // A child of a process that changed its user is hidden from that user
        // under /proc; a program the user starts (Wine's) is not.
        prctl(PR_SET_DUMPABLE, 1);
        const int fd = open(path.c_str(), O_RDONLY);
        (void)!write(fds[1], fd >= 0 ? "o" : "f", 1);
        for (;;) pause();
    }
    close(fds[1]);
    char c = 0;
    const bool opened = read(fds[0], &c, 1) == 1 && c == 'o';
    close(fds[0]);
    if (!opened) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

void End(pid_t child)
{
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

} // namespace

// The extract belongs to someone else (Quicken run as another user, a copied
// folder): the system grants no write lease then, and every run once waited
// out the open wait and said "Unable to open Quicken Data file!".
TEST(Files, UnsharedOpenOfAnotherOwnersFileSeesTheHolders)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a file of another owner and a second user";
    TTempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string path = dir.File("Quickdat.QIF");
    WriteAll(path, "!Type:Bank\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0); // root's, readable by all
    const std::string failure = RunAsAnotherUser([&] {
        const int fd = open(path.c_str(), O_RDONLY);
        const bool leaseRefused = fcntl(fd, F_SETLEASE, F_WRLCK) != 0 && errno == EACCES;
        close(fd);
        if (!leaseRefused) throw std::runtime_error("the system granted a lease on another owner's file");
        if (!CanOpenUnshared(path)) throw std::runtime_error("not released while nobody holds it");
        const pid_t holder = HoldOpen(path); // a process of the same user
        if (holder < 0) throw std::runtime_error("the holder did not start");
        const bool whileHeld = CanOpenUnshared(path);
        End(holder);
        if (whileHeld) throw std::runtime_error("released while another process holds it");
        if (!CanOpenUnshared(path)) throw std::runtime_error("not released once the holder ended");
        // A descriptor of our own still open counts too, as with the lease.
        const int own = open(path.c_str(), O_RDONLY);
        const bool whileOwn = CanOpenUnshared(path);
        close(own);
        if (whileOwn) throw std::runtime_error("released while a descriptor of our own holds it");
    });
    EXPECT_EQ(failure, "");
}

// The look at the open descriptors alone, as on a file system without leases.
TEST(Files, OpenElsewhereFindsEveryHolderButTheCallersProbe)
{
    TTempDir dir;
    const std::string path = dir.File("Quickdat.QIF");
    WriteAll(path, "!Type:Bank\r\n");
    EXPECT_FALSE(OpenElsewhere(path));
    const pid_t holder = HoldOpen(path);
    ASSERT_GT(holder, 0);
    EXPECT_TRUE(OpenElsewhere(path));
    End(holder);
    EXPECT_FALSE(OpenElsewhere(path));
    // Held under another name (a hard link) it is the same file.
    ASSERT_EQ(link(path.c_str(), dir.File("other").c_str()), 0);
    const pid_t other = HoldOpen(dir.File("other"));
    ASSERT_GT(other, 0);
    EXPECT_TRUE(OpenElsewhere(path));
    End(other);
    const int probe = open(path.c_str(), O_RDONLY);
    EXPECT_FALSE(OpenElsewhere(path, probe));
    EXPECT_TRUE(OpenElsewhere(path, -1));
    close(probe);
    EXPECT_FALSE(OpenElsewhere(dir.File("missing")));
}

TEST(ErrorReport, TitledWithTheApplicationAndEndsInAPoint)
{
    TTestServices services;
    services.Boxes.Answer(mrOk);
    Guard([] { throw EInOutError(100); });
    ASSERT_EQ(services.Boxes.Shown.size(), 1u);
    const TMessageBox& box = services.Boxes.Shown[0];
    EXPECT_EQ(box.Title, "Pellory");
    EXPECT_EQ(box.Text, "Read beyond end of file.");
    EXPECT_EQ(box.Icon, TMsgIcon::Stop);
    EXPECT_EQ(box.Buttons, mbOK);
}

TEST(MessageDlg, KindsHaveTheirTitlesAndIcons)
{
    TTestServices services;
    services.Boxes.AnswerUnexpected = true;
    MessageDlg("w", TMsgDlgType::Warning, mbOK);
    MessageDlg("e", TMsgDlgType::Error, mbAbort);
    MessageDlg("i", TMsgDlgType::Information, mbOK);
    MessageDlg("c", TMsgDlgType::Confirmation, mbYes | mbNo);
    ASSERT_EQ(services.Boxes.Shown.size(), 4u);
    EXPECT_EQ(services.Boxes.Shown[0].Title, "Warning");
    EXPECT_EQ(services.Boxes.Shown[0].Icon, TMsgIcon::Warning);
    EXPECT_EQ(services.Boxes.Shown[1].Title, "Error");
    EXPECT_EQ(services.Boxes.Shown[1].Icon, TMsgIcon::Stop);
    EXPECT_EQ(services.Boxes.Shown[2].Title, "Information");
    EXPECT_EQ(services.Boxes.Shown[2].Icon, TMsgIcon::Information);
    EXPECT_EQ(services.Boxes.Shown[3].Title, "Confirm");
    EXPECT_EQ(services.Boxes.Shown[3].Icon, TMsgIcon::Question);
    // Every box that closes gives the activation back to the window below it.
    EXPECT_EQ(services.App.ModalCloses, 4);
}
