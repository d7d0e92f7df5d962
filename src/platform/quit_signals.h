#pragma once
// The OS's requests to end the program from a terminal or a script: SIGINT and SIGTERM on Linux,
// Ctrl+C and Ctrl+Break in a console on Windows.

#include <functional>
#include <optional>
#include <string>

namespace corvale::platform {

// From now on each request calls `on_quit` on a thread of the platform layer, never inside the
// signal handler itself; the default action (ending the process at once) no longer happens. A
// later call replaces the callback. Returns the error text when the requests cannot be watched.
std::optional<std::string> watch_quit_requests(std::function<void()> on_quit);

}  // namespace corvale::platform
