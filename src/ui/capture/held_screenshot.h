#pragma once
// A capture held for the next question: the monitor's full-resolution pixels, the boxes the
// player blacked out, and the reduced copy the preview shows.

#include <QImage>
#include <QRect>
#include <optional>
#include <string>
#include <vector>

#include "core/app/config.h"
#include "core/imaging/redaction.h"

namespace corvale {

struct HeldScreenshot {
    QImage pixels;   // full resolution, RGB32
    QImage display;  // the same, reduced to the preview's size
    QRect monitor;   // where it was taken, in desktop pixels
    std::vector<imaging::RelativeRect> boxes;
};

// The pixels with every box painted black (a copy; `pixels` stays as it is).
QImage redacted_copy(const QImage& pixels, const std::vector<imaging::RelativeRect>& boxes);

// The screenshot payload of the held capture: boxes blacked out at full resolution first, then
// the usual shrink and encoding.
std::optional<std::string> redacted_payload(const QImage& pixels,
                                            const std::vector<imaging::RelativeRect>& boxes);

// Grabs the monitor the `capture_monitor` setting resolves to now, on the calling thread, and
// reduces a copy to fit display_max (never enlarged). Absent on failure, with
// "[WARNING] Screenshot capture failed: …".
std::optional<HeldScreenshot> grab_for_preview(const json& capture_monitor, QSize display_max);

// The reduced copy of `pixels` that fits in `box`, never enlarged.
QImage display_copy(const QImage& pixels, QSize box);

}  // namespace corvale
