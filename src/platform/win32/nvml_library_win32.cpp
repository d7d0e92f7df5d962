#include <windows.h>

#include "platform/nvml/nvml_library.h"

namespace corvale::platform::nvml {

void* open_library() {
    // Only the driver's own folders, never the current directory or PATH: a planted nvml.dll
    // there would run inside this process.
    HMODULE module = LoadLibraryExW(L"nvml.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
        module = LoadLibraryExW(L"C:\\Program Files\\NVIDIA Corporation\\NVSMI\\nvml.dll", nullptr,
                                LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    return reinterpret_cast<void*>(module);
}

void* open_library_at(const std::filesystem::path& path) {
    // A full path: its own folder is searched for what it depends on, nothing else changes.
    return reinterpret_cast<void*>(
        LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

void* find_symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void close_library(void* library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace corvale::platform::nvml
