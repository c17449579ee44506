/*
 * Runs the start, load and save of the program's settings against real files and compares the
 * result with the raw bytes of Pellory.dat. InitSettings, LoadSettings and SaveSettings share the
 * global Settings, so a test resets it to TSettings() before a load to be sure that the values
 * come from the file. A fake location service names the directory where a start looks, while
 * Settings.ProgramDir decides where a save goes. Many tests first let InitSettings write a good
 * file, then change bytes at computed offsets and load again. The rest cover failing or killed
 * saves, directory names that are too long, and names that are not regular files.
 */
#include "core/Settings.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "support/Doubles.h"
#include "support/Globals.h"
#include "support/OtherUser.h"
#include "support/TempDir.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Pellory;
using namespace PelloryTest;

namespace {

// Copies the bytes because a field after a text can start at an odd offset. The value is read in
// the machine's own byte order, and the caller must leave four bytes at offset.
std::uint32_t U32At(const std::string& bytes, std::size_t offset)
{
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// A text is stored as a four-byte length, its characters and a closing zero. The offset moves past
// all three, so that calls in a row walk through the fields: "Checking" takes 4 + 8 + 1 = 13
// bytes.
std::string TextAt(const std::string& bytes, std::size_t& offset)
{
    const std::uint32_t length = U32At(bytes, offset);
    std::string text = bytes.substr(offset + 4, length);
    EXPECT_EQ(bytes[offset + 4 + length], '\0');
    offset += 5 + length;
    return text;
}

class SettingsFile : public ::testing::Test {
protected:
    // Must come before InitSettings, which looks for the file in this directory.
    void SetUp() override { services.Location.Directory = dir.Path(); }
    TCleanGlobals globals;
    TTestServices services;
    // Six characters, so the name passes the path check that PROGRAMFILES, with twelve, fails
    // further down.
    TTempDir dir {"CHECKS"};
};

} // namespace

TEST_F(SettingsFile, FirstStartWritesTheDefaults)
{
    InitSettings();
    EXPECT_TRUE(Settings.FirstRun);
    EXPECT_FALSE(Settings.PathTooLong);
    EXPECT_TRUE(services.Boxes.Shown.empty());
    EXPECT_EQ(Settings.DateFrom, 35533.0);
    EXPECT_EQ(Settings.DateTo, 35533.0);

    const std::string bytes = ReadAll(dir.File("Pellory.dat"));
    // The characters of the five texts, the one part of the size that varies: three times "No File
    // Selected" (16), the directory and "Checking" (8). The fixed 205 bytes are 14 × 4 = 56 for
    // the first numbers, 5 × 5 = 25 for the texts' lengths and closing zeros, 9 × 4 = 36 for the
    // next numbers, and 88 zero bytes at the end.
    const std::size_t s = 3 * 16 + dir.Path().size() + 8;
    ASSERT_EQ(bytes.size(), 205 + s);

    const std::uint32_t head[14] = {101, 1, 102, 102, 102, 0, 0, 10, 15, 1, 1, 0, 0, 0};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(U32At(bytes, 4 * i), head[i]) << "field " << i + 1;
    std::size_t offset = 56;
    EXPECT_EQ(TextAt(bytes, offset), "No File Selected");
    EXPECT_EQ(TextAt(bytes, offset), "No File Selected");
    EXPECT_EQ(TextAt(bytes, offset), "No File Selected");
    EXPECT_EQ(TextAt(bytes, offset), dir.Path());
    EXPECT_EQ(TextAt(bytes, offset), "Checking");
    // 56 + 25 = 81 plus the characters: the walk through the texts must end exactly where field 20
    // begins.
    EXPECT_EQ(offset, 81 + s);
    const std::uint32_t tail[9] = {0, 0, 1, 0, 0, 0, 0, 0, 30};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(U32At(bytes, offset + 4 * i), tail[i]) << "field " << i + 20;
    for (std::size_t i = 117 + s; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], '\0');
}

