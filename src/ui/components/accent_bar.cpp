/*
 * Paints a thin gradient strip from a cached image. Resizes, accent changes and construction all
 * go through redraw, which renders only when the width differs from the last one; painting just
 * copies the image.
 */
#include "ui/components/accent_bar.h"

#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>

#include "ui/components/focused_gradients.h"
#include "ui/components/ui_scale.h"

namespace corvale {

FocusedAccentBar::FocusedAccentBar(QWidget* master, std::string_view accent, int height)
    : QWidget(master), accent_(accent), bar_height_(std::max(1, height)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(std::max(1, scaled(bar_height_)));
    redraw();
    // Runs once control is back in the event loop, when a layout may have given the real width.
    // Naming this as context drops the call if the bar dies first.
    QTimer::singleShot(0, this, [this] { redraw(); });
}

void FocusedAccentBar::set_accent(std::string_view accent) {
    accent_ = std::string(accent);
    // The cache is keyed on width alone, and redraw never sees a width below 1, so 0 forces a
    // render in the new colour.
    rendered_width_ = 0;
    QTimer::singleShot(0, this, [this] { redraw(); });
}

void FocusedAccentBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    redraw();
}

void FocusedAccentBar::redraw() {
    const int w = std::max(1, width());
    if (rendered_width_ == w && !image_.isNull())
        return;
    image_ = draw_focused_accent_gradient(w, std::max(1, height()), accent_);
    rendered_width_ = w;
    ++render_count_;
    update();
}

void FocusedAccentBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(QPoint(0, 0), image_);
}

}  // namespace corvale
