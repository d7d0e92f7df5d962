// The screenshot path at 3840x2160: a synthetic frame through the resampling and encoding
// (Lanczos to 1024 wide, PNG, Base64), then, on a real X screen, the whole capture on a worker
// (grab, resampling, encoding) of a screen showing that frame, and the longest main-loop stall
// while it runs. scripts/bench runs
// it on a 3840x2160 screen; on any other size the real-screen figures are printed without the
// 3840x2160 budget.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "platform/screen_capture.h"
#include "ui/game/screenshot.h"

namespace {

constexpr double BUDGET_MS = 120.0;
constexpr double STALL_BUDGET_MS = 16.0;  // one frame at 60 Hz, as for every main-loop stall

// Game-like content: gradients with fine noise, which is what makes PNG work hard.
QImage synthetic_screen(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    std::mt19937 rng(7);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = static_cast<int>(rng() & 15);
            row[x] = qRgb((x * 255 / w + n) & 255, (y * 255 / h + n) & 255, ((x + y) / 16) & 255);
        }
    }
    return image;
}

// A frameless full-screen window showing a frame.
class Backdrop : public QWidget {
  public:
    explicit Backdrop(QImage frame)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint),
          frame_(std::move(frame)) {}
    int paints = 0;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).drawImage(rect(), frame_);
        ++paints;
    }

  private:
    QImage frame_;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

const char* verdict(double value, double budget) {
    return value <= budget ? "within budget" : "OVER BUDGET";
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QImage screen = synthetic_screen(3840, 2160);
    std::vector<double> times;
    std::size_t bytes = 0;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto payload = corvale::screenshot_payload(screen);
        times.push_back(timer.nsecsElapsed() / 1e6);
        bytes = payload ? payload->size() : 0;
    }
    const double shrink_ms = median(times);
    std::printf(
        "synthetic 3840x2160 frame -> 1024x576 PNG Base64 (%zu chars): median %.1f ms   "
        "budget %.0f ms   %s\n",
        bytes, shrink_ms, BUDGET_MS, verdict(shrink_ms, BUDGET_MS));

    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr || QGuiApplication::platformName() == "offscreen") {
        std::printf("no real screen: the grab figures need an X display\n");
        return 0;
    }
    const std::vector<corvale::MonitorEntry> monitors = corvale::list_monitors();
    if (monitors.empty())
        return 1;
    const corvale::MonitorEntry m = monitors.front();
    const bool is_4k = m.width == 3840 && m.height == 2160;
    // The screen shows the game-like frame, so the encoder works as hard as on a game.
    Backdrop backdrop(synthetic_screen(m.width, m.height));
    backdrop.setGeometry(primary->geometry());
    backdrop.show();
    QElapsedTimer shown;
    shown.start();
    while (backdrop.paints < 1 && shown.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();

    // The grab alone, on this thread.
    times.clear();
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto pixels =
            corvale::platform::capture_screen_rect(m.left, m.top, m.width, m.height);
        times.push_back(timer.nsecsElapsed() / 1e6);
        if (!pixels)
            return 1;
    }
    std::printf("grab of the %dx%d screen alone: median %.1f ms\n", m.width, m.height,
                median(times));
    // The resampling and encoding of one grabbed frame alone.
    {
        corvale::ScreenGrabber grabber;
        const QImage grabbed = grabber.grab(1);
        times.clear();
        for (int i = 0; i < 5 && !grabbed.isNull(); ++i) {
            QElapsedTimer timer;
            timer.start();
            const auto payload = corvale::screenshot_payload(grabbed);
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        if (!times.empty())
            std::printf("Lanczos, PNG and Base64 of that grabbed frame alone: median %.1f ms\n",
                        median(times));
    }

    // The whole capture on a worker, as a question does, while the main loop beats every 2 ms.
    times.clear();
    double worst_stall = 0;
    for (int i = 0; i < 5; ++i) {
        std::atomic<bool> done = false;
        double worker_ms = 0;
        QElapsedTimer beat;
        double longest_gap = 0;
        QTimer heartbeat;
        heartbeat.setInterval(2);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            longest_gap = std::max(longest_gap, beat.nsecsElapsed() / 1e6);
            beat.restart();
        });
        beat.start();
        heartbeat.start();
        std::thread worker([&] {
            QElapsedTimer timer;
            timer.start();
            const auto payload = corvale::capture_screenshot_b64("1");
            worker_ms = payload ? timer.nsecsElapsed() / 1e6 : -1;
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        worker.join();
        heartbeat.stop();
        if (worker_ms < 0)
            return 1;
        times.push_back(worker_ms);
        worst_stall = std::max(worst_stall, longest_gap - 2);
    }
    const double capture_ms = median(times);
    if (is_4k) {
        std::printf(
            "capture of the 3840x2160 screen on a worker (grab, Lanczos, PNG, Base64): median "
            "%.1f ms   budget %.0f ms   %s\n",
            capture_ms, BUDGET_MS, verdict(capture_ms, BUDGET_MS));
    } else {
        std::printf(
            "capture of a %dx%d screen on a worker (grab, Lanczos, PNG, Base64): median %.1f ms "
            "(the %.0f ms budget is for 3840x2160; run on such a screen for it)\n",
            m.width, m.height, capture_ms, BUDGET_MS);
    }
    std::printf(
        "longest main-loop stall while a worker captures %dx%d: %.1f ms   budget %.0f ms   %s\n",
        m.width, m.height, worst_stall, STALL_BUDGET_MS, verdict(worst_stall, STALL_BUDGET_MS));
    return 0;
}
