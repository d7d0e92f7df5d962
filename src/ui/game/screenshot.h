#pragma once
// Screenshots of one monitor for questions and squad notes, the monitor list and labels, and the
// small preview of the settings screen.
//
// Captures run on workers and never wait for the GUI thread: the monitor list comes from a
// snapshot the GUI thread keeps current from Qt's screens (asked for directly, waiting up to
// GRAB_TIMEOUT_MS, only before its first snapshot), and the pixels are read through the platform
// layer on the calling thread, which also shrinks and encodes them.

#include <QImage>
#include <optional>
#include <string>
#include <vector>

#include "core/app/config.h"
#include "core/game/monitor_choice.h"

namespace corvale {

inline constexpr int GRAB_TIMEOUT_MS = 5000;

class ScreenGrabber {
  public:
    ScreenGrabber() = default;
    ScreenGrabber(const ScreenGrabber&) = delete;
    ScreenGrabber& operator=(const ScreenGrabber&) = delete;

    // The monitors in index order (1 is the primary); empty on failure.
    std::vector<MonitorEntry> monitors();
    // The pixels of monitor `index` (1..N) as Format_RGB32, read on the calling thread; a null
    // image on failure. `error` receives the reason.
    QImage grab(int index, std::string* error = nullptr);

  private:
    std::optional<std::vector<MonitorEntry>> monitors_;
};

// The monitor entries; on failure "[WARNING] Could not list monitors: …" and what was gathered.
std::vector<MonitorEntry> list_monitors(ScreenGrabber* grabber = nullptr);

// The label of the monitor the setting resolves to now, or "Unknown monitor".
std::string monitor_label_for(const json& capture_monitor = "auto");

// Base64 PNG (RGB, longer edge at most SCREENSHOT_MAX_DIM) of the resolved monitor; absent on
// any failure, with "[WARNING] Screenshot capture failed: …".
std::optional<std::string> capture_screenshot_b64(const json& capture_monitor = "auto");

// An RGB image of the resolved monitor that fits in max_width x max_height (never enlarged);
// absent on failure, with "[WARNING] Preview thumbnail capture failed: …".
std::optional<QImage> capture_preview_thumbnail(const json& capture_monitor = "auto",
                                                int max_width = 232, int max_height = 130);

// Grabbed pixels (any format) resized with Lanczos to the given size, as RGB888.
QImage shrink_to_rgb(const QImage& pixels, int target_width, int target_height);

// PNG bytes of `image`, Base64-encoded; absent when encoding fails.
std::optional<std::string> encode_png_base64(const QImage& image);

// Shrinks to SCREENSHOT_MAX_DIM and encodes: the screenshot payload for a grabbed image.
std::optional<std::string> screenshot_payload(const QImage& pixels);

// The capture status of the expanded top bar. `live_toggle` is the ask surface's screen toggle
// when one exists; without it the saved `default_include_screen` setting decides.
std::string _capture_status_text(std::optional<bool> live_toggle, const json& settings);

}  // namespace corvale
