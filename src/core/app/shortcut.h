#pragma once
// The desktop shortcut's start-up step: made once per installation, retried at the next start
// when it could not be made.

#include <functional>

#include "core/app/config.h"

namespace corvale {

// A launcher for the running executable on the user's desktop (an installed build only).
bool create_desktop_shortcut();

// When `has_created_shortcut_corvale` is not true: calls `create` and, when that made the
// shortcut, sets the flag and calls `save`. A failure leaves the flag alone, so the next start
// tries again.
void ensure_desktop_shortcut(json& settings, const std::function<bool()>& create,
                             const std::function<void()>& save);

}  // namespace corvale
