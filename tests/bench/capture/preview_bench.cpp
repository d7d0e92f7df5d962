// The screenshot preview's costs: blacking out boxes in a 3840x2160 capture (budget 10 ms, the
// full-resolution copy included), one reading of the program's own use (taken with every stats
// refresh, every 2 s), and, on a real desktop, the time from a click on the thumbnail to the
// view's first paint with a real grab of the screen (budget 50 ms).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "../budget_reporter.h"
#include "core/game/own_footprint.h"
#include "ui/capture/screenshot_preview.h"

namespace {

constexpr double REDACTION_BUDGET_MS = 10.0;
constexpr double OPEN_BUDGET_MS = 50.0;
constexpr double FOOTPRINT_BUDGET_US = 200.0;

QImage frame_4k() {
    QImage image(3840, 2160, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgb(x & 255, y & 255, (x + y) & 255);
    }
    return image;
}

// Three boxes a player might draw: a chat window, a name plate and an inventory, about a fifth
// of the screen together.
const std::vector<corvale::imaging::RelativeRect> kBoxes = {
    {0.02, 0.60, 0.30, 0.95}, {0.45, 0.05, 0.55, 0.09}, {0.70, 0.30, 0.98, 0.70}};

void BM_RedactCapture4K(benchmark::State& state) {
    const QImage frame = frame_4k();
    for (auto _ : state) {
        QImage out = corvale::redacted_copy(frame, kBoxes);
        benchmark::DoNotOptimize(out.constBits());
    }
}
BENCHMARK(BM_RedactCapture4K)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The reduced copy the view shows of a 4K capture (70 % of a 3840x2160 monitor).
void BM_DisplayCopy4K(benchmark::State& state) {
    const QImage frame = frame_4k();
    for (auto _ : state) {
        QImage out = corvale::display_copy(frame, QSize(2688, 1402));
        benchmark::DoNotOptimize(out.constBits());
    }
}
BENCHMARK(BM_DisplayCopy4K)->Unit(benchmark::kMillisecond);

void BM_OwnFootprintReading(benchmark::State& state) {
    corvale::OwnFootprintMeter meter;
    for (auto _ : state) {
        auto reading = meter.read();
        benchmark::DoNotOptimize(reading);
    }
}
BENCHMARK(BM_OwnFootprintReading)->Unit(benchmark::kMicrosecond);

// Click on the thumbnail -> first paint of the view, with the real grab of the monitor.
void measure_open(int rounds) {
    QWidget host;
    host.setWindowTitle("bench host");
    corvale::ScreenshotPreviewContext c;
    c.screen_on = [] { return true; };
    c.capture_monitor = [] { return corvale::json("auto"); };
    c.anchor = [&host]() -> QWidget* { return &host; };
    // The grab as the program makes it, timed (it runs on a worker).
    auto grab_ms = std::make_shared<std::atomic<double>>(0);
    c.grab = [grab_ms](const corvale::json& monitor, QSize box) {
        QElapsedTimer t;
        t.start();
        auto shot = corvale::grab_for_preview(monitor, box);
        grab_ms->store(double(t.nsecsElapsed()) / 1e6);
        return shot;
    };
    corvale::ScreenshotPreview preview(c);
    QWidget* thumb = preview.make_thumbnail(&host);
    host.resize(200, 100);
    thumb->move(20, 20);
    host.show();
    if (!QTest::qWaitForWindowExposed(&host, 5000)) {
        std::printf("[BENCH] preview open after click: no window on this desktop\n");
        return;
    }
    std::vector<double> times;
    std::vector<double> grabs;
    for (int i = 0; i < rounds; ++i) {
        QTest::mouseClick(thumb, Qt::LeftButton);
        QElapsedTimer wait;
        wait.start();
        // The view's first paint sets the figure.
        while (preview.last_open_ms() < 0 && wait.elapsed() < 5000)
            QTest::qWait(1);
        if (preview.last_open_ms() < 0 || preview.view() == nullptr) {
            std::printf("[BENCH] preview open after click: the view did not open\n");
            return;
        }
        times.push_back(double(preview.last_open_ms()));
        grabs.push_back(grab_ms->load());
        QTest::keyClick(preview.view(), Qt::Key_Escape);
        while (preview.view() != nullptr && wait.elapsed() < 10000)
            QTest::qWait(1);
    }
    std::sort(times.begin(), times.end());
    std::sort(grabs.begin(), grabs.end());
    const double median = times[times.size() / 2];
    const QSize screen = QGuiApplication::primaryScreen()->size();
    std::printf(
        "[BENCH] %-32s %10.1f ms  budget %8.1f ms  %s  (max %.1f ms, of it the grab "
        "%.1f ms; %d rounds, %dx%d)\n",
        "preview open after click", median, OPEN_BUDGET_MS,
        median <= OPEN_BUDGET_MS ? "OK" : "OVER BUDGET", times.back(), grabs[grabs.size() / 2],
        rounds, screen.width(), screen.height());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    corvale::bench::BudgetReporter reporter({{"BM_RedactCapture4K", REDACTION_BUDGET_MS * 1000},
                                             {"BM_OwnFootprintReading", FOOTPRINT_BUDGET_US}},
                                            corvale::bench::BudgetReporter::Unit::Microseconds);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (QGuiApplication::platformName() != "offscreen")
        measure_open(15);
    else
        std::printf("[BENCH] preview open after click: needs a desktop (offscreen platform)\n");
    benchmark::Shutdown();
    return 0;
}