TEST_F(SettingsFile, LoadThenSaveReproducesTheFile)
{
    InitSettings();
    Settings.LastCheckNumber = -7;
    // PrintCriteria() gives the low byte, 0x10 = 16, but the whole slot has to survive a load and
    // a save, the second byte included.
    Settings.PrintCriteriaSlot = 0x00000110; // bytes 16, 1, 0, 0
    Settings.RangeEnd = 2147483647;
    Settings.PrintLogo = true;
    // The longest text the file takes; a stored length of 255 is refused as damage.
    Settings.HisSignatureFile = std::string(254, 'h');
    Settings.LogoFile = "";
    Settings.AccountName = "Caf\xE9 Account";
    Settings.ReservedSlot = 1;
    Settings.ExtractDays = 45;
    Settings.CheckTypes[0].HorzAdjust = -1.5f;
    // 0.1 has no exact binary form, so the byte comparison at the end also shows that a float is
    // kept bit for bit.
    Settings.CheckTypes[1].VertAdjust = 0.1f;
    // Value counts from 1, and its 18th is VertAdjust: 18 × 1.25 = 22.5, the number expected after
    // the load.
    for (int n = 1; n <= 18; ++n) Settings.CheckTypes[2].Value(n) = n * 1.25f;
    SaveSettings();
    const std::string first = ReadAll(dir.File("Pellory.dat"));

    Settings = TSettings();
    LoadSettings();
    EXPECT_FALSE(Settings.FirstRun);
    EXPECT_EQ(Settings.PrintCriteria(), 16);
    EXPECT_EQ(Settings.PrintCriteriaSlot, 0x110u);
    EXPECT_EQ(Settings.HisSignatureFile, std::string(254, 'h'));
    EXPECT_EQ(Settings.CheckTypes[2].VertAdjust, 22.5f);
    // Saving what was just loaded must give the same bytes, so a field lost or altered on either
    // way shows up even without a check of its own.
    SaveSettings();
    EXPECT_EQ(ReadAll(dir.File("Pellory.dat")), first);
    EXPECT_EQ(first.substr(4, 4), std::string("\x10\x01\x00\x00", 4));
}

TEST_F(SettingsFile, BooleanSlotsAreReadByTheirLowByte)
{
    InitSettings();
    std::string bytes = ReadAll(dir.File("Pellory.dat"));
    // Offset 44 is field 12 (44 / 4 + 1). With the next byte set too, the slot holds 257; it loads
    // as true and is saved as a plain 1, so the stray byte is dropped, unlike the upper bytes of
    // PrintCriteriaSlot.
    bytes[44] = 1; // PrintHisSignature
    bytes[45] = 1; // a stray second byte
    WriteAll(dir.File("Pellory.dat"), bytes);
    LoadSettings();
    EXPECT_TRUE(Settings.PrintHisSignature);
    SaveSettings();
    const std::string saved = ReadAll(dir.File("Pellory.dat"));
    EXPECT_EQ(saved.substr(44, 4), std::string("\x01\x00\x00\x00", 4));
}

TEST_F(SettingsFile, FileEndingInsideField20KeepsTheFirst19)
{
    InitSettings();
    std::string bytes = ReadAll(dir.File("Pellory.dat"));
    const std::size_t s = bytes.size() - 205;
    bytes[0] = 55; // LastCheckNumber
    // Field 19 ends at 81 + s; two more bytes leave field 20 half there.
    WriteAll(dir.File("Pellory.dat"), bytes.substr(0, 81 + s + 2));

    Settings = TSettings();
    // A value that the defaults do not write (they write 30), so the check below shows that the
    // failed load neither reached this field nor filled it in.
    Settings.ExtractDays = 0;
    try {
        InitSettings();
        FAIL() << "no failure raised";
    } catch (const Platform::EInOutError& e) {
        EXPECT_EQ(std::string(e.what()), "Read beyond end of file");
    }
    EXPECT_EQ(Settings.LastCheckNumber, 55);
    EXPECT_EQ(Settings.AccountName, "Checking");
    EXPECT_EQ(Settings.ProgramDir, dir.Path());
    EXPECT_FALSE(Settings.FirstRun);
    EXPECT_FALSE(Settings.BypassMainMenu);
    EXPECT_EQ(Settings.AccountIndex, 0);
    EXPECT_EQ(Settings.ExtractDays, 0);

    // The program end then writes a complete file from these values.
    SaveSettings();
    EXPECT_EQ(ReadAll(dir.File("Pellory.dat")).size(), 205 + s);
}

