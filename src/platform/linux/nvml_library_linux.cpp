#include <dlfcn.h>

#include "platform/nvml/nvml_library.h"

namespace corvale::platform::nvml {

void* open_library() {
    // The driver installs the versioned name only; the unversioned one comes with its -dev files.
    return dlopen("libnvidia-ml.so.1", RTLD_NOW | RTLD_LOCAL);
}

void* find_symbol(void* library, const char* name) {
    return dlsym(library, name);
}

}  // namespace corvale::platform::nvml
