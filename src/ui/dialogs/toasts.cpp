#include "ui/dialogs/toasts.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "ui/components/redesign_ui.h"

namespace corvale {

namespace {

// Calls `on_resize` while `host` is resized; owned by the toast, so it goes with it.
class HostResizeWatch : public QObject {
  public:
    HostResizeWatch(QObject* owner, QWidget* host, std::function<void()> on_resize)
        : QObject(owner), host_(host), on_resize_(std::move(on_resize)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == host_ && event->type() == QEvent::Resize)
            on_resize_();
        return false;
    }

  private:
    QWidget* host_;
    std::function<void()> on_resize_;
};

QLabel* toast_label(QWidget* parent, const QString& text, double points, bool bold, int wrap) {
    QLabel* label = make_label(parent, text, "Segoe UI", points, bold, qcolor(TEXT_MAIN));
    label->setObjectName("toast_text");
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setFixedWidth(scaled(wrap));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The floating form's accent stripe: 3 px wide with rounded ends.
class AccentStripe : public QWidget {
  public:
    AccentStripe(QWidget* parent, const QColor& colour) : QWidget(parent), colour_(colour) {
        setFixedWidth(scaled(3));
        setAttribute(Qt::WA_TranslucentBackground);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour_);
        const double r = width() / 2.0;
        p.drawRoundedRect(QRectF(rect()), r, r);
    }

  private:
    QColor colour_;
};

}  // namespace

QWidget* choose_toast_host(QWidget* expanded_workspace, QWidget* compact_panel) {
    auto shown = [](QWidget* w) { return w != nullptr && w->isVisible() && !w->isMinimized(); };
    if (shown(expanded_workspace))
        return expanded_workspace;
    if (shown(compact_panel))
        return compact_panel;
    return nullptr;
}

ToastTimer qt_toast_timer() {
    return [](int ms, QObject* context, std::function<void()> fn) {
        // A precise timer: a coarse one may end the toast up to 5% early.
        QTimer::singleShot(ms, Qt::PreciseTimer, context, std::move(fn));
    };
}

ToastPresenter::ToastPresenter(std::function<QWidget*()> host, std::function<std::string()> accent,
                               int duration_ms, ToastTimer timer)
    : host_(std::move(host)),
      accent_(std::move(accent)),
      duration_ms_(duration_ms),
      timer_(timer ? std::move(timer) : qt_toast_timer()) {}

void ToastPresenter::_show_toast(const QString& text) {
    // At most one toast: the new one replaces the old, and only its own timer ends it.
    delete active_.data();
    const std::string accent = accent_ ? accent_() : std::string(ACCENT);
    QWidget* host = host_ ? host_() : nullptr;
    QWidget* toast =
        host != nullptr ? build_hosted(host, text, accent) : build_floating(text, accent);
    active_ = toast;
    // Bound to the toast itself: a replaced toast's timer ends nothing.
    timer_(duration_ms_, toast, [toast] { delete toast; });
}

QWidget* ToastPresenter::build_hosted(QWidget* host, const QString& text,
                                      const std::string& accent) {
    auto* card = new FocusedFrame(host, qcolor(FOCUSED_PANEL_RAISED), 22, 1, qcolor(FOCUSED_LINE));
    card->setObjectName("corvale_toast");
    card->setFixedSize(scaled(220), scaled(48));
    auto* bar = new FocusedAccentBar(card, accent, 2);
    bar->setGeometry(scaled(12), scaled(3), card->width() - 2 * scaled(12), bar->height());
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(scaled(14), scaled(5), scaled(14), scaled(3));
    QLabel* label = toast_label(card, text, 10, true, 184);
    layout->addWidget(label, 1);
    // A text of more than two lines makes the card taller rather than being cut off.
    const int needed = label->heightForWidth(label->width()) + scaled(5) + scaled(3);
    if (needed > card->height())
        card->setFixedHeight(needed);
    auto place = [card, host] {
        card->move(host->width() - scaled(18) - card->width(), scaled(18));
    };
    place();
    // The host may be resized while the toast shows; the card keeps to its corner.
    host->installEventFilter(new HostResizeWatch(card, host, place));
    card->show();
    card->raise();
    return card;
}

QWidget* ToastPresenter::build_floating(const QString& text, const std::string& accent) {
    auto* window =
        new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                 Qt::WindowDoesNotAcceptFocus);
    window->setObjectName("corvale_toast");
    window->setWindowTitle("Corvale");
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, qcolor(FOCUSED_PANEL));
    window->setPalette(pal);
    window->setAutoFillBackground(true);

    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card =
        new FocusedFrame(window, qcolor(FOCUSED_PANEL_RAISED), 11, 1, qcolor(FOCUSED_LINE));
    outer->addWidget(card);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(scaled(8), scaled(8), scaled(16), scaled(8));
    row->setSpacing(scaled(16));
    row->addWidget(new AccentStripe(card, qcolor(accent)));
    auto* text_box = new QVBoxLayout;
    text_box->setContentsMargins(0, scaled(4), 0, scaled(4));
    text_box->addWidget(toast_label(card, text, 11, false, 320));
    row->addLayout(text_box);
    window->adjustSize();

    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, 1920, 1080);
    window->move(area.right() + 1 - scaled(380), area.top() + scaled(40));
    window->show();
    return window;
}

}  // namespace corvale