TEST_F(SettingsFile, DamagedTextLengthIsAnIoFailureAtThatField)
{
    InitSettings();
    std::string bytes = ReadAll(dir.File("Pellory.dat"));
    // The largest possible value, the first length above the limit of 254, and a length far beyond
    // the end of the file.
    for (const std::uint32_t bad : {0xFFFFFFFFu, 255u, 100000u}) {
        // HisSignatureFile takes 4 + 16 + 1 = 21 bytes from 56, so the next length is at 77. The
        // loop overwrites the same four bytes, and the rest of the file stays good.
        std::memcpy(bytes.data() + 61 + 16, &bad, 4); // length of HerSignatureFile
        WriteAll(dir.File("Pellory.dat"), bytes);
        Settings = TSettings();
        try {
            LoadSettings();
            FAIL() << "no failure for length " << bad;
        } catch (const Platform::EInOutError& e) {
            EXPECT_EQ(e.ErrorCode, 13);
            // Once "I/O error 13", which told the user nothing.
            EXPECT_EQ(e.Message(), "The settings file " + dir.File("Pellory.dat") + " is damaged");
        }
        EXPECT_EQ(Settings.HisSignatureFile, "No File Selected");
        EXPECT_EQ(Settings.HerSignatureFile, "");
        // The stored directory comes after the damaged field and was not reached, so this one is
        // the program's own location.
        EXPECT_EQ(Settings.ProgramDir, dir.Path());
    }
}

// A closing byte that is not zero once made a text of 254 load as 255 characters,
// which the next start refused, losing every field from it on.
TEST_F(SettingsFile, LoadedTextIsAtMostItsStoredLength)
{
    InitSettings();
    Settings.HisSignatureFile = std::string(254, 'h');
    Settings.HerSignatureFile = "abc";
    Settings.LastCheckNumber = 4711;
    SaveSettings();
    std::string bytes = ReadAll(dir.File("Pellory.dat"));
    bytes[56 + 4 + 254] = 'X';    // the closing byte of HisSignatureFile
    // The text before it takes 4 + 254 + 1 = 259 bytes, which puts this length at 315, its three
    // characters at 319 and the closing byte at 322.
    bytes[56 + 259 + 4 + 3] = 'Y'; // that of HerSignatureFile
    WriteAll(dir.File("Pellory.dat"), bytes);

    Settings = TSettings();
    LoadSettings();
    EXPECT_EQ(Settings.HisSignatureFile, std::string(254, 'h'));
    EXPECT_EQ(Settings.HerSignatureFile, "abc");
    EXPECT_EQ(Settings.AccountName, "Checking");
    // Saved and loaded again, nothing is lost.
    SaveSettings();
    Settings = TSettings();
    LoadSettings();
    EXPECT_EQ(Settings.HisSignatureFile, std::string(254, 'h'));
    EXPECT_EQ(Settings.AccountName, "Checking");
    EXPECT_EQ(Settings.LastCheckNumber, 4711);
    EXPECT_EQ(Settings.ExtractDays, 30);
}

TEST_F(SettingsFile, CopiedFileMakesTheProgramWorkInTheStoredDirectory)
{
    InitSettings();
    TTempDir other {"OTHER"};
    Settings.ProgramDir = other.Path();
    SaveSettings(); // written into the other directory
    WriteAll(dir.File("Pellory.dat"), ReadAll(other.File("Pellory.dat")));
    // Removed so that the file found there later can only come from the save after the load.
    Platform::DeleteFile(other.File("Pellory.dat"));

    Settings = TSettings();
    LoadSettings();
    EXPECT_EQ(Settings.ProgramDir, other.Path());
    Settings.LastCheckNumber = 300;
    SaveSettings();
    EXPECT_TRUE(Platform::FileExists(other.File("Pellory.dat")));
    Settings = TSettings();
    // Reads the named file directly, whereas LoadSettings would start from the program's location,
    // where the older copy still lies.
    ReadSettingsFile(other.File("Pellory.dat"), Settings);
    EXPECT_EQ(Settings.LastCheckNumber, 300);
}

TEST_F(SettingsFile, SaveIntoAVanishedDirectoryFailsWithInvalidFilename)
{
    InitSettings();
    Settings.ProgramDir = dir.Path() + "/gone";
    try {
        SaveSettings();
        FAIL();
    } catch (const Platform::EInOutError& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid filename");
    }
}

