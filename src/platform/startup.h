#pragma once
// Process-level start-up calls. Each returns the error text when the call could not be made;
// on systems without the facility they succeed without doing anything.

#include <optional>
#include <string>

namespace corvale::platform {

// Windows restarts the program after a crash, hang or update-driven restart.
std::optional<std::string> register_application_restart();

// Per-monitor DPI awareness, or system awareness when that cannot be called.
std::optional<std::string> set_dpi_awareness();

}  // namespace corvale::platform
