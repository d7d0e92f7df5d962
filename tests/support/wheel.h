#pragma once
// A turn of the mouse wheel as the window system delivers it to a widget.

#include <QApplication>
#include <QPointF>
#include <QWheelEvent>
#include <QWidget>
#include <optional>

namespace corvale::testing {

// One wheel event of `delta` (120 a notch; positive turns away from the user, scrolling up)
// at `at` in the widget, its centre when not given. Returns whether something took it.
inline bool send_wheel(QWidget* widget, int delta, std::optional<QPointF> at = std::nullopt) {
    const QPointF where = at ? *at : QPointF(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(where, widget->mapToGlobal(where), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

}  // namespace corvale::testing
