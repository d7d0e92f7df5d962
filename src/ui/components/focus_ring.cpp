/*
 * Swaps a widget's outline for an accent one while it has focus. An event filter records the
 * current outline on focus-in and puts it back on focus-out; the function handed to the caller
 * does the same on demand.
 */
#include "ui/components/focus_ring.h"

#include <QEvent>
#include <QPointer>
#include <optional>

#include "ui/components/focused_widgets.h"

namespace corvale {

namespace {

class FocusRing : public QObject {
  public:
    FocusRing(QWidget* widget, const QColor& accent)
        : QObject(widget), widget_(widget), accent_(accent) {
        widget->installEventFilter(this);
    }

    void restore() {
        // Nothing is recorded until focus first arrives, so an earlier call changes nothing.
        if (!recorded_ || widget_.isNull())
            return;
        set_outline(widget_, recorded_->width, recorded_->color);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_.data()) {
            if (event->type() == QEvent::FocusIn) {
                // Must be read before the next line, or the ring itself would be recorded and
                // later restored.
                recorded_ = Recorded{outline_width(widget_), outline_color(widget_)};
                set_outline(widget_, 2, accent_);
            } else if (event->type() == QEvent::FocusOut) {
                restore();
            }
        }
        // The event always goes on to the widget's own handling.
        return false;
    }

  private:
    struct Recorded {
        int width;
        QColor color;
    };
    QPointer<QWidget> widget_;
    QColor accent_;
    std::optional<Recorded> recorded_;
};

}  // namespace

std::function<void()> bind_focus_ring(QWidget* widget, std::string_view accent) {
    if (widget == nullptr)
        return [] {};
    // The widget owns the ring as its child; after the widget is destroyed the returned function
    // does nothing.
    QPointer<FocusRing> ring = new FocusRing(widget, qcolor(accent));
    return [ring] {
        if (!ring.isNull())
            ring->restore();
    };
}

}  // namespace corvale
