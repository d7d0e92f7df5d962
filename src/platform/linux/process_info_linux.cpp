/*
 * Finds the running program and the home folder, and changes this process's environment variables.
 */
#include <cstdlib>
#include <system_error>

#include "platform/process_info.h"

namespace corvale::platform {

std::filesystem::path executable_path() {
    std::error_code ec;
    // The kernel keeps this link pointing at the running executable; a failed read gives an empty
    // path.
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

std::filesystem::path home_folder() {
    const char* home = std::getenv("HOME");
    // A path must not be built from a null pointer, so an unset HOME becomes an empty path.
    return home != nullptr ? std::filesystem::path(home) : std::filesystem::path();
}

void set_environment_variable(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

void unset_environment_variable(const std::string& name) {
    ::unsetenv(name.c_str());
}

}  // namespace corvale::platform
