#include "platform/startup.h"

namespace corvale::platform {

// Linux has no restart manager and no per-process DPI switch: nothing to do.
std::optional<std::string> register_application_restart() {
    return std::nullopt;
}
std::optional<std::string> set_dpi_awareness() {
    return std::nullopt;
}

}  // namespace corvale::platform
