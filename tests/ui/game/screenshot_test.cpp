/*
 * Checks the path from a screen grab to the text payload: scaling to a longer edge of 1024, PNG
 * encoding and base64, tested by decoding the result and comparing pixels. The other tests cover
 * the capture status line and the monitor list behind its labels, compared with the screens Qt
 * reports. The worker test also needs the window thread's event loop to keep running.
 */
#include "ui/game/screenshot.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include <atomic>
#include <random>
#include <thread>

namespace corvale {
namespace {

QImage decode_payload(const std::string& b64) {
    // A character outside the base64 alphabet ends the decoding instead of being skipped, so a
    // damaged payload shows up as a null image.
    const QByteArray png = QByteArray::fromBase64(QByteArray::fromStdString(b64),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    QImage image;
    image.loadFromData(png, "PNG");
    return image;
}

// Left half red, right half blue, as a screen grab hands it over.
QImage split_screen(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w / 2; ++x)
            row[x] = qRgb(255, 0, 0);
    }
    return image;
}

// The factor is 1024 over the longer edge: 2560 x 1080 gives a height of 1080 * 1024 / 2560 = 432.
// Portrait input is capped by its height, and 800 x 600 is not enlarged.
TEST(ScreenshotPayload, LongerEdgeCappedAt1024KeepingAspect) {
    struct Case {
        int w, h, out_w, out_h;
    };
    for (const Case c :
         {Case{1920, 1080, 1024, 576}, Case{3840, 2160, 1024, 576}, Case{1080, 1920, 576, 1024},
          Case{1024, 768, 1024, 768}, Case{800, 600, 800, 600}, Case{2560, 1080, 1024, 432}}) {
        const auto payload = screenshot_payload(split_screen(c.w, c.h));
        ASSERT_TRUE(payload) << c.w << "x" << c.h;
        EXPECT_EQ(payload->find('\n'), std::string::npos);
        EXPECT_EQ(payload->size() % 4, 0u);
        const QImage image = decode_payload(*payload);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), c.out_w) << c.w << "x" << c.h;
        EXPECT_EQ(image.height(), c.out_h) << c.w << "x" << c.h;
        EXPECT_FALSE(image.hasAlphaChannel());
        // Channels stay in place through the BGRA to RGB step and the resampling.
        EXPECT_EQ(image.pixelColor(2, image.height() / 2), QColor(255, 0, 0));
        // Columns 2 and width - 3 stay clear of the seam in the middle, where resampling mixes the
        // two colours.
        EXPECT_EQ(image.pixelColor(image.width() - 3, image.height() / 2), QColor(0, 0, 255));
    }
}

// The longer edge equals the limit, so no scaling may happen. The pattern changes from pixel to
// pixel, so even a slight resampling would show.
TEST(ScreenshotPayload, SmallMonitorIsSentPixelForPixel) {
    QImage image(1024, 768, QImage::Format_RGB32);
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    const QImage back = decode_payload(*screenshot_payload(image));
    ASSERT_EQ(back.size(), image.size());
    // The PNG may load in another pixel format, so it is brought back to that of the source before
    // comparing.
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), image);
}

TEST(ScreenshotPayload, PngIsLosslessAndStillCompressed) {
    // Gradients with fine noise, like a game frame: hard for the encoder, easy to get wrong.
    QImage image(640, 360, QImage::Format_RGB888);
    // The fixed seed gives the same noise in each run.
    std::mt19937 rng(3);
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const int n = static_cast<int>(rng() & 15);
            // The noise of 0 to 15 can pass 255: at x = 639, 254 + 15 = 269 wraps to 13, a sharp
            // jump within the gradient.
            row[x * 3 + 0] = static_cast<uchar>((x * 255 / image.width() + n) & 255);
            row[x * 3 + 1] = static_cast<uchar>((y * 255 / image.height() + n) & 255);
            row[x * 3 + 2] = static_cast<uchar>(((x + y) / 16) & 255);
        }
    }
    const auto payload = encode_png_base64(image);
    ASSERT_TRUE(payload);
    const QByteArray png = QByteArray::fromBase64(QByteArray::fromStdString(*payload));
    EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    // Deflate really ran: stored blocks would be larger than the raw pixels.
    EXPECT_LT(png.size(), image.width() * image.height() * 3 * 3 / 4);
    const QImage back = decode_payload(*payload);
    ASSERT_EQ(back.size(), image.size());
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB888), image);
}

TEST(CaptureStatus, ToggleOffSaysScreenOffWhateverTheMonitors) {
    const json settings = {{"default_include_screen", true}, {"capture_monitor", "2"}};
    // An explicit toggle wins over the saved default, which is on here.
    EXPECT_EQ(_capture_status_text(false, settings), "SCREEN OFF");
    EXPECT_EQ(_capture_status_text(std::nullopt, json{{"default_include_screen", false}}),
              "SCREEN OFF");
    EXPECT_EQ(_capture_status_text(std::nullopt, json::object()), "SCREEN OFF");
    // Without an ask surface the saved default decides.
    EXPECT_EQ(_capture_status_text(std::nullopt, json{{"default_include_screen", true}})
                  .rfind("MONITOR 1 (", 0),
              0u);
    // The settings name monitor 2, so this expects a test machine with a single screen.
    EXPECT_EQ(_capture_status_text(true, settings), "UNKNOWN MONITOR");
}

TEST(Monitors, PrimaryIsOneAndLabelsFollowTheScreen) {
    const std::vector<MonitorEntry> monitors = list_monitors();
    ASSERT_EQ(monitors.size(), static_cast<std::size_t>(QGuiApplication::screens().size()));
    const QScreen* primary = QGuiApplication::primaryScreen();
    EXPECT_EQ(monitors[0].index, 1);
    EXPECT_EQ(monitors[0].width, primary->geometry().width());
    EXPECT_EQ(monitor_label_for("1"), monitors[0].label);
    // Text that is not a number falls back to the first monitor, while a number beyond the list is
    // reported as unknown.
    EXPECT_EQ(monitor_label_for("abc"), monitors[0].label);
    EXPECT_EQ(monitor_label_for("7"), "Unknown monitor");
}

TEST(Monitors, WorkerSeesTheMonitorsTheWindowThreadLists) {
    std::atomic<bool> done = false;
    std::vector<MonitorEntry> from_worker;
    std::thread worker([&] {
        from_worker = list_monitors();
        done = true;
    });
    // Keeps the event loop running in case the worker's call has to be answered on this thread;
    // joining at once would block it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 15000));
    worker.join();
    EXPECT_EQ(from_worker.size(), list_monitors().size());
}

}  // namespace
}  // namespace corvale
