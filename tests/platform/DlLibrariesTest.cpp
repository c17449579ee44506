// The library service: a Windows library name found as a shared library by the
// normal library search, its ordinal-1 entry called with a length-prefixed
// script; absent libraries and path names refused; never the current directory.
#include "platform/DlLibraries.h"
#include "support/TempDir.h"

#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace Platform;
using namespace PelloryTest;
namespace fs = std::filesystem;

namespace {

const std::string kKeyLibDir = PELLORY_KEYLIB_DIR;

using TEntry = std::int32_t (*)(const unsigned char*);
using TLastScript = const char* (*)(int*);

// The test runs with the stand-in's folder in LD_LIBRARY_PATH, set before the
// process started, as a user's environment would be.
void ExpectSearchPath()
{
    const char* path = std::getenv("LD_LIBRARY_PATH");
    ASSERT_NE(path, nullptr) << "run through ctest: LD_LIBRARY_PATH must hold " << kKeyLibDir;
    ASSERT_NE(std::string(path).find(kKeyLibDir), std::string::npos) << "LD_LIBRARY_PATH=" << path;
}

class TWorkingDirectory {
public:
    explicit TWorkingDirectory(const std::string& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~TWorkingDirectory() { fs::current_path(old_); }

private:
    fs::path old_;
};

} // namespace

TEST(DlLibrariesTest, NamesMapToSharedLibrariesAndOrdinalsToSymbols)
{
    EXPECT_EQ(SharedLibraryName("FW32SNDKEY.Dll"), "libfw32sndkey.so");
    EXPECT_EQ(SharedLibraryName("fw32sndkey.DLL"), "libfw32sndkey.so");
    EXPECT_EQ(SharedLibraryName("Other"), "libother.so");
    EXPECT_EQ(OrdinalSymbol("FW32SNDKEY.Dll", 1), "FW32SNDKEY_Ordinal1");
    EXPECT_EQ(OrdinalSymbol("fw32sndkey.dll", 12), "FW32SNDKEY_Ordinal12");
    for (const char* path : {"./FW32SNDKEY.Dll", "/usr/lib/FW32SNDKEY.Dll", "sub\\FW32SNDKEY.Dll", "", ".dll"})
        EXPECT_EQ(SharedLibraryName(path), "") << path;
}

TEST(DlLibrariesTest, PresentLibraryTakesTheScriptAsLengthByteAndCharacters)
{
    ExpectSearchPath();
    TDlLibraries libraries;
    HMODULE library = libraries.LoadLibraryA("FW32SNDKEY.Dll");
    ASSERT_NE(library, nullptr) << "libfw32sndkey.so not found through LD_LIBRARY_PATH";
    auto entry = reinterpret_cast<TEntry>(libraries.GetProcAddress(library, 1));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(libraries.GetProcAddress(library, 2), nullptr);
    EXPECT_EQ(libraries.GetProcAddress(nullptr, 1), nullptr);

    // No zero after the characters: the entry must go by the length byte.
    const unsigned char script[] = {4, '@', 'f', 'f', 'e', 'X', 'Y'};
    EXPECT_EQ(entry(script), 0);
    auto lastScript = reinterpret_cast<TLastScript>(dlsym(library, "FW32SNDKEY_LastScript"));
    ASSERT_NE(lastScript, nullptr);
    int size = 0;
    const char* got = lastScript(&size);
    EXPECT_EQ(std::string(got, static_cast<std::size_t>(size)), std::string("\x04@ffe"));

    setenv("FW32SNDKEY_RESULT", "7", 1);
    EXPECT_EQ(entry(script), 7); // the library's answer comes back unchanged
    unsetenv("FW32SNDKEY_RESULT");

    EXPECT_TRUE(libraries.FreeLibrary(library));
    EXPECT_FALSE(libraries.FreeLibrary(library)); // freed already
    EXPECT_EQ(libraries.GetProcAddress(library, 1), nullptr);
}

TEST(DlLibrariesTest, AbsentLibraryAndPathNamesAreNotLoaded)
{
    ExpectSearchPath();
    TDlLibraries libraries;
    EXPECT_EQ(libraries.LoadLibraryA("NOSUCHLIB.Dll"), nullptr);
    // The stand-in by its path, though it exists, is refused: only the search finds libraries.
    const std::string path = kKeyLibDir + "/libfw32sndkey.so";
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(libraries.LoadLibraryA(path), nullptr);
    EXPECT_EQ(libraries.LoadLibraryA(kKeyLibDir + "/FW32SNDKEY.Dll"), nullptr);
    EXPECT_FALSE(libraries.FreeLibrary(nullptr));
}

TEST(DlLibrariesTest, LibraryInTheCurrentDirectoryIsNotLoaded)
{
    ExpectSearchPath();
    const std::string path = std::getenv("LD_LIBRARY_PATH");
    ASSERT_TRUE(path.empty() || path.back() == ':' || path.find("::") != std::string::npos)
        << "LD_LIBRARY_PATH needs an empty entry for this test: " << path;
    TTempDir dir;
    fs::copy_file(kKeyLibDir + "/libfw32sndkey.so", dir.File("libcwdonly.so"));
    TWorkingDirectory cwd(dir.Path());

    TDlLibraries libraries;
    EXPECT_EQ(libraries.LoadLibraryA("CWDONLY.Dll"), nullptr);

    // The hazard is real: the dynamic loader itself would have taken it.
    void* naive = dlopen("libcwdonly.so", RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(naive, nullptr);
    if (naive) dlclose(naive);
}
