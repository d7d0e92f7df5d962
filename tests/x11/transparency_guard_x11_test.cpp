// The transparency guard on a real X window: the opacity property is taken away or changed behind
// Qt's back, and the guard must see it on the window and write it back.

#include <gtest/gtest.h>
#include <QTest>
#include <QWidget>

#include <cmath>

#include "ui/panel/window_transparency.h"
#include "x11_test_window.h"

namespace corvale {
namespace {

constexpr const char* OPACITY = "_NET_WM_WINDOW_OPACITY";
constexpr double WANTED = 0.9;

// Qt keeps a widget's opacity in 8 bits, so the window holds the wanted value to 1/255.
bool holds_wanted(x11test::Display& x, xcb_window_t w) {
    const auto raw = x.cardinal(w, OPACITY);
    return raw && std::abs(*raw / double(0xffffffffu) - WANTED) <= 0.5 / 255 + 1e-9;
}

TEST(TransparencyGuardOnX11, PutsBackWhatTheWindowLost) {
    x11test::Display x;
    ASSERT_TRUE(x.ok()) << "no X server";
    QWidget window(nullptr, Qt::FramelessWindowHint | Qt::Tool);
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.setWindowOpacity(WANTED);
    window.setGeometry(50, 50, 200, 150);
    TransparencyGuard* guard = _guard_window_transparency(&window, [] { return WANTED; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto id = static_cast<xcb_window_t>(window.winId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return holds_wanted(x, id); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !guard->pending(); }, 10000));
    EXPECT_FALSE(guard->check()) << "nothing was lost yet";

    struct Case {
        const char* what;
        std::function<void()> lose;
    };
    const Case cases[] = {
        {"property removed", [&] { x.remove(id, OPACITY); }},
        {"made opaque", [&] { x.set_cardinal(id, OPACITY, 0xffffffffu); }},
        {"set to one half", [&] { x.set_cardinal(id, OPACITY, 0x7fffffffu); }},
    };
    for (const Case& c : cases) {
        c.lose();
        ASSERT_FALSE(holds_wanted(x, id)) << c.what;
        // Qt still believes its value is in place.
        EXPECT_NEAR(window.windowOpacity(), WANTED, 0.5 / 255) << c.what;
        EXPECT_TRUE(guard->check()) << c.what;
        EXPECT_TRUE(QTest::qWaitFor([&] { return holds_wanted(x, id); }, 10000)) << c.what;
        EXPECT_FALSE(guard->check()) << c.what << ": repaired once, then left alone";
    }
}

}  // namespace
}  // namespace corvale
