#include "platform/DlLibraries.h"

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace Platform {

namespace {

// The name without ".dll" (in any case); "" when it holds a path or nothing.
std::string BaseName(const std::string& windowsName)
{
    if (windowsName.find_first_of(std::string("/\\\0", 3)) != std::string::npos) return "";
    std::string base = windowsName;
    if (base.size() >= 4) {
        std::string extension = base.substr(base.size() - 4);
        for (char& c : extension)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (extension == ".dll") base.resize(base.size() - 4);
    }
    return base;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

} // namespace

std::string SharedLibraryName(const std::string& windowsName)
{
    std::string base = BaseName(windowsName);
    if (base.empty()) return "";
    for (char& c : base)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return "lib" + base + ".so";
}

std::string OrdinalSymbol(const std::string& windowsName, int ordinal)
{
    std::string base = BaseName(windowsName);
    for (char& c : base)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return base + "_Ordinal" + std::to_string(ordinal);
}

HMODULE TDlLibraries::LoadLibraryA(const std::string& name)
{
    const std::string file = SharedLibraryName(name);
    if (file.empty()) return nullptr;
    HMODULE library = nullptr;
    // The dynamic loader takes an empty or relative entry of LD_LIBRARY_PATH
    // relative to the current directory. The absolute entries are searched
    // here, in their order; a library found only under the other entries is
    // not loaded at all.
    bool underRelativeEntry = false;
    if (const char* path = std::getenv("LD_LIBRARY_PATH")) {
        const std::string entries = path;
        std::size_t from = 0;
        while (!library && from <= entries.size()) {
            const std::size_t to = std::min(entries.find_first_of(":;", from), entries.size());
            const std::string entry = entries.substr(from, to - from);
            from = to + 1;
            if (!entry.empty() && entry[0] == '/') {
                const std::string candidate = entry + "/" + file;
                if (Exists(candidate)) library = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            } else if (entry.empty() || entry[0] != '$') { // "$ORIGIN" and the like are the loader's own
                if (Exists((entry.empty() ? std::string(".") : entry) + "/" + file)) underRelativeEntry = true;
            }
        }
    }
    if (!library && !underRelativeEntry) library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    TLoaded& loaded = loaded_[library];
    if (loaded.Count++ == 0) loaded.Name = name;
    return library;
}

void* TDlLibraries::GetProcAddress(HMODULE library, int ordinal)
{
    const auto it = loaded_.find(library);
    if (it == loaded_.end() || ordinal <= 0) return nullptr;
    return dlsym(library, OrdinalSymbol(it->second.Name, ordinal).c_str());
}

bool TDlLibraries::FreeLibrary(HMODULE library)
{
    const auto it = loaded_.find(library);
    if (it == loaded_.end()) return false;
    if (--it->second.Count == 0) loaded_.erase(it);
    return dlclose(library) == 0;
}

} // namespace Platform
