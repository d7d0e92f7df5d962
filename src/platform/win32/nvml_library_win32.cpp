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

void* find_symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace corvale::platform::nvml
