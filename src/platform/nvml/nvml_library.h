#pragma once
// Finding NVIDIA's management library at run time; one small file per OS.

namespace corvale::platform::nvml {

// The loaded library, or null when it is not installed.
void* open_library();
void* find_symbol(void* library, const char* name);

}  // namespace corvale::platform::nvml
