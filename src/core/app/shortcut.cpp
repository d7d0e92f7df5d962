/*
 * Creates the desktop shortcut unless a flag in the settings says it was done.
 */
#include "core/app/shortcut.h"

#include <cstdio>

#include "platform/desktop_shortcut.h"
#include "platform/process_info.h"

namespace corvale {

bool create_desktop_shortcut() {
    const bool created = platform::create_desktop_shortcut(platform::executable_path());
    std::fflush(stdout);
    return created;
}

void ensure_desktop_shortcut(json& settings, const std::function<bool()>& create,
                             const std::function<void()>& save) {
    const auto flag = settings.find("has_created_shortcut_corvale");
    // A missing or non-boolean flag counts as not set; get<bool> would throw on another type.
    if (flag != settings.end() && flag->is_boolean() && flag->get<bool>())
        return;
    if (!create())
        return;
    // Set before save, so that the saved settings can include it.
    settings["has_created_shortcut_corvale"] = true;
    save();
}

}  // namespace corvale
