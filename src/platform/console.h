#pragma once
// Standard output and error, and their redirection into the log file when there is no console.

#include <filesystem>
#include <optional>
#include <string>

namespace corvale::platform {

// True when both standard output and standard error exist and can be written.
bool standard_streams_available();

// Opens `log_file` for appending (creating its folder) and points standard output and standard
// error at it, line-buffered. Returns the error text on failure.
std::optional<std::string> redirect_standard_streams(const std::filesystem::path& log_file);

}  // namespace corvale::platform
