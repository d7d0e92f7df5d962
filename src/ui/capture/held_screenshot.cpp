/*
 * Captures a monitor and derives two images from it, a reduced one for the preview and a
 * blacked-out one for sending. Boxes are stored as fractions of the image, so those drawn on the
 * small copy fit the full-resolution pixels too. Redaction runs on the full pixels before the
 * payload is encoded, so what a box covers does not bleed into its surroundings when the image is
 * shrunk.
 */
#include "ui/capture/held_screenshot.h"

#include <algorithm>
#include <cstdio>

#include "core/game/monitor_choice.h"
#include "platform/window_utils.h"
#include "ui/game/screenshot.h"

namespace corvale {

QImage redacted_copy(const QImage& pixels, const std::vector<imaging::RelativeRect>& boxes) {
    QImage copy = pixels.convertToFormat(QImage::Format_RGB32);
    // Without boxes nothing is written, so the result may go on sharing its pixel memory with the
    // input.
    if (boxes.empty())
        return copy;
    std::vector<imaging::PixelRect> rects;
    rects.reserve(boxes.size());
    for (const imaging::RelativeRect& box : boxes)
        rects.push_back(imaging::covered_pixels(box, copy.width(), copy.height()));
    // bits() detaches: the platform's buffer and the preview's image are never written.
    imaging::black_out(copy.bits(), copy.width(), copy.height(),
                       static_cast<std::size_t>(copy.bytesPerLine()), rects);
    return copy;
}

std::optional<std::string> redacted_payload(const QImage& pixels,
                                            const std::vector<imaging::RelativeRect>& boxes) {
    if (pixels.isNull())
        return std::nullopt;
    return screenshot_payload(redacted_copy(pixels, boxes));
}

QImage display_copy(const QImage& pixels, QSize box) {
    if (pixels.isNull() || box.width() < 1 || box.height() < 1)
        return {};
    // A 3840x2160 capture in a 1344x700 box becomes 1244x700. An 800x600 one would grow to
    // 933x700, but boundedTo brings it back to 800x600, and it is then returned at its own size.
    const QSize fitted = pixels.size().scaled(box, Qt::KeepAspectRatio).boundedTo(pixels.size());
    if (fitted == pixels.size())
        return pixels.convertToFormat(QImage::Format_RGB32);
    return pixels.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::optional<HeldScreenshot> grab_for_preview(const json& capture_monitor, QSize display_max) {
    ScreenGrabber grabber;
    const std::vector<MonitorEntry> monitors = list_monitors(&grabber);
    const int index = capture_index(monitors, resolve_monitor_index(capture_monitor, monitors, [] {
                                        return platform::get_active_window_rect();
                                    }));
    std::string error;
    QImage pixels = grabber.grab(index, &error);
    if (pixels.isNull()) {
        std::printf("[WARNING] Screenshot capture failed: %s\n", error.c_str());
        std::fflush(stdout);
        return std::nullopt;
    }
    HeldScreenshot shot;
    // Monitor indexes count from 1 here, hence the minus one below. For an index outside the list
    // the rectangle stays empty, and the capture is still returned.
    if (index >= 1 && index <= static_cast<int>(monitors.size())) {
        const MonitorEntry& m = monitors[static_cast<std::size_t>(index - 1)];
        shot.monitor = QRect(m.left, m.top, m.width, m.height);
    }
    // Has to be made before the next line moves the pixels away.
    shot.display = display_copy(pixels, display_max);
    shot.pixels = std::move(pixels);
    return shot;
}

}  // namespace corvale
