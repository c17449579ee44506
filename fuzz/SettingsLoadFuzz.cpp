// The settings loader over any file: it raises an I/O failure or loads, never
// reads past what it was given, and what it loaded saves back to a file that
// loads to the same settings.
#include "FuzzServices.h"
#include "core/Settings.h"
#include "platform/Errors.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PelloryFuzz::InstallQuietServices();
    const std::string& path = PelloryFuzz::WriteInputFile(data, size);
    Pellory::TSettings loaded;
    try {
        Pellory::ReadSettingsFile(path, loaded);
    } catch (const Platform::Exception&) {
        return 0;
    }
    const std::vector<std::uint8_t> bytes = Pellory::SerializeSettings(loaded);
    PelloryFuzz::WriteInputFile(bytes.data(), bytes.size());
    Pellory::TSettings again;
    try {
        Pellory::ReadSettingsFile(path, again);
    } catch (const Platform::Exception&) {
        std::abort(); // a file the program wrote itself must load
    }
    if (Pellory::SerializeSettings(again) != bytes) std::abort();
    return 0;
}
