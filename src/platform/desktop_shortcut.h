#pragma once
// A launcher for the installed program on the user's desktop: a shell link "Corvale.lnk" on
// Windows, an XDG "Corvale.desktop" entry on Linux. The earlier product's launcher is removed in
// the same step. Every step writes its own log line on standard output; nothing here throws.

#include <filesystem>

namespace corvale::platform {

// The file beside the executable that makes it an installed build. The install step puts it
// there; a build tree never has it, so running from a checkout creates no shortcut.
inline constexpr const char* INSTALLED_BUILD_MARKER = "corvale-installed";

// True when `executable` is an installed build (the marker is beside it).
bool is_installed_build(const std::filesystem::path& executable);

// Creates (or overwrites) the launcher for `executable` in `desktop_folder`, or in the user's real
// desktop folder when that is empty. True only when a launcher was written; false when skipped
// (not an installed build, no desktop folder) or failed.
bool create_desktop_shortcut(const std::filesystem::path& executable,
                             const std::filesystem::path& desktop_folder = {});

}  // namespace corvale::platform
