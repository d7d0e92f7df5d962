/*
 * Wraps the dynamic loader: a successful load yields an opaque handle for symbol lookup and
 * unloading, and both of those accept the null handle of a failed load.
 */
#include <dlfcn.h>

#include "platform/shared_library.h"

namespace corvale::platform {

void* load_shared_library(const std::filesystem::path& path, std::string* error) {
    // RTLD_NOW resolves undefined functions at once, so a missing dependency fails here, not at a
    // later call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library && error) {
        const char* why = dlerror();
        *error = why ? why : "cannot load " + path.string();
    }
    return library;
}

void* shared_library_symbol(void* library, const char* name) {
    return library ? dlsym(library, name) : nullptr;
}

void unload_shared_library(void* library) {
    if (library)
        dlclose(library);
}

}  // namespace corvale::platform
