#include "ui/game/screenshot.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMetaObject>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>

#include "core/imaging/lanczos.h"
#include "platform/screen_capture.h"
#include "platform/window_utils.h"

namespace corvale {

namespace {

void warn(const std::string& text) {
    std::printf("[WARNING] %s\n", text.c_str());
    std::fflush(stdout);
}

// Runs `fn` on the GUI thread and waits for it at most GRAB_TIMEOUT_MS. False when there is no
// application, or the GUI thread did not get to it in time; `fn` then never runs.
bool run_on_gui_thread(const std::function<void()>& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr)
        return false;
    if (QThread::currentThread() == app->thread()) {
        fn();
        return true;
    }
    struct State {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        bool abandoned = false;
    };
    auto state = std::make_shared<State>();
    auto task = std::make_shared<std::function<void()>>(fn);
    QMetaObject::invokeMethod(
        app,
        [state, task] {
            // Held while the task runs: a waiter that times out needs this lock to give up, so
            // it either gives up before the task starts or sees it finished.
            std::lock_guard lock(state->m);
            if (state->abandoned)
                return;
            (*task)();
            state->done = true;
            state->cv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(state->m);
    if (state->cv.wait_for(lock, std::chrono::milliseconds(GRAB_TIMEOUT_MS),
                           [&] { return state->done; }))
        return true;
    state->abandoned = true;
    return false;
}

// Screens in index order: the primary first, then the others as Qt lists them.
QList<QScreen*> ordered_screens() {
    QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr && screens.removeOne(primary))
        screens.prepend(primary);
    return screens;
}

// A monitor in device pixels: Qt keeps a screen's origin in native coordinates and scales its
// size, so only the size is multiplied out.
MonitorEntry entry_for(int index, QScreen* screen) {
    const QRect g = screen->geometry();
    const double dpr = screen->devicePixelRatio();
    return make_monitor_entry(index, g.x(), g.y(), static_cast<int>(g.width() * dpr + 0.5),
                              static_cast<int>(g.height() * dpr + 0.5));
}

// The monitor list as the GUI thread last read it, so that a capture on a worker never waits for
// that thread (which may be busy for as long as it likes). Qt's screen signals keep it current.
struct MonitorSnapshot {
    std::mutex m;
    std::optional<std::vector<MonitorEntry>> entries;
    bool tracking = false;  // GUI thread only
};

MonitorSnapshot& snapshot() {
    static MonitorSnapshot s;
    return s;
}

void track_screens();

// Lists on the GUI thread, where Qt's screens live, and refreshes the snapshot.
std::vector<MonitorEntry> list_on_gui_thread() {
    std::vector<MonitorEntry> entries;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return entries;
    track_screens();
    int index = 1;
    for (QScreen* screen : ordered_screens())
        entries.push_back(entry_for(index++, screen));
    std::lock_guard lock(snapshot().m);
    snapshot().entries = entries;
    return entries;
}

void watch_screen(QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, qApp, [] { list_on_gui_thread(); });
    QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, qApp,
                     [] { list_on_gui_thread(); });
}

void track_screens() {
    if (snapshot().tracking)
        return;
    snapshot().tracking = true;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    for (QScreen* screen : QGuiApplication::screens())
        watch_screen(screen);
    QObject::connect(app, &QGuiApplication::screenAdded, app, [](QScreen* screen) {
        watch_screen(screen);
        list_on_gui_thread();
    });
    // Queued: the list is read once Qt has finished taking the screen away.
    QObject::connect(
        app, &QGuiApplication::screenRemoved, app, [] { list_on_gui_thread(); },
        Qt::QueuedConnection);
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, app,
                     [] { list_on_gui_thread(); });
}

// The snapshot is taken as soon as the application's event loop first runs, long before anyone
// asks for a screenshot. A new application starts from nothing: the old one's screens are gone.
void take_snapshot_at_start() {
    {
        std::lock_guard lock(snapshot().m);
        snapshot().entries.reset();
    }
    snapshot().tracking = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { list_on_gui_thread(); }, Qt::QueuedConnection);
}
Q_COREAPP_STARTUP_FUNCTION(take_snapshot_at_start)

QImage image_of(const platform::ScreenPixels& pixels) {
    // The image shares the platform's buffer; the copy of its owner goes when the image does.
    auto* owner = new std::shared_ptr<const std::uint8_t>(pixels.data);
    return QImage(
        pixels.data.get(), pixels.width, pixels.height, static_cast<qsizetype>(pixels.stride),
        QImage::Format_RGB32,
        [](void* p) { delete static_cast<std::shared_ptr<const std::uint8_t>*>(p); }, owner);
}

int resolve(const json& setting, const std::vector<MonitorEntry>& monitors) {
    return resolve_monitor_index(setting, monitors,
                                 [] { return platform::get_active_window_rect(); });
}

}  // namespace

std::vector<MonitorEntry> ScreenGrabber::monitors() {
    if (monitors_)
        return *monitors_;
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && QThread::currentThread() != app->thread()) {
        std::lock_guard lock(snapshot().m);
        if (snapshot().entries) {
            monitors_ = snapshot().entries;
            return *monitors_;
        }
    }
    // On the GUI thread, or before its first snapshot: ask it.
    std::vector<MonitorEntry> entries;
    const bool ran = run_on_gui_thread([&entries] { entries = list_on_gui_thread(); });
    if (!ran) {
        warn("Could not list monitors: the window thread did not answer");
        return entries;
    }
    monitors_ = entries;
    return entries;
}

