#include "ui/panel/window_transparency.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <cstdint>
#include <optional>

#include "platform/window_opacity.h"

namespace corvale {

double alpha_setting(const json& settings, double fallback) {
    const auto found = settings.find("alpha");
    if (found != settings.end() && found->is_number()) {
        const double a = found->get<double>();
        if (a > 0 && a <= 1)
            return a;
    }
    return fallback;
}

double _window_scaling(const QWidget* window) {
    if (window == nullptr)
        return 1.0;
    const double ratio = window->devicePixelRatioF();
    return (std::isfinite(ratio) && ratio > 0) ? ratio : 1.0;
}

TransparencyGuard::TransparencyGuard(QWidget* window, std::function<double()> get_alpha)
    : QObject(window), window_(window), get_alpha_(std::move(get_alpha)) {
    scaling_ = _window_scaling(window);
    window->installEventFilter(this);
}

bool TransparencyGuard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_.data()) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::ScreenChangeInternal:
                schedule();
                break;
            default:
                break;
        }
    }
    return false;
}

void TransparencyGuard::schedule() {
    if (pending_)
        return;
    pending_ = true;
    QTimer::singleShot(TRANSPARENCY_CHECK_DELAY_MS, this, [this] { check(); });
}

namespace {

// The desktop's handle of the window, when the desktop is one the platform layer reads (0 for
// the offscreen platform and before the native window exists; never creates one).
std::uintptr_t native_window(const QWidget* window) {
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("windows"))
        return 0;
    return static_cast<std::uintptr_t>(window->internalWinId());
}

}  // namespace

bool TransparencyGuard::check() {
    pending_ = false;
    if (window_.isNull())
        return false;
    const double wanted = get_alpha_ ? get_alpha_() : 1.0;
    const double scaling = _window_scaling(window_);
    const bool moved_display = std::abs(scaling - scaling_) > 0.001;
    // What the desktop holds: Qt's own record still says what it last wrote after the desktop
    // dropped it. Without a readable native window, that record is all there is.
    const std::uintptr_t native = native_window(window_);
    std::optional<double> current;
    if (native != 0)
        current = platform::read_window_opacity(native);
    if (!current)
        current = window_->windowOpacity();
    if (!std::isfinite(*current))
        current = wanted;
    // Window systems may keep opacity in 8 bits, so what reads back is the wanted value to the
    // nearest 1/255; only a larger gap means the opacity was lost.
    const bool lost = std::abs(*current - wanted) > 0.001 + 0.5 / 255.0;
    if (!moved_display && !lost)
        return false;
    window_->setWindowOpacity(wanted);
    // Qt writes nothing for the value it believes is in place, so it is moved off that value and
    // back: both go through its own native path (which knows how each desktop wants it set), and
    // the second one is the write that repairs.
    if (QWindow* handle = window_->windowHandle()) {
        const double applied = handle->opacity();  // the widget's value, in its 8 bits
        handle->setOpacity(applied > 0.5 ? applied - 1e-6 : applied + 1e-6);
        handle->setOpacity(applied);
    }
    window_->update();
    if (moved_display)
        scaling_ = scaling;
    ++repairs_;
    return true;
}

TransparencyGuard* _guard_window_transparency(QWidget* window, std::function<double()> get_alpha) {
    if (window == nullptr)
        return nullptr;
    return new TransparencyGuard(window, std::move(get_alpha));
}

}  // namespace corvale
