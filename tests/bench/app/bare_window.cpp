// The reference for the show benchmark: a small bare Qt window of the panel's kind (frameless,
// on top, painted rounded shell with a gradient and a label) toggled by Ctrl+Alt+KEY grabbed on the
// root window (KEY a letter, "g" unless given, so it can run beside the program). Prints "bare
// ready" once the grab is in place.
//   bare_window [KEY]
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <optional>

namespace {

class BareWindow : public QWidget {
  public:
    BareWindow() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool) {
        setAttribute(Qt::WA_TranslucentBackground);
        resize(440, 760);
        create();
        windowHandle()->installEventFilter(this);
    }

    // Timed like the program's own "[BENCH] panel painted after" line: from the show call to
    // the end of the first paint after it.
    void show_timed() {
        shown_at_ = std::chrono::steady_clock::now();
        exposed_at_.reset();
        timing_ = true;
        show();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (timing_) {
            timing_ = false;
            QTimer::singleShot(0, this, [this] {
                const auto ms = [this](std::chrono::steady_clock::time_point t) {
                    return std::chrono::duration<double, std::milli>(t - shown_at_).count();
                };
                std::printf("[BENCH] bare painted after %.2f ms, exposed after %.2f ms\n",
                            ms(std::chrono::steady_clock::now()),
                            exposed_at_ ? ms(*exposed_at_) : 0.0);
                std::fflush(stdout);
            });
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(32, 36, 48, 240));
        g.setColorAt(1, QColor(18, 20, 28, 240));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 16, 16);
        p.fillPath(path, g);
        p.setPen(QColor(220, 224, 235));
        p.drawText(QRect(24, 20, width() - 48, 30), Qt::AlignLeft | Qt::AlignVCenter, "Bare");
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose && timing_ && !exposed_at_)
            exposed_at_ = std::chrono::steady_clock::now();
        return false;
    }

  private:
    std::chrono::steady_clock::time_point shown_at_;
    std::optional<std::chrono::steady_clock::time_point> exposed_at_;
    bool timing_ = false;
};

class HotkeyFilter : public QAbstractNativeEventFilter {
  public:
    explicit HotkeyFilter(BareWindow* w) : window_(w) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        auto* ev = static_cast<xcb_generic_event_t*>(message);
        if ((ev->response_type & 0x7f) != XCB_KEY_PRESS)
            return false;
        if (window_->isVisible()) {
            window_->hide();
        } else {
            window_->show_timed();
            window_->raise();
            window_->activateWindow();
        }
        return true;
    }

  private:
    BareWindow* window_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const char letter = argc > 1 && argv[1][0] >= 'a' && argv[1][0] <= 'z' ? argv[1][0] : 'g';
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) {
        std::fprintf(stderr, "not on X11\n");
        return 2;
    }
    xcb_connection_t* c = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // The key code of the letter from the keyboard map.
    const xcb_setup_t* setup = xcb_get_setup(c);
    auto* map = xcb_get_keyboard_mapping_reply(
        c,
        xcb_get_keyboard_mapping(c, setup->min_keycode,
                                 setup->max_keycode - setup->min_keycode + 1),
        nullptr);
    xcb_keycode_t g = 0;
    if (map != nullptr) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        for (int k = 0; k <= setup->max_keycode - setup->min_keycode && g == 0; ++k)
            for (int j = 0; j < map->keysyms_per_keycode; ++j)
                if (syms[k * map->keysyms_per_keycode + j] == xcb_keysym_t(letter))
                    g = static_cast<xcb_keycode_t>(setup->min_keycode + k);
        free(map);
    }
    if (g == 0)
        return 2;
    xcb_grab_key(c, 1, screen->root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, g, XCB_GRAB_MODE_ASYNC,
                 XCB_GRAB_MODE_ASYNC);
    xcb_flush(c);
    BareWindow window;
    window.move((static_cast<int>(screen->width_in_pixels) - window.width()) / 2,
                (static_cast<int>(screen->height_in_pixels) - window.height()) / 2);
    HotkeyFilter filter(&window);
    app.installNativeEventFilter(&filter);
    std::printf("bare ready\n");
    std::fflush(stdout);
    return app.exec();
}
