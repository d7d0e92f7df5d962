#pragma once
// Loading a shared library at run time (dlopen / LoadLibraryW), for optional components.

#include <filesystem>
#include <string>

namespace corvale::platform {

// The library at `path`, or null (with the loader's reason in *error when given).
void* load_shared_library(const std::filesystem::path& path, std::string* error = nullptr);
void* shared_library_symbol(void* library, const char* name);
void unload_shared_library(void* library);

}  // namespace corvale::platform
