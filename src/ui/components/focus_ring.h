#pragma once
// Keyboard focus ring: a 2 px accent outline while the control has focus; the outline it had
// when focus arrived comes back when focus leaves.

#include <QWidget>
#include <functional>
#include <string_view>

#include "ui/components/focused_tokens.h"

namespace corvale {

// Adds the treatment beside any existing handlers; returns the restore function.
std::function<void()> bind_focus_ring(QWidget* widget,
                                      std::string_view accent = DEFAULT_FOCUSED_ACCENT);

}  // namespace corvale
