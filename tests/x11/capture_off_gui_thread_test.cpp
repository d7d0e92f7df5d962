// A screenshot taken on a worker while the GUI thread is blocked: the grab must not need that
// thread. The screen shows a Qt window, left half red and right half blue.

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <optional>
#include <thread>
#include <vector>

#include "platform/screen_capture.h"
#include "ui/game/screenshot.h"

namespace corvale {
namespace {

// Frameless and outside the window manager's control, so the window takes the geometry it is given
// and the colours meet at half its width.
class SplitWindow : public QWidget {
  public:
    SplitWindow() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(0, 0, width() / 2, height(), QColor(255, 0, 0));
        // The right half takes the remainder, so an odd width leaves no unpainted column: 1367
        // gives 683 red and 684 blue.
        p.fillRect(width() / 2, 0, width() - width() / 2, height(), QColor(0, 0, 255));
    }
};

// Input that does not decode leaves a null image, whose empty size then fails the caller's size
// check.
QImage decode_payload(const std::string& b64) {
    QImage image;
    image.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(b64)), "PNG");
    return image;
}

TEST(CaptureOffTheGuiThread, CompletesWhileTheGuiThreadIsBlocked) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect g = screen->geometry();
    SplitWindow window;
    window.setGeometry(g);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Painted once the desktop shows both halves.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // An exposed window may not have its pixels on screen yet, so the screen itself is
            // polled; qWaitFor serves events between tries, which lets the window paint.
            const auto px = platform::capture_screen_rect(g.x(), g.y(), g.width(), g.height());
            if (!px)
                return false;
            // Rows lie stride bytes apart and each pixel takes four bytes, blue first, so index 2
            // is red and index 0 is blue.
            const std::uint8_t* mid = px->data.get() + (px->height / 2) * px->stride;
            const std::uint8_t* left = mid + 4 * 8;
            const std::uint8_t* right = mid + 4 * (px->width - 8);
            return left[2] == 255 && left[0] == 0 && right[0] == 255 && right[2] == 0;
        },
        10000));

    // The GUI thread now does nothing but wait for the worker: no events are served.
    std::optional<std::string> payload;
    std::optional<QImage> preview;
    std::thread worker([&] {
        payload = capture_screenshot_b64("1");
        preview = capture_preview_thumbnail("1", 232, 130);
    });
    // join() runs no event loop, so a capture that needed this thread would time out or hang here.
    // After it, both results can be read without a lock.
    worker.join();

    ASSERT_TRUE(payload) << "the capture waited for the GUI thread";
    const QImage sent = decode_payload(*payload);
    const int w = g.width(), h = g.height();
    // The longer side is capped at 1024 and a smaller screen is not enlarged: 2048x1152 gives 0.5
    // and so 1024x576, while 800x600 keeps 1.0.
    const double scale = std::min(1.0, 1024.0 / std::max(w, h));
    ASSERT_EQ(sent.size(), QSize(int(w * scale), int(h * scale)));
    EXPECT_EQ(sent.pixelColor(4, sent.height() / 2), QColor(255, 0, 0));
    EXPECT_EQ(sent.pixelColor(sent.width() - 5, sent.height() / 2), QColor(0, 0, 255));
    ASSERT_TRUE(preview);
    EXPECT_LE(preview->width(), 232);
    EXPECT_LE(preview->height(), 130);
    // Sampling close to the outer edges keeps clear of the middle, where scaling may blend the
    // colours, and shows that the thumbnail spans the full width.
    EXPECT_EQ(preview->pixelColor(2, preview->height() / 2), QColor(255, 0, 0));
    EXPECT_EQ(preview->pixelColor(preview->width() - 3, preview->height() / 2), QColor(0, 0, 255));
}

// Runs a command of the X tools and waits for it.
bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // A program that cannot start, runs past 20 seconds, crashes or exits with a nonzero code
    // gives false.
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

std::vector<MonitorEntry> monitors_from_a_worker() {
    std::vector<MonitorEntry> seen;
    std::thread worker([&] { seen = list_monitors(); });
    worker.join();  // the GUI thread serves nothing meanwhile
    return seen;
}

TEST(CaptureOffTheGuiThread, WorkersSeeMonitorsAddedAndRemovedWhileRunning) {
    QCoreApplication::processEvents();  // the event loop has run, as in the program
    const QRect g = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(monitors_from_a_worker().size(), 1u);
    const int half = g.width() / 2;
    // The two monitors tile the screen without a gap: a width of 1281 gives 640 at offset 0 and
    // 641 at offset 640.
    ASSERT_TRUE(run("xrandr", {"--setmonitor", "left",
                               QString("%1/300x%2/300+0+0").arg(half).arg(g.height()), "screen"}));
    ASSERT_TRUE(run(
        "xrandr",
        {"--setmonitor", "right",
         QString("%1/300x%2/300+%3+0").arg(g.width() - half).arg(g.height()).arg(half), "none"}));
    // Qt learns of the new layout through events on this thread, so they must be served before the
    // worker asks for the list.
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::screens().size() == 2; }, 10000));
    QCoreApplication::processEvents();
    std::vector<MonitorEntry> seen = monitors_from_a_worker();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].left, half);
    EXPECT_EQ(seen[1].width, g.width() - half);
    ASSERT_TRUE(run("xrandr", {"--delmonitor", "right"}));
    ASSERT_TRUE(run("xrandr", {"--delmonitor", "left"}));
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::screens().size() == 1; }, 10000));
    QCoreApplication::processEvents();
    seen = monitors_from_a_worker();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].width, g.width());
}

}  // namespace
}  // namespace corvale
