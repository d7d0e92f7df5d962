#include "ui/components/window_activation.h"

#include <QApplication>
#include <QWindow>

namespace corvale {

void activate_window(QWidget* window) {
    if (window == nullptr)
        return;
    window->activateWindow();
    // Hiding took the widgets' activation away, but not the toolkit's focused window; the
    // window system's focus-in for this same window is then dropped as no change.
    const QWindow* handle = window->windowHandle();
    if (window->isVisible() && handle != nullptr && QGuiApplication::focusWindow() == handle &&
        QApplication::activeWindow() != window)
        QApplication::setActiveWindow(window);
}

}  // namespace corvale
