/*
 * Shows a small frame with a title and optional detail beside a widget while the pointer is over
 * it. Each bound widget gets a binding that filters its events: entering builds or reuses the
 * frame, fills it, places it and shows it, and leaving, pressing or losing focus hides it. The
 * frame is a child of the window's tooltip host, so all positions are in host coordinates and the
 * tip has to stay within the host. Placement is plain arithmetic on rectangles, done once from the
 * expected size and corrected once more when the event loop is next idle.
 */
#include "ui/components/tooltip.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <string>

#include "ui/components/focused_tokens.h"
#include "ui/components/focused_widgets.h"
#include "ui/components/ui_scale.h"

namespace corvale {

namespace {

// Name of the dynamic property on the window; set_tooltip_host writes it and tooltip_host_for
// reads it.
constexpr const char* kHostProperty = "corvale_tooltip_host";
constexpr int kGap = SPACE_2;
constexpr int kMargin = SPACE_2;

class TooltipBinding : public QObject {
  public:
    TooltipBinding(QWidget* widget, QString title, QString detail,
                   std::function<bool()> visible_when, std::string placement)
        : QObject(widget),
          widget_(widget),
          title_(std::move(title)),
          detail_(std::move(detail)),
          visible_when_(std::move(visible_when)),
          placement_(std::move(placement)) {
        widget->installEventFilter(this);
    }

    // The frame belongs to the host, not to the bound widget, so Qt's ownership would not remove
    // it here. If the host went first, the guarded pointer is null and the delete does nothing.
    ~TooltipBinding() override {
        // Views are rebuilt whole, so a tip whose widget is gone must not linger in the host.
        delete frame_.data();
    }

    void hide() {
        if (!frame_.isNull())
            frame_->hide();
    }

    // Hides first, so a tip left from before does not stay up when visible_when now says no.
    void show() {
        hide();
        if (visible_when_ && !visible_when_())
            return;
        try {
            show_now();
        } catch (const std::exception&) {
            hide();
        }
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != widget_.data())
            return false;
        switch (event->type()) {
            case QEvent::Enter:
                show();
                break;
            case QEvent::Leave:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::FocusOut:
            case QEvent::Hide:
                hide();
                break;
            default:
                break;
        }
        // The widget still gets every event; a press that hides the tip also works as a click.
        return false;
    }

  private:
    // Makes the frame with empty labels; show_now fills them before each showing. The layout and
    // both labels belong to the frame, so their raw pointers may be used only while frame_ is not
    // null.
    void build(QWidget* host) {
        auto* frame = new FocusedFrame(host, qcolor(FOCUSED_TOOLTIP), 7, 1, qcolor(FOCUSED_LINE));
        frame->setObjectName("corvale_tooltip");
        // Lets the pointer see through the tip. Otherwise a tip lying under the pointer would make
        // the widget lose it, hide, and come back again.
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout_ = new QVBoxLayout(frame);
        layout_->setSpacing(scaled(1));
        title_label_ = make_label(frame, {}, "Segoe UI", 11, true, qcolor(TEXT_MAIN));
        title_label_->setFixedWidth(scaled(156));
        title_label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        detail_label_ = make_label(frame, {}, "Segoe UI", 9, false, qcolor(TEXT_DIM));
        detail_label_->setFixedWidth(scaled(156));
        detail_label_->setWordWrap(true);
        detail_label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        layout_->addWidget(title_label_);
        layout_->addWidget(detail_label_);
        frame_ = frame;
    }

