#pragma once
// Bringing a shown window to the keyboard.

#include <QWidget>

namespace corvale {

// Asks for `window` to be the active window, as QWidget::activateWindow does, and makes the
// widgets take it as active at once when the toolkit still holds it as the focused window: a
// window hidden and shown again before the toolkit has seen its focus go (on X it waits a
// moment for a focus-in after every focus-out) gets no activation when the focus comes back,
// and would show with no keyboard focus at all.
void activate_window(QWidget* window);

}  // namespace corvale
