#include "ui/panel/window_transparency.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cmath>

namespace corvale {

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

bool TransparencyGuard::check() {
    pending_ = false;
    if (window_.isNull())
        return false;
    const double wanted = get_alpha_ ? get_alpha_() : 1.0;
    const double scaling = _window_scaling(window_);
    const bool moved_display = std::abs(scaling - scaling_) > 0.001;
    double current = window_->windowOpacity();
    if (!std::isfinite(current))
        current = wanted;
    // Window systems keep opacity in 8 bits, so what reads back is the wanted value to the
    // nearest 1/255; only a larger gap means the opacity was lost.
    const bool lost = std::abs(current - wanted) > 0.001 + 0.5 / 255.0;
    if (!moved_display && !lost)
        return false;
    // Re-applying writes the window attribute again even when Qt thinks it is unchanged.
    if (QWindow* handle = window_->windowHandle())
        handle->setOpacity(wanted);
    window_->setWindowOpacity(wanted);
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