    void show_now() {
        if (widget_.isNull())
            return;
        QWidget* host = tooltip_host_for(widget_);
        if (host == nullptr)
            return;
        // Reused while it lives in the same host. A widget moved to another window, or a host that
        // was destroyed, calls for a new frame.
        if (frame_.isNull() || frame_->parentWidget() != host) {
            delete frame_.data();
            build(host);
        }
        title_label_->setText(title_);
        detail_label_->setText(detail_);
        const bool with_detail = !detail_.isEmpty();
        detail_label_->setVisible(with_detail);
        layout_->setContentsMargins(scaled(9), scaled(6), scaled(9), scaled(with_detail ? 6 : 1));

        // Applies the new texts, visibility and margins now, so that the size hint read next is
        // not the one from the previous layout.
        layout_->activate();
        const QSize hint = frame_->sizeHint();
        // Placing by the larger of the present and the hinted size leaves enough room whichever of
        // the two the frame ends up with.
        const QSize tip(std::max(frame_->width(), hint.width()),
                        std::max(frame_->height(), hint.height()));
        frame_->resize(hint);
        // mapTo works only towards an ancestor, so a host that is not one is reached through
        // global coordinates.
        const QPoint origin = host->isAncestorOf(widget_)
                                  ? widget_->mapTo(host, QPoint(0, 0))
                                  : host->mapFromGlobal(widget_->mapToGlobal(QPoint(0, 0)));
        const QRect area(origin, widget_->size());
        const QPoint at = place_tooltip(placement_, area, tip, host->size());
        frame_->move(at);
        frame_->raise();
        frame_->show();

        // The frame's real size can settle a cycle late; clamp once more when idle.
        QPointer<QWidget> frame = frame_;
        QPointer<QWidget> host_guard = host;
        // Passing the frame as context drops the call if the frame is deleted first; the host is
        // guarded separately.
        QTimer::singleShot(0, frame_, [frame, host_guard] {
            if (frame.isNull() || host_guard.isNull() || !frame->isVisible())
                return;
            frame->move(reclamp_tooltip(frame->pos(), frame->size(), host_guard->size()));
        });
    }

    QPointer<QWidget> widget_;
    QString title_;
    QString detail_;
    std::function<bool()> visible_when_;
    std::string placement_;
    QPointer<QWidget> frame_;
    QVBoxLayout* layout_ = nullptr;
    QLabel* title_label_ = nullptr;
    QLabel* detail_label_ = nullptr;
};

}  // namespace

void set_tooltip_host(QWidget* window, QWidget* host) {
    if (window != nullptr)
        window->setProperty(kHostProperty, QVariant::fromValue<QObject*>(host));
}

QWidget* tooltip_host_for(QWidget* widget) {
    if (widget == nullptr)
        return nullptr;
    QWidget* window = widget->window();
    const QVariant v = window->property(kHostProperty);
    if (v.isValid()) {
        // A property holding a null host fails the cast and falls back to the window itself.
        if (auto* host = qobject_cast<QWidget*>(v.value<QObject*>()))
            return host;
    }
    return window;
}

QPoint place_tooltip(std::string_view placement, const QRect& widget, const QSize& tip,
                     const QSize& host) {
    const int wx = widget.x(), wy = widget.y(), ww = widget.width(), wh = widget.height();
    const int tw = tip.width(), th = tip.height();
    // Rounds down for negative values too: -3 gives -2, where plain division gives -1. A tip wider
    // than its widget is thus centred by one consistent rule.
    auto floor_div2 = [](int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
    int x = 0;
    int y = 0;
    if (placement == "below") {
        x = wx + floor_div2(ww - tw);
        y = wy + wh + kGap;
    } else {
        // For a widget at x 300, 40 wide, with a tip 174 wide in a host 400 wide, the right side
        // would need 300 + 40 + 8 + 174 = 522, above 392, so the tip goes left to 300 - 174 - 8 =
        // 118.
        if (wx + ww + kGap + tw <= host.width() - kMargin) {
            x = wx + ww + kGap;
        } else {
            x = wx - tw - kGap;
        }
        // A tip taller than the widget starts at the widget's top edge rather than above it.
        y = wy + std::max(floor_div2(wh - th), 0);
    }
    // The inner max keeps the limit from falling below the margin when the tip is larger than the
    // host: 100 - 174 - 8 = -82 becomes 8.
    x = std::min(x, std::max(host.width() - tw - kMargin, kMargin));
    y = std::min(y, std::max(host.height() - th - kMargin, kMargin));
    return {std::max(x, kMargin), std::max(y, kMargin)};
}

QPoint reclamp_tooltip(const QPoint& position, const QSize& actual, const QSize& host) {
    const int x = std::min(std::max(position.x(), kMargin),
                           std::max(host.width() - actual.width() - kMargin, kMargin));
    const int y = std::min(std::max(position.y(), kMargin),
                           std::max(host.height() - actual.height() - kMargin, kMargin));
    return {x, y};
}

std::function<void()> bind_tooltip(QWidget* widget, const QString& title, const QString& detail,
                                   std::function<bool()> visible_when, std::string_view placement) {
    if (widget == nullptr)
        return [] {};
    QPointer<TooltipBinding> binding =
        new TooltipBinding(widget, title, detail, std::move(visible_when), std::string(placement));
    return [binding] {
        if (!binding.isNull())
            binding->hide();
    };
}

}  // namespace corvale
