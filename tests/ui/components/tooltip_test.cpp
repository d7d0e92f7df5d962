// Tooltip placement and its show/hide behaviour inside the window's host.

#include "ui/components/tooltip.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace corvale {
namespace {

// Checks tooltip placement as plain geometry first, then the bound tooltip on real widgets. The
// table covers the side chosen and the clamping to an 8 px margin, and the two calls after it
// cover clamping a position that is already known. The widget tests send enter, leave and press
// events to a button and find the tooltip by its object name among the host's children. They
// follow it from first showing through reuse to removal together with its button.
TEST(TooltipPlacement, Table) {
    const struct {
        const char* name;
        const char* placement;
        QRect widget;
        QSize tip;
        QSize host;
        QPoint expected;
    } cases[] = {
        // Centred under the widget, 8 below.
        {"below", "below", {100, 50, 40, 30}, {60, 20}, {400, 300}, {90, 88}},
        // Right of the widget when it fits within host width - 8, vertically centred.
        {"right", "auto", {20, 100, 40, 40}, {100, 20}, {400, 300}, {68, 110}},
        // Exactly at the limit still goes right: 300 + 40 + 8 + 44 = 392 = 400 - 8.
        {"right at limit", "auto", {300, 100, 40, 40}, {44, 20}, {400, 300}, {348, 110}},
        // One pixel more goes left.
        {"left", "auto", {300, 100, 40, 40}, {45, 20}, {400, 300}, {247, 110}},
        // A tip taller than its widget is not pulled above the widget's top.
        {"tall tip", "auto", {20, 100, 40, 10}, {100, 50}, {400, 300}, {68, 100}},
        // Clamped against the right and bottom edges.
        {"clamp right/bottom", "below", {380, 280, 10, 10}, {60, 30}, {400, 300}, {332, 262}},
        // Never closer than 8 to the top or left edge, even when larger than the host.
        {"larger than host", "auto", {0, 0, 10, 10}, {500, 400}, {400, 300}, {8, 8}},
        {"left of left edge", "below", {0, 0, 10, 10}, {80, 20}, {400, 300}, {8, 18}},
    };
    // For the row "right", x is 20 + 40 + 8 = 68 and y is 100 + (40 - 20) / 2 = 110. For "left", x
    // is 300 - 8 - 45 = 247.
    for (const auto& c : cases) {
        EXPECT_EQ(place_tooltip(c.placement, c.widget, c.tip, c.host), c.expected) << c.name;
    }
    // The largest x is 400 - 60 - 8 = 332, and y rises from 5 to the margin of 8.
    EXPECT_EQ(reclamp_tooltip({390, 5}, {60, 20}, {400, 300}), QPoint(332, 8));
    // A tip wider than the host has a negative upper limit, 400 - 600 - 8 = -208, so the lower
    // limit of 8 has to win.
    EXPECT_EQ(reclamp_tooltip({100, 100}, {600, 500}, {400, 300}), QPoint(8, 8));
}

// Sets up a window with a designated tooltip host inside it and a button inside that host. The
// host is offset by 10 px, so window and host coordinates differ.
class TooltipTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window.resize(500, 400);
        host = new QWidget(&window);
        host->setGeometry(10, 10, 480, 380);
        button = new QPushButton("Chat", host);
        button->setGeometry(20, 30, 40, 40);
        set_tooltip_host(&window, host);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void enter() {
        // A made-up event, so the tests do not depend on where the real pointer is.
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(button, &e);
        QApplication::processEvents();
    }
    // Looked up anew on each call, since the frame may not exist yet or may already be gone; the
    // result is then null.
    QWidget* tip() const { return host->findChild<QWidget*>("corvale_tooltip"); }

    QWidget window;
    QWidget* host = nullptr;
    QPushButton* button = nullptr;
};

TEST_F(TooltipTest, ShowsInsideTheDesignatedHostRightOfTheWidget) {
    bind_tooltip(button, "Chat", "Ask Ondrel about your game");
    enter();
    QWidget* frame = tip();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->parentWidget() == host);
    EXPECT_EQ(frame->x(), 20 + 40 + 8);
    // The tooltip is a child widget drawn inside the host, not a top-level window of its own.
    EXPECT_FALSE(frame->isWindow());
    const auto labels = frame->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->text(), "Chat");
    EXPECT_EQ(labels[1]->text(), "Ask Ondrel about your game");
    EXPECT_TRUE(labels[1]->isVisible());
}

TEST_F(TooltipTest, LeaveAndPressHideAndTheFrameIsReused) {
    auto hide = bind_tooltip(button, "Squad");
    enter();
    QWidget* first = tip();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->findChildren<QLabel*>()[1]->isVisible());  // no detail line
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_FALSE(first->isVisible());
    enter();
    EXPECT_EQ(tip(), first);
    EXPECT_TRUE(first->isVisible());
    // The press alone hides the tooltip, before any release completes the click.
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_FALSE(first->isVisible());
    QTest::mouseRelease(button, Qt::LeftButton);
    enter();
    hide();
    EXPECT_FALSE(first->isVisible());
    // Three enters have used the one frame.
    EXPECT_EQ(host->findChildren<QWidget*>("corvale_tooltip").size(), 1);
}

TEST_F(TooltipTest, FalseConditionNeverShows) {
    bool collapsed = false;
    // The condition captures the flag by reference and is asked again on each enter, so the change
    // below takes effect without binding again.
    bind_tooltip(button, "Codex", "Your game knowledge library", [&] { return collapsed; });
    enter();
    EXPECT_TRUE(tip() == nullptr || !tip()->isVisible());
    collapsed = true;
    enter();
    ASSERT_NE(tip(), nullptr);
    EXPECT_TRUE(tip()->isVisible());
}

TEST_F(TooltipTest, GoesWithItsWidget) {
    bind_tooltip(button, "History");
    enter();
    ASSERT_NE(tip(), nullptr);
    delete button;
    button = nullptr;
    // The frame is the host's child, not the button's, so Qt's ownership does not remove it here.
    // It must also be gone at once, as no events are processed in between.
    EXPECT_EQ(tip(), nullptr);
}

TEST_F(TooltipTest, WindowWithoutHostHostsItself) {
    QWidget plain;
    plain.resize(300, 200);
    auto* b = new QPushButton("x", &plain);
    // On the right the tip would start at 250 + 30 + 8 = 288, which leaves 4 px before the limit
    // of 300 - 8 = 292.
    b->setGeometry(250, 10, 30, 30);
    plain.show();
    bind_tooltip(b, "Settings", "", {}, "auto");
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(b, &e);
    QWidget* frame = plain.findChild<QWidget*>("corvale_tooltip");
    ASSERT_NE(frame, nullptr);
    EXPECT_LT(frame->x(), 250);  // no room on the right: placed left
    EXPECT_GE(frame->x(), 8);
}

}  // namespace
}  // namespace corvale