QImage ScreenGrabber::grab(int index, std::string* error) {
    std::string reason;
    QImage image;
    const std::vector<MonitorEntry> entries = monitors();
    if (entries.empty()) {
        reason = "no screens";
    } else if (index < 1 || index > static_cast<int>(entries.size())) {
        reason = "no monitor " + std::to_string(index);
    } else {
        // Read straight from the desktop on this thread; the GUI thread is not involved.
        const MonitorEntry& m = entries[static_cast<std::size_t>(index - 1)];
        std::string platform_error;
        const auto pixels =
            platform::capture_screen_rect(m.left, m.top, m.width, m.height, &platform_error);
        if (pixels)
            image = image_of(*pixels);
        else
            reason = platform_error;
    }
    if (error != nullptr)
        *error = reason;
    return image;
}

std::vector<MonitorEntry> list_monitors(ScreenGrabber* grabber) {
    if (grabber != nullptr)
        return grabber->monitors();
    ScreenGrabber own;
    return own.monitors();
}

std::string monitor_label_for(const json& capture_monitor) {
    const std::vector<MonitorEntry> monitors = list_monitors();
    return label_for_index(monitors, resolve(capture_monitor, monitors));
}

QImage shrink_to_rgb(const QImage& pixels, int target_width, int target_height) {
    QImage source = pixels.format() == QImage::Format_RGB32
                        ? pixels
                        : pixels.convertToFormat(QImage::Format_RGB32);
    if (target_width == source.width() && target_height == source.height())
        return source.convertToFormat(QImage::Format_RGB888);
    // The fourth byte of RGB32 is padding, not alpha, so the channels are filtered as they are.
    const imaging::ImageView view{source.constBits(), source.width(), source.height(),
                                  static_cast<std::size_t>(source.bytesPerLine())};
    const imaging::RgbaImage out =
        imaging::resize_lanczos(view, target_width, target_height, imaging::AlphaMode::independent);
    QImage rgb(out.width, out.height, QImage::Format_RGB888);
    for (int y = 0; y < out.height; ++y) {
        const std::uint8_t* src = out.pixel(0, y);
        std::uint8_t* dst = rgb.scanLine(y);
        for (int x = 0; x < out.width; ++x, src += 4, dst += 3) {
            // RGB32 is 0xffRRGGBB in memory order B, G, R, x on every platform we build for.
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    return rgb;
}

std::optional<std::string> encode_png_base64(const QImage& image) {
    // Qt's PNG writer maps 0-100 onto zlib levels 0-9 (times 9 / 91); 20 is level 1. Its default
    // level 6 spends over four times as long on a noisy 1024x576 frame for about a fifth fewer
    // bytes, and the pixels come back the same either way.
    constexpr int kPngCompression = 20;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&buffer, "png");
    writer.setCompression(kPngCompression);
    if (!writer.write(image))
        return std::nullopt;
    const QByteArray encoded = bytes.toBase64();
    return std::string(encoded.constData(), static_cast<std::size_t>(encoded.size()));
}

std::optional<std::string> screenshot_payload(const QImage& pixels) {
    const int w = pixels.width();
    const int h = pixels.height();
    if (w <= 0 || h <= 0)
        return std::nullopt;
    const double scale = std::min(1.0, double(SCREENSHOT_MAX_DIM) / std::max(w, h));
    int tw = w, th = h;
    if (scale < 1.0) {
        tw = std::max(1, static_cast<int>(w * scale));
        th = std::max(1, static_cast<int>(h * scale));
    }
    return encode_png_base64(shrink_to_rgb(pixels, tw, th));
}

std::optional<std::string> capture_screenshot_b64(const json& capture_monitor) {
    ScreenGrabber grabber;
    const std::vector<MonitorEntry> monitors = list_monitors(&grabber);
    const int index = capture_index(monitors, resolve(capture_monitor, monitors));
    std::string error;
    const QImage pixels = grabber.grab(index, &error);
    if (pixels.isNull()) {
        warn("Screenshot capture failed: " + error);
        return std::nullopt;
    }
    auto payload = screenshot_payload(pixels);
    if (!payload)
        warn("Screenshot capture failed: PNG encoding failed");
    return payload;
}

std::optional<QImage> capture_preview_thumbnail(const json& capture_monitor, int max_width,
                                                int max_height) {
    ScreenGrabber grabber;
    const std::vector<MonitorEntry> monitors = list_monitors(&grabber);
    const int index = capture_index(monitors, resolve(capture_monitor, monitors));
    std::string error;
    const QImage pixels = grabber.grab(index, &error);
    if (pixels.isNull() || max_width < 1 || max_height < 1) {
        warn("Preview thumbnail capture failed: " + (error.empty() ? "empty box" : error));
        return std::nullopt;
    }
    const double scale =
        std::min({1.0, double(max_width) / pixels.width(), double(max_height) / pixels.height()});
    const int tw = std::max(1, static_cast<int>(pixels.width() * scale));
    const int th = std::max(1, static_cast<int>(pixels.height() * scale));
    return shrink_to_rgb(pixels, tw, th);
}

std::string _capture_status_text(std::optional<bool> live_toggle, const json& settings) {
    bool on = false;
    if (live_toggle) {
        on = *live_toggle;
    } else if (settings.is_object()) {
        const auto saved = settings.find("default_include_screen");
        on = saved != settings.end() && saved->is_boolean() && saved->get<bool>();
    }
    if (!on)
        return capture_status_text(false, std::nullopt);
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return capture_status_text(true, std::nullopt);
    return capture_status_text(
        true,
        monitor_label_for(settings.is_object() ? settings.value("capture_monitor", json("auto"))
                                               : json("auto")));
}

}  // namespace corvale
