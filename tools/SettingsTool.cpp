// A small tool for the run command's demo and for people trying the program:
// writes a settings file (Pellory.dat) with the program's own writer, the
// defaults changed by the fields given, and reads single fields back.
#include "core/Settings.h"
#include "platform/Errors.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Pellory;

namespace {

// Answers 2, so that main can return it directly and a caller can tell wrong usage from a failure
// on the file, which ends with 1.
int Usage()
{
    std::fprintf(stderr,
                 "usage: pellory_settings write DIR [FIELD=VALUE]...\n"
                 "           writes DIR/Pellory.dat: the defaults, ProgramDir DIR, then the fields given\n"
                 "       pellory_settings get DIR FIELD\n"
                 "           prints one field of DIR/Pellory.dat\n"
                 "fields: LastCheckNumber PrintCriteria StartNumber RangeStart RangeEnd CheckTypeIndex\n"
                 "        BypassMainMenu SkipConfirmations AccountName AccountIndex QuickenVersion\n"
                 "        FourDigitYear ExtractWithinDays ExtractDays\n");
    return 2;
}

// Takes the text as one decimal number and changes value only on success. The whole text must be
// used up: "-12" passes, while "12x" stops at the x and "abc" at its first letter, and both are
// refused.
bool ToInt(const std::string& text, std::int32_t& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a value left from an
    // earlier call would refuse a good number.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

// The integer and Boolean fields by name; nullptr for a name that is not one.
std::int32_t* IntField(TSettings& s, const std::string& name)
{
    // The pointer leads into s itself, so main can print through it and Set can write through it.
    // It is good only while s lives.
    if (name == "LastCheckNumber") return &s.LastCheckNumber;
    if (name == "StartNumber") return &s.StartNumber;
    if (name == "RangeStart") return &s.RangeStart;
    if (name == "RangeEnd") return &s.RangeEnd;
    if (name == "CheckTypeIndex") return &s.CheckTypeIndex;
    if (name == "AccountIndex") return &s.AccountIndex;
    if (name == "QuickenVersion") return &s.QuickenVersion;
    if (name == "ExtractDays") return &s.ExtractDays;
    return nullptr;
}

// The counterpart of IntField for the Boolean fields. A name found by neither lookup ends as an
// unknown field.
bool* BoolField(TSettings& s, const std::string& name)
{
    if (name == "BypassMainMenu") return &s.BypassMainMenu;
    if (name == "SkipConfirmations") return &s.SkipConfirmations;
    if (name == "FourDigitYear") return &s.FourDigitYear;
    if (name == "ExtractWithinDays") return &s.ExtractWithinDays;
    return nullptr;
}

// Changes one field from its text. It answers false for an unknown name or a value the field does
// not take, and s then stays as it was.
bool Set(TSettings& s, const std::string& name, const std::string& text)
{
    std::int32_t value = 0;
    if (name == "AccountName") {
        // The limit counts bytes, so a character of several bytes uses up more than one of the
        // 254.
        if (text.size() > 254) return false;
        s.AccountName = text;
        return true;
    }
    if (name == "PrintCriteria") {
        // Exactly one of six single bits is accepted: 4 passes, while 3 (two bits) and 64 are
        // refused. The check on the range also keeps the cast to eight bits from losing anything.
        if (!ToInt(text, value) || (value != 1 && value != 2 && value != 4 && value != 8 && value != 16 && value != 32))
            return false;
        s.SetPrintCriteria(static_cast<std::uint8_t>(value));
        return true;
    }
    if (std::int32_t* field = IntField(s, name)) {
        if (!ToInt(text, value)) return false;
        *field = value;
        return true;
    }
    if (bool* field = BoolField(s, name)) {
        if (text != "0" && text != "1") return false;
        *field = text == "1";
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    const std::string command = argv[1], dir = argv[2];
    const std::string path = SettingsFilePath(dir);
    TSettings settings;
    try {
        if (command == "write") {
            // The defaults come first and the given fields last, because each step overwrites the
            // one before. A field given twice keeps its later value.
            SetDefaultSettings(settings);
            settings.ProgramDir = dir;
            for (int i = 3; i < argc; ++i) {
                const std::string arg = argv[i];
                // The split is at the first "=", so a value may hold more of them: AccountName=a=b
                // sets the name to "a=b".
                const std::size_t eq = arg.find('=');
                if (eq == std::string::npos || !Set(settings, arg.substr(0, eq), arg.substr(eq + 1))) {
                    std::fprintf(stderr, "pellory_settings: not a field and value: %s\n", arg.c_str());
                    return Usage();
                }
            }
            // Every argument has been accepted by now. A wrong one returns earlier, before the
            // open below truncates an existing file.
            const std::vector<std::uint8_t> bytes = SerializeSettings(settings);
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            // Closing flushes the buffered bytes, so the test after it also catches a disk error
            // that shows only then.
            out.close();
            if (!out) {
                std::fprintf(stderr, "pellory_settings: cannot write %s\n", path.c_str());
                return 1;
            }
            return 0;
        }
        // A get with too few or too many arguments falls through to the usage text at the end.
        if (command == "get" && argc == 4) {
            ReadSettingsFile(path, settings);
            const std::string name = argv[3];
            if (name == "AccountName") std::printf("%s\n", settings.AccountName.c_str());
            else if (name == "PrintCriteria") std::printf("%d\n", settings.PrintCriteria());
            else if (std::int32_t* field = IntField(settings, name)) std::printf("%d\n", *field);
            else if (bool* flag = BoolField(settings, name)) std::printf("%d\n", *flag ? 1 : 0);
            else return Usage();
            return 0;
        }
    } catch (const Platform::Exception& error) {
        std::fprintf(stderr, "pellory_settings: %s: %s\n", path.c_str(), error.what());
        return 1;
    }
    return Usage();
}
