/*
 * Tests the small floating launcher: where it rests, how it is dragged and snapped, which state it
 * shows and how it paints. A helper builds the launcher with counting callbacks, a JSON settings
 * object and a pair of made-up monitors, so every expected position can be worked out by hand.
 * Mouse and hover events are sent directly to the widget in global coordinates and take effect
 * before the next line runs. Pointer presence and the voice flags together choose the state, and
 * the state chooses the size of the window. The painting tests compare grabbed images or count
 * paints through an observer.
 */
#include "ui/launcher/floating_pill.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <limits>
#include <memory>

namespace corvale {
namespace {

using launcher::LauncherAnchor;
using launcher::MonitorArea;

// Two monitors: the primary (taskbar 40 px at its bottom) and one to its right.
MonitorArea two_monitors(int x, int) {
    // Only x decides, so a point left of, above or below both screens still gets a monitor. The
    // four numbers are edges, not sizes: the second area runs from 1920 to 3840.
    if (x >= 1920)
        return {{1920, 0, 3840, 1080}, "2"};
    return {{0, 0, 1920, 1040}, "1"};
}

// Holds everything the launcher's callbacks touch. The callbacks keep a pointer to this object, so
// it must stay where it is while the launcher lives; pill is the last member and therefore goes
// first.
struct Launcher {
    json settings = json::object();
    int saves = 0;
    int clicks = 0;
    int starts = 0;
    int cancels = 0;
    int confirms = 0;
    std::function<MonitorArea(int, int)> areas = two_monitors;
    std::unique_ptr<FloatingPill> pill;

    // Reads settings as they are at this moment, so a test fills them before calling. The
    // reference returned is good until the next call or until pill is reset.
    FloatingPill& make() {
        FloatingPillContext ctx;
        ctx.on_click = [this] { ++clicks; };
        ctx.on_voice_start = [this] { ++starts; };
        ctx.on_voice_cancel = [this] { ++cancels; };
        ctx.on_voice_confirm = [this] { ++confirms; };
        // Returns a reference, so what the launcher stores can be seen in the test's own settings.
        ctx.settings = [this]() -> json& { return settings; };
        ctx.save_settings = [this] { ++saves; };
        // Goes through the member at each call, so areas can be replaced without building the
        // context anew.
        ctx.work_area_for_point = [this](int x, int y) { return areas(x, y); };
        ctx.desktop_composites = [] { return true; };
        pill = std::make_unique<FloatingPill>("#A78BFA", std::move(ctx));
        return *pill;
    }
};

void send_mouse(QWidget& w, QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
    // The local point is worked out from the window's position at the time of sending. During a
    // drag the window moves, so the global point is the steady one.
    const QPointF local = QPointF(global - w.pos());
    QMouseEvent event(type, local, local, QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}
void press(QWidget& w, QPoint global) {
    // On a press the button counts as held, on a release it no longer does, and a move names no
    // button as its cause; this follows Qt's own rules for mouse events.
    send_mouse(w, QEvent::MouseButtonPress, global, Qt::LeftButton);
}
void drag_to(QWidget& w, QPoint global) {
    send_mouse(w, QEvent::MouseMove, global, Qt::LeftButton);
}
void release(QWidget& w, QPoint global) {
    send_mouse(w, QEvent::MouseButtonRelease, global, Qt::NoButton);
}
void enter(QWidget& w) {
    // The pointer is only announced, not moved: the launcher counts as hovered until leave() is
    // sent, whatever its size becomes in between.
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(w.pos() + QPoint(5, 5)));
    QApplication::sendEvent(&w, &event);
}
void leave(QWidget& w) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&w, &event);
}