TEST_F(SettingsFile, FailedSaveLeavesThePreviousFileIntact)
{
    InitSettings();
    const std::string before = ReadAll(dir.File("Pellory.dat"));
    Settings.HisSignatureFile = std::string(254, 'x');
    Settings.LastCheckNumber = 999;
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error that SaveSettings can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again. It has to be restored
    // before the checks, since it holds for every file the process writes.
    small.rlim_cur = 100; // the write fails part-way, as on a full disk
    setrlimit(RLIMIT_FSIZE, &small);
    std::string error;
    try {
        SaveSettings();
    } catch (const Platform::EInOutError& e) {
        error = e.what();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(error, "Disk full");
    EXPECT_EQ(ReadAll(dir.File("Pellory.dat")), before);
}

// A shared installation: the program directory may not be written by the user
// but Pellory.dat may. Every save once failed there, losing the last check number at Exit.
TEST_F(SettingsFile, SavedWhereTheDirectoryMayNotBeWritten)
{
    InitSettings();
    const std::string path = dir.File("Pellory.dat");
    // Permission bits do not stop root, so the save must run as another user, who can enter both
    // directories and write the file but create nothing beside it. Otherwise taking the write
    // permission from the directory is enough.
    if (geteuid() == 0) {
        for (const std::string& d : {dir.Path() + "/..", dir.Path()}) ASSERT_EQ(chmod(d.c_str(), 0755), 0);
        ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    } else {
        ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
    }
    const std::string failure = RunAsAnotherUser([] {
        Settings.LastCheckNumber = 5150;
        SaveSettings();
    });
    chmod(dir.Path().c_str(), 0755);
    EXPECT_EQ(failure, "");
    Settings = TSettings();
    LoadSettings();
    EXPECT_EQ(Settings.LastCheckNumber, 5150);
    EXPECT_EQ(Settings.AccountName, "Checking");
}

// Saves killed at any moment: the next start finds a whole file and no temporary file beside it.
TEST_F(SettingsFile, CrashedSavesLeaveNothingAfterTheNextStart)
{
    InitSettings();
    for (int kill = 0; kill < 60; ++kill) {
        const pid_t child = fork();
        if (child == 0) {
            for (int i = 0;; ++i) {
                Settings.LastCheckNumber = 1000 + i;
                // The length runs from 0 to 199 and over again, so files of successive saves
                // differ in size and a mixture of two would hardly load.
                Settings.AccountName = std::string(static_cast<std::size_t>(i % 200), 'a');
                SaveSettings();
            }
        }
        // Spreads the kills between 300 and 3299 microseconds: the first three come after 300,
        // 2219 and 1138, to hit a save at different points.
        usleep(static_cast<useconds_t>(300 + (kill * 7919) % 3000));
        ::kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    Settings = TSettings();
    LoadSettings();
    // The first start stored 101, so 1000 or more proves that at least one save of a killed child
    // was completed.
    EXPECT_GE(Settings.LastCheckNumber, 1000);
    EXPECT_EQ(Settings.ExtractDays, 30);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string> {"Pellory.dat"});
}


TEST(SettingsPath, LongComponentWarnsAndEndsWithoutWriting)
{
    TTestServices services;
    TTempDir dir {"PROGRAMFILES"};
    TCleanGlobals globals;
    services.Location.Directory = dir.Path();
    // The answer is given in advance because InitSettings shows the box and waits for it.
    services.Boxes.Answer(Platform::mrOk);
    InitSettings();
    EXPECT_TRUE(Settings.PathTooLong);
    EXPECT_FALSE(Settings.FirstRun);
    EXPECT_TRUE(services.App.Terminated());
    EXPECT_FALSE(Platform::FileExists(dir.File("Pellory.dat")));
    ASSERT_EQ(services.Boxes.Shown.size(), 1u);
    const auto& box = services.Boxes.Shown[0];
    EXPECT_EQ(box.Title, "Error");
    EXPECT_EQ(box.Buttons, Platform::mbOK);
    EXPECT_EQ(box.Text, "To be compatible with older versions of Quicken\xAE, the path length for \r"
                        "Pellory should not contain any paths greater than 8 characters:\r\r" +
                            dir.Path() + "/");
}

TEST(SettingsPath, ComponentsUpToEightCharactersPass)
{
    TTestServices services;
    services.Boxes.AnswerUnexpected = true;
    // Eight characters between slashes pass and nine warn, wherever the part stands. A path
    // without a leading slash may have one more: nine pass and ten warn.
    const std::pair<const char*, bool> cases[] = {
        {"/PROGRAMS/CHECKS", false},   {"/PROGRAM FILES/CHECKS", true}, {"/", false},
        {"/ABCDEFGH", false},          {"/ABCDEFGHI", true},            {"/A/B/ABCDEFGH/C", false},
        {"/A/B/C/ABCDEFGHI", true},    {"ABCDEFGHI", false},            {"ABCDEFGHIJ", true},
    };
    for (const auto& [path, warns] : cases) {
        const std::size_t before = services.Boxes.Shown.size();
        EXPECT_EQ(CheckPathLength(path), warns) << path;
        EXPECT_EQ(services.Boxes.Shown.size() - before, warns ? 1u : 0u) << path;
    }
}

// The directory is the file system's UTF-8; the warning shows it in the program's
// own characters, so that "É" does not show as "Ã‰".
TEST(SettingsPath, WarningShowsTheDirectoryInItsOwnLetters)
{
    TTestServices services;
    services.Boxes.AnswerUnexpected = true;
    // The part is too long whether bytes or letters are counted. É becomes the single byte C9 and
    // the euro sign 80, while the last character has no place in the program's character set and
    // becomes a question mark.
    EXPECT_TRUE(CheckPathLength("/opt/CH\xC3\x89QUES \xE2\x82\xAC\xE6\x97\xA5"));
    ASSERT_EQ(services.Boxes.Shown.size(), 1u);
    const std::string& text = services.Boxes.Shown[0].Text;
    const std::string tail = "/opt/CH\xC9QUES \x80?/";
    // Guards the subtraction below, which would wrap round for a shorter text.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// A program directory longer than the settings file holds (every part short):
// once saved at the first start and refused as damaged at every later one.
TEST(SettingsPath, DirectoryLongerThanTheFileHoldsWarnsAndEndsWithoutWriting)
{
    TTestServices services;
    TTempDir base;
    TCleanGlobals globals;
    std::string dir = base.Path();
    while (dir.size() + 9 <= 254) dir += "/ABCDEFGH";
    // If the loop stops at 246 characters, a slash and seven Cs make 254. The D then makes the
    // last part eight long, which is still allowed, so the longer path can be refused for its
    // total length alone.
    const std::string fits = dir + "/" + std::string(254 - dir.size() - 1, 'C'); // 254 characters
    const std::string over = fits + "D";                                            // 255 characters
    ASSERT_LE(254 - dir.size() - 1, 8u);
    std::filesystem::create_directories(fits);
    std::filesystem::create_directories(over);
    services.Boxes.Answer(Platform::mrOk);
    for (const auto& [path, refused] : {std::pair {fits, false}, std::pair {over, true}}) {
        Settings = TSettings();
        services.Location.Directory = path;
        const std::size_t before = services.Boxes.Shown.size();
        InitSettings();
        EXPECT_EQ(Settings.PathTooLong, refused) << path.size();
        EXPECT_EQ(Platform::FileExists(path + "/Pellory.dat"), !refused) << path.size();
        ASSERT_EQ(services.Boxes.Shown.size() - before, refused ? 1u : 0u) << path.size();
        if (!refused) {
            // The next start loads what the first one saved.
            Settings = TSettings();
            LoadSettings();
            EXPECT_EQ(Settings.ProgramDir, path);
            EXPECT_FALSE(Settings.FirstRun);
            continue;
        }
        const auto& box = services.Boxes.Shown.back();
        EXPECT_EQ(box.Title, "Error");
        EXPECT_EQ(box.Text, "To be compatible with older versions of Quicken\xAE, the path length for \r"
                            "Pellory should not be longer than 254 characters:\r\r" +
                                path + "/");
        EXPECT_TRUE(services.App.Terminated());
    }
}

// A stored program directory that is empty (or all zeros) once moved the
// program to the root: the extract, the test bitmaps and the next save went there.
TEST_F(SettingsFile, EmptyStoredDirectoryIsTheProgramsOwn)
{
    InitSettings();
    const std::string path = dir.File("Pellory.dat");
    const std::string good = ReadAll(path);
    // Three texts of 4 + 16 + 1 = 21 bytes lie before the stored directory, so its length is at
    // 119.
    const std::size_t field18 = 56 + 3 * 21;
    ASSERT_EQ(U32At(good, field18), dir.Path().size());
    const std::string after = good.substr(field18 + 5 + dir.Path().size());
    const std::string cases[] = {
        std::string("\0\0\0\0\0", 5) + after,                                          // length 0
        good.substr(field18, 4) + std::string(dir.Path().size() + 1, '\0') + after, // all zeros
    };
    // (A file there, if any, is left as it is.)
    struct stat root {};
    // An empty directory joined with "/Pellory.dat" would name this file. Its presence and time
    // are noted now, so that a save that went there can be told from a file that was there before.
    const bool rootFile = stat("/Pellory.dat", &root) == 0;
    for (const std::string& bytes : cases) {
        WriteAll(path, good.substr(0, field18) + bytes);
        Settings = TSettings();
        LoadSettings();
        EXPECT_EQ(Settings.ProgramDir, dir.Path());
        EXPECT_EQ(Settings.AccountName, "Checking");
        Settings.LastCheckNumber = 777;
        SaveSettings();
        struct stat now {};
        EXPECT_EQ(stat("/Pellory.dat", &now) == 0, rootFile);
        if (rootFile) {
            EXPECT_EQ(now.st_mtim.tv_nsec, root.st_mtim.tv_nsec);
        }
        Settings = TSettings();
        // Read by its full path, to show that the save went into the program's own directory.
        ReadSettingsFile(path, Settings);
        EXPECT_EQ(Settings.LastCheckNumber, 777);
        EXPECT_EQ(Settings.ProgramDir, dir.Path());
    }
    // Cut inside the fields after it: the failure is raised, the directory still the program's own.
    WriteAll(path, good.substr(0, field18) + std::string("\0\0\0\0\0", 5) + "ab");
    Settings = TSettings();
    EXPECT_THROW(LoadSettings(), Platform::EInOutError);
    EXPECT_EQ(Settings.ProgramDir, dir.Path());
}

// A named pipe in place of the file once held the start for ever (the open
// waited for a writer); a device fed it. A link to a regular file is fine.
TEST_F(SettingsFile, NameThatIsNoRegularFileIsRefusedAtOnce)
{
    InitSettings();
    const std::string path = dir.File("Pellory.dat");
    const std::string real = dir.File("real.dat");
    // The link made next names its target without a directory, so it is looked up beside the link
    // itself.
    ASSERT_EQ(rename(path.c_str(), real.c_str()), 0);
    ASSERT_EQ(symlink("real.dat", path.c_str()), 0);
    Settings = TSettings();
    LoadSettings();
    EXPECT_EQ(Settings.LastCheckNumber, 101);
    ASSERT_EQ(unlink(path.c_str()), 0);

    const std::pair<std::function<void()>, std::string> kinds[] = {
        {[&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "a named pipe"},
        {[&] { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }, "a device"},
    };
    for (const auto& [make, kind] : kinds) {
        make();
        // In a child, so that a hang is a failure and not a test that never ends.
        const pid_t child = fork();
        if (child == 0) {
            // If the open hangs, the alarm's signal ends the child after ten seconds, and
            // WIFEXITED is then false in the parent.
            alarm(10);
            std::string load, save;
            try {
                Settings = TSettings();
                LoadSettings();
            } catch (const Platform::EInOutError& e) {
                load = e.Message();
            }
            try {
                SaveSettings();
            } catch (const Platform::EInOutError& e) {
                save = e.Message();
            }
            const std::string expected = path + " is " + kind + ", not a regular file";
            // The child reports through its exit status and leaves by _exit, so it runs neither
            // the remaining tests nor the cleanup that belongs to the parent. The save can name
            // this path only if the refused load still set the program's directory.
            _exit(load == expected && save == expected && Settings.FirstRun == false ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << kind << ": status " << status;
        struct stat st {};
        // lstat looks at the name itself and does not follow the link to the device. A save that
        // put a new file in its place would leave a regular file here.
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode)) << kind << " replaced by the save";
        ASSERT_EQ(unlink(path.c_str()), 0);
    }
}
