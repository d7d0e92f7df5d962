/*
 * Paints a rounded card with a thin border; set_colors schedules a repaint only when a colour
 * really changes.
 */
#include "ui/conversation/bubble_card.h"

#include <QPainter>
#include <QPainterPath>

namespace corvale {

BubbleCard::BubbleCard(QWidget* parent, const QColor& fill, const QColor& border, int radius)
    : QWidget(parent), fill_(fill), border_(border), radius_(radius) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void BubbleCard::set_colors(const QColor& fill, const QColor& border) {
    if (fill == fill_ && border == border_)
        return;
    fill_ = fill;
    border_ = border;
    update();
}

void BubbleCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1-pixel pen straddles its path, so a 100-wide card is outlined from 0.5 to 99.5 and the
    // stroke fills whole edge pixels, uncut.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, radius_, radius_);
    painter.fillPath(path, fill_);
    painter.setPen(QPen(border_, 1));
    painter.drawPath(path);
}

}  // namespace corvale
