// Drives the game-context pieces against the real desktop for the end-to-end scripts.
//   game_e2e_driver detect        polls every 1500 ms; prints "last_known=<game>" on changes;
//                                 shows a window titled "Corvale" (the overlay stand-in)
//   game_e2e_driver capture SETTING
//                                 prints "monitors=N", "resolved=I" and "payload=WxH"

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <string>
#include <thread>

#include "core/game/monitor_choice.h"
#include "platform/window_utils.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/game/game_artwork.h"
#include "ui/game/game_detection.h"
#include "ui/game/screenshot.h"

using namespace corvale;

namespace {

int detect() {
    json settings = {{"auto_detect_game_enabled", true}};
    std::string detected_game;
    std::string last_known_game;
    GameArtwork artwork([](const std::string&) { return std::nullopt; });
    GameDetection detection(
        GameDetectionContext{settings, detected_game, last_known_game, artwork, {}, {}, {}, {}});
    QWidget overlay;
    overlay.setWindowTitle("Corvale");
    overlay.resize(300, 200);
    overlay.show();
    std::string printed = "\x01";
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (last_known_game != printed) {
            printed = last_known_game;
            std::printf("last_known=%s\n", printed.c_str());
            std::fflush(stdout);
        }
    });
    watch.start(50);
    int polls = 0;
    QTimer counter;
    QObject::connect(&counter, &QTimer::timeout, [&] {
        // One line per finished cycle lets the script wait for "two more polls".
        if (!detection.polling_in_flight())
            std::printf("idle %d\n", ++polls), std::fflush(stdout);
    });
    counter.start(1500);
    detection._poll_game_detection();
    return QApplication::exec();
}

int capture(const std::string& setting) {
    std::optional<std::string> payload;
    std::vector<MonitorEntry> monitors;
    int resolved = 0;
    // The capture runs on a worker as it does for a question; the window thread serves the grab.
    std::thread worker([&] {
        monitors = list_monitors();
        resolved = capture_index(monitors, resolve_monitor_index(setting, monitors, [] {
                                     return platform::get_active_window_rect();
                                 }));
        payload = capture_screenshot_b64(setting);
        QMetaObject::invokeMethod(
            qApp, [] { QApplication::exit(0); }, Qt::QueuedConnection);
    });
    QApplication::exec();
    worker.join();
    std::printf("monitors=%zu\n", monitors.size());
    for (const MonitorEntry& m : monitors)
        std::printf("monitor %d %d,%d %dx%d\n", m.index, m.left, m.top, m.width, m.height);
    std::printf("resolved=%d\n", resolved);
    std::printf("label=%s\n", monitor_label_for(setting).c_str());
    if (!payload) {
        std::printf("payload=none\n");
        return 1;
    }
    QImage image;
    image.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(*payload)), "PNG");
    std::printf("payload=%dx%d\n", image.width(), image.height());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Corvale");
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "detect")
        return detect();
    if (mode == "capture" && argc > 2)
        return capture(argv[2]);
    std::fprintf(stderr, "usage: %s detect | capture SETTING\n", argv[0]);
    return 2;
}
