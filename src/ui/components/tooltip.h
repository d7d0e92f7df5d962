#pragma once
// The in-window tooltip: a child frame of the window's tooltip host (never a separate window),
// built once per bound widget and reused.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <string_view>

namespace corvale {

// Windows name the widget that hosts their tooltips (the compact panel its shell, the
// expanded workspace its outer frame); a window without one hosts them itself.
void set_tooltip_host(QWidget* window, QWidget* host);
QWidget* tooltip_host_for(QWidget* widget);

// Where a tip of `tip` size goes for a widget at `widget` (host coordinates) in a host of
// `host` size: centred below for "below", else right of the widget when it fits within the
// host's width less 8, else left; then kept 8 px inside the host, top and left edges winning.
QPoint place_tooltip(std::string_view placement, const QRect& widget, const QSize& tip,
                     const QSize& host);
// The second clamp once the tip's real size is known.
QPoint reclamp_tooltip(const QPoint& position, const QSize& actual, const QSize& host);

// Pointer-enter shows the tip; leave, any button press, focus-out and destruction hide it.
// `visible_when`, when given, must return true for the tip to show. Returns the hide function.
std::function<void()> bind_tooltip(QWidget* widget, const QString& title,
                                   const QString& detail = {},
                                   std::function<bool()> visible_when = {},
                                   std::string_view placement = "auto");

}  // namespace corvale
