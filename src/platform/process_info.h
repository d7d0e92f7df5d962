#pragma once
// Facts about the running process and its environment.

#include <filesystem>
#include <string>

namespace corvale::platform {

// Full path of the running executable; empty when it cannot be read.
std::filesystem::path executable_path();

// The user's home folder from the environment (HOME; on Windows, else USERPROFILE); empty when
// none is set.
std::filesystem::path home_folder();

// Sets a variable of the process environment (UTF-8 on every OS).
void set_environment_variable(const std::string& name, const std::string& value);
// Removes a variable from the process environment; nothing happens when it is not set.
void unset_environment_variable(const std::string& name);

}  // namespace corvale::platform
