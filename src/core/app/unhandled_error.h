#pragma once
// How an exception that nothing else caught is reported: its readable type and its message.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace corvale {

// Inside a catch block: the exception being handled as "<type>: <message>" for a
// std::exception, or its type alone for anything else that was thrown.
std::string describe_current_exception();

// Inside main's outermost catch block: "Unhandled error: ..." on `out` and, when the output goes
// to the log file at `log_path`, where to find it.
void report_unhandled_error(std::FILE* out, const std::optional<std::filesystem::path>& log_path);

}  // namespace corvale
