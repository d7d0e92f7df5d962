// A 3840x2160 screen through the screenshot path (Lanczos to 1024 wide, PNG, Base64), and a
// real grab of the current primary screen through the same path.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "ui/game/screenshot.h"

namespace {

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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    constexpr double BUDGET_MS = 120.0;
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
        "3840x2160 -> 1024x576 PNG Base64 (%zu chars): median %.1f ms   budget %.0f ms   "
        "%s\n",
        bytes, shrink_ms, BUDGET_MS, shrink_ms <= BUDGET_MS ? "within budget" : "OVER BUDGET");

    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr && QGuiApplication::platformName() != "offscreen") {
        times.clear();
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            const auto payload = corvale::capture_screenshot_b64("1");
            times.push_back(timer.nsecsElapsed() / 1e6);
            if (!payload)
                break;
        }
        const QSize size = primary->geometry().size();
        std::printf("grab %dx%d + same path: median %.1f ms (budget %.0f ms for 3840x2160)\n",
                    size.width(), size.height(), median(times), BUDGET_MS);
    }
    return 0;
}
