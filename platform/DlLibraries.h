// The library service on Linux: Windows library names loaded as shared
// libraries through dlopen, ordinals found as exported C symbols. The mapping of
// names and ordinals is the one WindowsApi.h documents:
//   LoadLibraryA("FW32SNDKEY.Dll")  ->  dlopen("libfw32sndkey.so")
//   GetProcAddress(library, 1)      ->  dlsym(library, "FW32SNDKEY_Ordinal1")
// A name that holds a path ("/" or "\") is refused: a library is only ever
// found by the normal library search. That search never looks in the current
// directory here, even where LD_LIBRARY_PATH has an empty or relative entry
// (which the dynamic loader would take relative to the current directory).
#pragma once
#include "platform/WindowsApi.h"

#include <map>
#include <string>

namespace Platform {

// "FW32SNDKEY.Dll" -> "libfw32sndkey.so"; "" for a name that cannot be loaded.
std::string SharedLibraryName(const std::string& windowsName);
// "FW32SNDKEY.Dll", 1 -> "FW32SNDKEY_Ordinal1".
std::string OrdinalSymbol(const std::string& windowsName, int ordinal);

class TDlLibraries : public ILibraries {
public:
    HMODULE LoadLibraryA(const std::string& name) override;
    void* GetProcAddress(HMODULE library, int ordinal) override;
    bool FreeLibrary(HMODULE library) override;

private:
    struct TLoaded {
        std::string Name; // the Windows name, for the ordinals' symbols
        int Count = 0;    // loads not yet freed
    };
    std::map<HMODULE, TLoaded> loaded_;
};

} // namespace Platform
