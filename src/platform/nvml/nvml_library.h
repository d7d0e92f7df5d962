#pragma once
// Finding NVIDIA's management library at run time; one small file per OS.

#include <filesystem>

namespace corvale::platform::nvml {

// The driver's library, or null when it is not installed.
void* open_library();
// The library at `path`, or null when it cannot be loaded.
void* open_library_at(const std::filesystem::path& path);
void* find_symbol(void* library, const char* name);
void close_library(void* library);

}  // namespace corvale::platform::nvml