TEST(FloatingPill, FirstStartRestsBottomRightOfThePrimaryWorkArea) {
    Launcher l;
    FloatingPill& pill = l.make();
    EXPECT_EQ(pill.state(), "rest");
    // The face is 34 px wide and keeps 12 px from the edges of the work area, which ends above the
    // taskbar: 1920 - 12 - 34 = 1874 and 1040 - 12 - 34 = 994.
    EXPECT_EQ(pill.geometry(), QRect(1920 - 12 - 34, 1040 - 12 - 34, 34, 34));
    EXPECT_EQ(pill.anchor(), LauncherAnchor::BOTTOM_RIGHT);
    // Nothing is stored for a default.
    EXPECT_EQ(l.saves, 0);
    EXPECT_EQ(l.settings, json::object());
    EXPECT_FALSE(pill.animating());
    // The launcher floats above other windows but must not take the keyboard from the one in use,
    // neither when clicked nor when shown.
    EXPECT_TRUE(pill.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(pill.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(pill.testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST(FloatingPill, StoredAnchorsStylesAndPixelPositions) {
    // Each case gives the settings before and after in full, so a key that was added, dropped or
    // rewritten by mistake also fails.
    struct Case {
        const char* what;
        json stored;
        LauncherAnchor anchor;
        json after;  // the settings once the launcher is built
        int saves;
        std::string style;
    };
    // Only a usable pixel position leads to a save. It adds anchor, monitor and style in one go
    // and leaves the old coordinates where they are. Values that cannot be used fall back to the
    // default corner and style for display, and stay in the settings unchanged. For example, 3700
    // lies past 1920 and so belongs to the second monitor, near its right edge at 3840.
    const Case cases[] = {
        {"an earlier version's pixel position becomes the nearest anchor",
         {{"pill_x", 100}, {"pill_y", 100}, {"pill_style", "varn_mark"}},
         LauncherAnchor::TOP_LEFT,
         {{"pill_x", 100},
          {"pill_y", 100},
          {"pill_style", "ondra_rune"},
          {"pill_anchor", "top-left"},
          {"pill_monitor", "1"}},
         1,
         "ondra_rune"},
        {"a stored anchor wins over a pixel position",
         {{"pill_anchor", "left"}, {"pill_x", 3000}, {"pill_y", 500}, {"pill_style", "ondra_chat"}},
         LauncherAnchor::LEFT,
         {{"pill_anchor", "left"}, {"pill_x", 3000}, {"pill_y", 500}, {"pill_style", "ondra_chat"}},
         0,
         "ondra_chat"},
        {"pixel position on the second monitor",
         {{"pill_x", 3700}, {"pill_y", 500}},
         LauncherAnchor::RIGHT,
         {{"pill_x", 3700},
          {"pill_y", 500},
          {"pill_style", "ondra_rune"},
          {"pill_anchor", "right"},
          {"pill_monitor", "2"}},
         1,
         "ondra_rune"},
        {"unknown anchor and style are left as stored",
         {{"pill_anchor", "bogus"}, {"pill_style", "neon"}},
         LauncherAnchor::BOTTOM_RIGHT,
         {{"pill_anchor", "bogus"}, {"pill_style", "neon"}},
         0,
         "ondra_rune"},
        {"an anchor of the wrong type",
         {{"pill_anchor", 4}, {"pill_style", nullptr}},
         LauncherAnchor::BOTTOM_RIGHT,
         {{"pill_anchor", 4}, {"pill_style", nullptr}},
         0,
         "ondra_rune"},
        {"only one coordinate",
         {{"pill_x", 100}},
         LauncherAnchor::BOTTOM_RIGHT,
         {{"pill_x", 100}},
         0,
         "ondra_rune"},
        {"coordinates that are not numbers",
         {{"pill_x", "100"}, {"pill_y", true}},
         LauncherAnchor::BOTTOM_RIGHT,
         {{"pill_x", "100"}, {"pill_y", true}},
         0,
         "ondra_rune"},
        {"a position far off every screen goes to the nearest monitor",
         {{"pill_x", 1e300}, {"pill_y", -1e300}},
         LauncherAnchor::TOP_RIGHT,
         {{"pill_x", 1e300},
          {"pill_y", -1e300},
          {"pill_style", "ondra_rune"},
          {"pill_anchor", "top-right"},
          {"pill_monitor", "2"}},
         1,
         "ondra_rune"},
    };
    for (const Case& c : cases) {
        // A new launcher for each case, so neither settings nor the save count carry over.
        Launcher l;
        l.settings = c.stored;
        FloatingPill& pill = l.make();
        EXPECT_EQ(pill.anchor(), c.anchor) << c.what;
        EXPECT_EQ(l.settings, c.after) << c.what;
        EXPECT_EQ(l.saves, c.saves) << c.what;
        EXPECT_EQ(pill.style().key, c.style) << c.what;
    }
}

TEST(FloatingPill, MigratedPixelPositionIsNeverReadAgain) {
    Launcher l;
    l.settings = {{"pill_x", 100}, {"pill_y", 100}};
    l.make();
    // Destroys the first launcher before the settings change, so the next one starts from them as
    // after a restart.
    l.pill.reset();
    // This position would lead to the bottom-right corner if it were read; the anchor stored by
    // the first start must win.
    l.settings["pill_x"] = 1800;
    l.settings["pill_y"] = 900;
    FloatingPill& again = l.make();
    EXPECT_EQ(again.anchor(), LauncherAnchor::TOP_LEFT);
    EXPECT_EQ(again.pos(), QPoint(12, 12));
    // One save in all: the second start had nothing to convert.
    EXPECT_EQ(l.saves, 1);
}

TEST(FloatingPill, SlowDragPastFourPixelsMovesAndWobbleIsAClick) {
    Launcher l;
    FloatingPill& pill = l.make();
    const QPoint start = pill.pos();
    // The middle of the 34 px face.
    const QPoint grip = start + QPoint(17, 17);

    // A wobble of up to 4 px on either axis is a click.
    press(pill, grip);
    // Distance is measured from the press point, not from the last event: the last two steps lie 8
    // px apart, yet each is within 4 px of the press and so still part of a click.
    for (const QPoint step : {QPoint(1, 0), QPoint(3, -2), QPoint(-4, 4), QPoint(4, -4)})
        drag_to(pill, grip + step);
    EXPECT_EQ(pill.pos(), start);
    release(pill, grip + QPoint(4, -4));
    EXPECT_EQ(l.clicks, 1);
    EXPECT_EQ(l.saves, 0);

    // One pixel at a time: the fifth pixel from the press point makes it a drag.
    press(pill, grip);
    // A check against the previous position would never see more than 1 px here and would miss the
    // drag altogether.
    for (int dx = 1; dx <= 4; ++dx)
        drag_to(pill, grip - QPoint(dx, 0));
    EXPECT_EQ(pill.pos(), start);
    drag_to(pill, grip - QPoint(5, 0));
    // The window catches up by the full 5 px at once, so the grip stays under the pointer.
    EXPECT_EQ(pill.pos(), start - QPoint(5, 0));
    drag_to(pill, grip - QPoint(40, 30));
    EXPECT_EQ(pill.pos(), start - QPoint(40, 30));
    release(pill, grip - QPoint(40, 30));
    // Still the one from the wobble: a release that ends a drag is not a click as well.
    EXPECT_EQ(l.clicks, 1);
    // Dropped near the bottom-right corner: snapped back there and stored.
    EXPECT_EQ(pill.pos(), start);
    EXPECT_EQ(l.settings["pill_anchor"], "bottom-right");
    EXPECT_EQ(l.settings["pill_monitor"], "1");
    EXPECT_EQ(l.saves, 1);
}

TEST(FloatingPill, DropInTheRightHalfSnapsRightAndOpensVerticallyAroundTheCentre) {
    Launcher l;
    FloatingPill& pill = l.make();
    const QPoint grip = pill.pos() + QPoint(17, 17);
    press(pill, grip);
    // The grip is the middle of the face, so the face's centre lands on this point: right half of
    // the 1920 px screen, half the height of the 1040 px work area.
    const QPoint drop(1500, 520);
    drag_to(pill, drop);
    release(pill, drop);
    EXPECT_EQ(pill.anchor(), LauncherAnchor::RIGHT);
    EXPECT_EQ(l.settings["pill_anchor"], "right");
    // Snapped to the edge at x = 1874 and centred at y = (1040 - 34) / 2 = 503.
    EXPECT_EQ(pill.geometry(), QRect(1920 - 12 - 34, (1040 - 34) / 2, 34, 34));

    pill.set_voice_listening(true);
    EXPECT_EQ(pill.state(), "recording");
    const QRect open = pill.geometry();
    // At a side edge the bar stands upright, so the long side is the height.
    EXPECT_EQ(open.size(), QSize(38, 220));
    EXPECT_EQ(open.x(), 1920 - 12 - 38);
    // It grows up and down by the same amount: the centre stays.
    EXPECT_EQ(open.y() + 110, 520);

    // Dropped on the second monitor, the anchor and that monitor are stored.
    pill.set_voice_listening(false);
    const QPoint grip2 = pill.pos() + QPoint(17, 17);
    press(pill, grip2);
    // The face's left edge ends up at 1930 - 17 = 1913, still on the first monitor, while its
    // centre is on the second. The centre decides, not the corner of the window.
    drag_to(pill, QPoint(1930, 20));
    release(pill, QPoint(1930, 20));
    EXPECT_EQ(l.settings["pill_anchor"], "top-left");
    EXPECT_EQ(l.settings["pill_monitor"], "2");
    // 12 px in from the second monitor's own left edge at 1920.
    EXPECT_EQ(pill.pos(), QPoint(1932, 12));
}

TEST(FloatingPill, HoverBarAndItsMicrophone) {
    Launcher l;
    FloatingPill& pill = l.make();
    enter(pill);
    EXPECT_EQ(pill.state(), "hover");
    // The bar grows inward from the bottom-right corner.
    EXPECT_EQ(pill.geometry(), QRect(1908 - 220, 1028 - 38, 220, 38));
    ASSERT_FALSE(pill.mic_rect().isEmpty());
    press(pill, pill.pos() + pill.mic_rect().center());
    // Voice starts on the press itself, with no release sent.
    EXPECT_EQ(l.starts, 1);
    // A press on the bar away from the microphone is an ordinary click.
    press(pill, pill.pos() + QPoint(40, 19));
    // The callback only counts, so the launcher is still in hover and the bar keeps its size for
    // this click.
    release(pill, pill.pos() + QPoint(40, 19));
    EXPECT_EQ(l.clicks, 1);
    EXPECT_EQ(l.starts, 1);
    leave(pill);
    EXPECT_EQ(pill.state(), "rest");
    EXPECT_EQ(pill.size(), QSize(34, 34));
}

TEST(FloatingPill, WhileRecordingOnlyCancelAndConfirmAnswerAPress) {
    // One corner that opens a lying bar and one side that opens an upright bar, as the two place
    // their buttons differently.
    for (const char* anchor : {"bottom-right", "left"}) {
        Launcher l;
        l.settings = {{"pill_anchor", anchor}};
        FloatingPill& pill = l.make();
        pill.set_voice_listening(true);
        const QPoint before = pill.pos();
        // Elsewhere on the bar: nothing, neither a drag nor a click.
        const QPoint elsewhere = pill.pos() + QPoint(20, 20);
        press(pill, elsewhere);
        // 30 px on both axes is far past the drag threshold, so only the recording state can be
        // what holds the window still.
        drag_to(pill, elsewhere + QPoint(-30, -30));
        release(pill, elsewhere + QPoint(-30, -30));
        EXPECT_EQ(pill.pos(), before) << anchor;
        // None of the counters can go below zero, so a sum of 0 means that each of them is 0.
        EXPECT_EQ(l.clicks + l.cancels + l.confirms + l.saves, 0) << anchor;

        press(pill, pill.pos() + pill.cancel_rect().center());
        release(pill, pill.pos() + pill.cancel_rect().center());
        // Press and release together count once. The callback does not end the recording here, so
        // the check can be tried on the same bar.
        EXPECT_EQ(l.cancels, 1) << anchor;
        press(pill, pill.pos() + pill.confirm_rect().center());
        EXPECT_EQ(l.confirms, 1) << anchor;
        EXPECT_EQ(l.clicks, 0) << anchor;
        // The cross and the check do not overlap.
        EXPECT_FALSE(pill.cancel_rect().intersects(pill.confirm_rect())) << anchor;
    }
}

TEST(FloatingPill, NoOpeningWhileAnAnswerIsPreparedOrSpoken) {
    Launcher l;
    FloatingPill& pill = l.make();
    // A pending answer and a spoken one are separate flags that show the same state; each is
    // switched on alone to prove that it blocks the click by itself.
    pill.set_response_pending(true);
    EXPECT_EQ(pill.state(), "transcribing");
    const QPoint grip = pill.pos() + QPoint(10, 19);
    press(pill, grip);
    release(pill, grip);
    EXPECT_EQ(l.clicks, 0);
    pill.set_response_pending(false);
    pill.set_voice_active(true);
    EXPECT_EQ(pill.state(), "transcribing");
    press(pill, pill.pos() + QPoint(10, 19));
    release(pill, pill.pos() + QPoint(10, 19));
    EXPECT_EQ(l.clicks, 0);
    pill.set_voice_active(false);
    EXPECT_EQ(pill.state(), "rest");
    press(pill, pill.pos() + QPoint(17, 17));
    release(pill, pill.pos() + QPoint(17, 17));
    // The first click to count in this test, which shows that the earlier ones were dropped and
    // not kept for later.
    EXPECT_EQ(l.clicks, 1);
}

TEST(FloatingPill, StatesAndTheAnimationTimer) {
    Launcher l;
    FloatingPill& pill = l.make();
    EXPECT_FALSE(pill.animating());
    enter(pill);
    EXPECT_FALSE(pill.animating()) << "hover does not animate";
    pill.set_voice_listening(true);
    EXPECT_EQ(pill.state(), "recording");
    EXPECT_TRUE(pill.animating());
    // Both flags are now set. Switching listening off below brings out the pending answer without
    // setting it again, so the weaker flag has to be remembered.
    pill.set_response_pending(true);
    EXPECT_EQ(pill.state(), "recording") << "listening wins";
    pill.set_voice_listening(false);
    EXPECT_EQ(pill.state(), "transcribing");
    // Shows that the timer really ticks, beyond animating() saying so.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pill.phase() != 0; }, 5000));
    pill.set_response_pending(false);
    // No leave event was sent since enter(), so the pointer flag outlives both voice states.
    EXPECT_EQ(pill.state(), "hover") << "the pointer is still over it";
    EXPECT_FALSE(pill.animating());
    leave(pill);
    EXPECT_EQ(pill.state(), "rest");
}

// The amount added to every bar is (level - 0.35) * 8, rounded: silence gives -2.8, so -3, and
// full level gives 5.2, so 5. The heights for 0.4 are thus the plain sequence. Its fifth bar, 7,
// would fall to 4 in silence and is held at 5; its second, 16, would rise to 21 at full level and
// is held at 18.
TEST(FloatingPill, WaveBarsFollowTheLevel) {
    using Heights = std::array<int, 8>;
    // Silent microphone: 3 px below the sequence, never below 5.
    EXPECT_EQ(FloatingPill::wave_bar_heights(0.0, 0), (Heights{5, 13, 7, 15, 5, 11, 6, 14}));
    // One step of the phase moves the row one place to the left, and the first height comes back
    // at the end.
    EXPECT_EQ(FloatingPill::wave_bar_heights(0.0, 1), (Heights{13, 7, 15, 5, 11, 6, 14, 5}));
    // Full level: 5 px above, never above 18.
    EXPECT_EQ(FloatingPill::wave_bar_heights(1.0, 0), (Heights{13, 18, 15, 18, 12, 18, 14, 18}));
    // (0.4 - 0.35) * 8 = 0.4 rounds to 0.
    EXPECT_EQ(FloatingPill::wave_bar_heights(0.4, 0), (Heights{8, 16, 10, 18, 7, 14, 9, 17}));

    Launcher l;
    FloatingPill& pill = l.make();
    pill.set_voice_listening(true);
    struct Case {
        double in;
        double stored;
    };
    // Levels are kept within 0 to 1. NaN needs a rule of its own, since comparisons with it are
    // false and a plain clamp would let it through; it counts as silence. 0.25 is exact in binary,
    // so comparing for equality is sound.
    for (const Case c : {Case{7.5, 1.0}, Case{-3.0, 0.0}, Case{0.25, 0.25},
                         Case{std::numeric_limits<double>::quiet_NaN(), 0.0},
                         Case{std::numeric_limits<double>::infinity(), 1.0}}) {
        pill.set_voice_level(c.in);
        EXPECT_EQ(pill.level(), c.stored) << c.in;
    }
}

TEST(FloatingPill, CornersOfTheRestingFaceAreTransparent) {
    Launcher l;
    FloatingPill& pill = l.make();
    // grab() paints the widget without showing it. The conversion gives colours that are not
    // multiplied by their alpha, so they can be compared directly.
    const QImage rest = pill.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(rest.size(), QSize(34, 34));
    EXPECT_EQ(qAlpha(rest.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(rest.pixel(33, 33)), 0);
    // A point near the top but in the middle of the width, where the rounded face is already
    // solid.
    EXPECT_EQ(qAlpha(rest.pixel(17, 3)), 255);
    // The mask drops the alpha byte, so only red, green and blue are compared.
    EXPECT_EQ(rest.pixelColor(17, 2).rgb() & 0xffffff, QColor("#1E222D").rgb() & 0xffffff);
    // The open bar is outlined in the style's border colour.
    enter(pill);
    const QImage bar = pill.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(bar.pixel(0, 0)), 0);
    // Row 1 in the middle of the long side, away from the rounded ends. name() gives lower-case
    // digits, so this is the colour the launcher was built with.
    EXPECT_EQ(bar.pixelColor(100, 1).name(), QString("#a78bfa"));
    pill.apply_style("varn_mark");
    const QImage restyled = pill.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // A change of style takes effect while the bar is open, without building the launcher again.
    EXPECT_EQ(restyled.pixelColor(100, 1).name(), QString("#4b5060"));
}

TEST(FloatingPill, LevelAndPhaseChangeNothingOutsideTheWaveRepaint) {
    // Level events and animation ticks repaint only the wave's rectangle; whatever else they
    // changed would be left stale on screen.
    for (const char* anchor : {"bottom", "right"}) {
        // Recording and speaking each paint a bar with a wave, and each is tried lying and
        // upright: four combinations.
        for (const bool recording : {true, false}) {
            Launcher l;
            l.settings = {{"pill_anchor", anchor}};
            FloatingPill& pill = l.make();
            if (recording)
                pill.set_voice_listening(true);
            else
                pill.set_voice_active(true);
            // Taken once, before the level changes: the rectangle must hold for both images.
            const QRect wave = pill.wave_rect();
            ASSERT_FALSE(wave.isEmpty());
            pill.set_voice_level(0.0);
            const QImage low = pill.grab().toImage();
            pill.set_voice_level(1.0);
            // The phase moves too: wait for one tick.
            const int phase = pill.phase();
            // Without a tick between the two images, something drawn from the phase outside the
            // wave would go unnoticed.
            ASSERT_TRUE(QTest::qWaitFor([&] { return pill.phase() != phase; }, 5000));
            const QImage high = pill.grab().toImage();
            ASSERT_EQ(low.size(), high.size());
            int changed = 0;
            for (int y = 0; y < low.height(); ++y)
                for (int x = 0; x < low.width(); ++x)
                    if (low.pixel(x, y) != high.pixel(x, y)) {
                        ++changed;
                        EXPECT_TRUE(wave.contains(x, y))
                            << anchor << (recording ? " recording" : " speaking") << " at " << x
                            << "," << y;
                    }
            // Guards the loop above: two equal images would pass it without testing anything.
            EXPECT_GT(changed, 0) << anchor;
        }
    }
}

// A meter faster than the frame rate, beside the phase ticks: the wave is painted at most once
// per frame, and the last level is the one left on screen.
TEST(FloatingPill, AFastMeterPaintsTheWaveOncePerFrame) {
    Launcher l;
    FloatingPill& pill = l.make();
    pill.show();
    // A window that is not on screen gets no paint events, so the count would stay at zero.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pill));
    pill.set_voice_listening(true);
    std::vector<std::array<int, 8>> painted;
    // Notes the heights at the moment of each paint, so both the number of paints and the last
    // content can be checked.
    pill.set_paint_observer([&](const std::string&) { painted.push_back(pill.wave_heights()); });
    QElapsedTimer burst;
    burst.start();
    int events = 0;
    QTimer meter;
    QObject::connect(&meter, &QTimer::timeout,
                     [&] { pill.set_voice_level((++events % 10) / 10.0); });
    // One event every 2 ms gives up to about 200 over the burst, far more than the frames allowed.
    meter.start(2);
    QTest::qWait(400);
    meter.stop();
    // The measured time is used and not the 400 ms asked for, because the wait can run longer on a
    // busy machine and more frames are then allowed.
    const qint64 elapsed = burst.elapsed();
    // Set after the meter has stopped, so no later event can bring this level to the screen: the
    // launcher has to paint it itself.
    pill.set_voice_level(1.0);
    const std::array<int, 8> last = pill.wave_heights();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !painted.empty() && painted.back() == last; }, 5000));
    // One frame per frame time over the burst and one as it began, one for the last level, and
    // the paint of the recording state itself.
    EXPECT_LE(painted.size(), static_cast<size_t>(elapsed / LAUNCHER_WAVE_FRAME_MS + 3))
        << events << " level events in " << elapsed << " ms";
}

TEST(FloatingPill, WithoutACompositorTheWindowIsCutToItsShape) {
    Launcher l;
    FloatingPillContext ctx;
    // Refers to l, which is declared before the launcher and so outlives it.
    ctx.settings = [&l]() -> json& { return l.settings; };
    ctx.work_area_for_point = two_monitors;
    ctx.desktop_composites = [] { return false; };
    FloatingPill pill("#A78BFA", std::move(ctx));
    EXPECT_FALSE(pill.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(pill.mask().contains(QPoint(17, 17)));
    enter(pill);
    // The point lies outside the 34 px face, so the mask must have been made anew when the bar
    // opened; the old one would cut the bar off.
    EXPECT_TRUE(pill.mask().contains(QPoint(100, 19)));
    EXPECT_FALSE(pill.mask().contains(QPoint(0, 0)));
}

TEST(FloatingPill, SettingsScreenCornerMovesItOnItsMonitor) {
    Launcher l;
    l.settings = {{"pill_anchor", "top-left"}};
    l.areas = [](int x, int y) { return two_monitors(x, y); };
    FloatingPill& pill = l.make();
    pill.move_to_anchor(LauncherAnchor::BOTTOM);
    // Centred across the work area at (1920 - 34) / 2 = 943 and 12 px above its lower edge at
    // 1040.
    EXPECT_EQ(pill.pos(), QPoint((1920 - 34) / 2, 1040 - 12 - 34));
    EXPECT_EQ(l.saves, 0) << "the caller stores the setting";
}

}  // namespace
}  // namespace corvale
