#pragma once
// The existence check every scheduled callback makes before touching a widget.

#include <QPointer>
#include <QWidget>

namespace corvale {

// True only when the widget is present: a QPointer is cleared as soon as its widget goes.
inline bool _safe_winfo_exists(const QPointer<QWidget>& widget) {
    return !widget.isNull();
}

}  // namespace corvale
