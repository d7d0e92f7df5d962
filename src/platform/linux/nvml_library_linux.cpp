#include <dlfcn.h>

#include "platform/nvml/nvml_library.h"

namespace corvale::platform::nvml {

void* open_library() {
    // The driver installs the versioned name only; the unversioned one comes with its -dev files.
    return dlopen("libnvidia-ml.so.1", RTLD_NOW | RTLD_LOCAL);
}

void* open_library_at(const std::filesystem::path& path) {
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* find_symbol(void* library, const char* name) {
    return dlsym(library, name);
}

void close_library(void* library) {
    dlclose(library);
}

}  // namespace corvale::platform::nvml
