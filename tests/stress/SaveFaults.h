// Fault injection for the settings file: saves that fail for real (a file size
// limit at each byte, a full file system, a user without the permissions, a
// process killed at each system call or at random moments), each followed by a
// look at what the directory holds and, after a crash, by a fresh start.
// Shared by the stress tests (small counts) and pellory_faults (the long runs).
#pragma once
#include "core/Settings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace PelloryStress {

using Bytes = std::vector<std::uint8_t>;

// What a series of injected faults did.
struct TFaultCounts {
    int Tried = 0;            // saves started (offsets, cases or kill points)
    int Injected = 0;         // saves that the fault made fail or cut short
    int Intact = 0;           // afterwards Pellory.dat was the previous or the new file, byte for byte
    int WholeNew = 0;         // ... of which the new one
    int Reported = 0;         // failures raised with the expected I/O failure code
    int LeftAfterFault = 0;   // temporary files there right after the fault
    int LeftAfterStart = 0;   // temporary files still there after the next start (LoadSettings in a fresh process)
    int StartsLoaded = 0;     // next starts that loaded the file without a failure
    int Noted = 0;            // cases a series notes in its report (described where it counts them)
    std::vector<std::string> Problems; // the first few cases that went wrong, described
    std::vector<std::string> Details;  // one line a case, where a series keeps them
    void Problem(const std::string& text);
    bool Clean() const { return Problems.empty(); }
    TFaultCounts& operator+=(const TFaultCounts& other);
};

// Two settings records that differ in their numbers, texts and size (ProgramDir, the
// directory saved to, is the same).
Pellory::TSettings PreviousSettings(const std::string& dir);
Pellory::TSettings NewSettings(const std::string& dir);

// Writes the bytes as the directory's Pellory.dat (no temporary file, for setting up a case).
void PutSettingsFile(const std::string& dir, const Bytes& bytes);
// Removes everything else from the directory and puts the bytes there as its Pellory.dat.
void StartAfresh(const std::string& dir, const Bytes& previous);
// The directory's entries other than Pellory.dat.
std::vector<std::string> OtherEntries(const std::string& dir);

// A save of NewSettings over PreviousSettings in a child whose file size limit
// is each offset from 0 to the new file's size (SIGXFSZ ignored, so writes come
// back short and then fail with EFBIG). Below the size the save must fail with
// "Disk full" and leave the previous file; at the size it must write the new one.
// asUser != 0: the child first becomes that user (for the rewrite in place in a
// directory the user may not write; the directory must be set up for it).
// wholeRequired false counts a file left neither previous nor new without
// calling it a problem. room: the size the save needs the file to reach, when
// more than the new file's (a rewrite in place writes its journal behind the
// file); the limits go from 0 to it.
TFaultCounts SaveAtEveryFileSizeLimit(const std::string& dir, unsigned asUser = 0, bool wholeRequired = true,
                                      std::size_t room = 0);
// The room a rewrite in place of the new settings over the previous ones takes:
// the longer of the two files, then the journal (the new bytes and 16 more).
std::size_t InPlaceRoom(const std::string& dir);

// Saves on a small tmpfs mounted on mountPoint (an empty directory) while it
// has no free block, then while it has no free inode. Answers nothing and sets
// why when the file system cannot be mounted here.
TFaultCounts SaveOnFullFileSystem(const std::string& mountPoint, std::string& why);

// Saves by the user nobody over files and directories whose owner and mode
// refuse it (a read-only file, a directory it may not enter, a file of another
// owner), and the cases it may write (its own directory, a directory it may not
// write but a file it may: rewritten in place). base must be an empty directory.
TFaultCounts SaveWithoutPermission(const std::string& base);

// A save traced with ptrace and killed with SIGKILL at the entry and at the exit
// of each of its system calls in turn; after each kill, a fresh start
// (loadTool --load dir, which must load the previous or the new last check
// number) and a look for temporary files. asUser != 0: the save (and the next
// start) runs as that user in a directory set up so that it is rewritten in
// place; then the file may also be the previous one or the new one followed by
// more bytes, both of which load as the one or the other. After the next start
// it must be the previous or the new file byte for byte.
TFaultCounts CrashAtEverySystemCall(const std::string& dir, const std::string& loadTool, unsigned asUser = 0);

// A process that saves two records in turn, as fast as it can, killed with
// SIGKILL after a random delay, kills times; after each, the same checks.
// asUser != 0: as in CrashAtEverySystemCall (rewritten in place).
TFaultCounts CrashAtRandomMoments(const std::string& dir, const std::string& loadTool, int kills, unsigned seed,
                                  unsigned asUser = 0);

// A save traced with ptrace in which one write fails part-way, at each byte of
// all the bytes the save writes in turn: the write that reaches it is cut short
// there and the next one fails with EIO (later ones go through, as after a
// passing fault). Each must be reported ("I/O error", exit code 253) and leave
// the previous file byte for byte; then the next start loads it. Noted is the
// number of bytes a save writes. asUser as in CrashAtEverySystemCall.
TFaultCounts WriteFaultAtEveryOffset(const std::string& dir, const std::string& loadTool, unsigned asUser = 0);

// Loads each prefix (0 to N - 1 bytes) of the file that fileRecord makes, with
// LoadSettings over previousRecord and dir as the program directory: each must
// raise "Read beyond end of file" (100), the fields before the one the cut falls
// in holding the file's values and that one and all later ones their previous
// values. Injected counts the cuts, Reported the right failures, Intact the
// loads whose fields were all as they must be. Then the whole file must load.
TFaultCounts LoadEveryTruncation(const std::string& dir, const Pellory::TSettings& fileRecord,
                                 Pellory::TSettings previousRecord);
// Records for it that differ in every stored field; longTexts gives each text
// field the most the file can hold (254 characters).
Pellory::TSettings TruncationFileRecord(bool longTexts);
Pellory::TSettings TruncationPreviousRecord();

// The fresh start: LoadSettings with dir as the program directory; prints
// "loaded <LastCheckNumber>" or "failed <code> <text>". Answers the exit code.
int LoadInFreshProcess(const std::string& dir);

// One line of a report: "name: tried T, injected I, intact N ...".
std::string Summary(const std::string& name, const TFaultCounts& counts);

} // namespace PelloryStress
