/*
 * Looks for a marker file in the executable's own folder; the error-code overload makes a failed
 * lookup answer false instead of throwing.
 */
#include <system_error>

#include "platform/desktop_shortcut.h"

namespace corvale::platform {

bool is_installed_build(const std::filesystem::path& executable) {
    if (executable.empty() || !executable.has_parent_path())
        return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(executable.parent_path() / INSTALLED_BUILD_MARKER, ec);
}

}  // namespace corvale::platform
