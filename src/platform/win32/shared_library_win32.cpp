#include <windows.h>

#include "platform/shared_library.h"
#include "platform/win32/win32_text.h"

namespace corvale::platform {

void* load_shared_library(const std::filesystem::path& path, std::string* error) {
    // The library's own folder is searched for its dependencies (the runtime DLLs beside it).
    HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library && error)
        *error = win32::error_text(GetLastError());
    return reinterpret_cast<void*>(library);
}

void* shared_library_symbol(void* library, const char* name) {
    if (!library)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void unload_shared_library(void* library) {
    if (library)
        FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace corvale::platform
