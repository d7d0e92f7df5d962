#pragma once
// Which monitor a screenshot is taken of: the fixed number from the settings, or the monitor the
// foreground window overlaps most.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/app/config.h"
#include "platform/window_utils.h"

namespace corvale {

struct MonitorEntry {
    int index = 0;  // 1..N, 1 is the primary monitor
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::string label;
};

// "Monitor {index} ({width}x{height})".
std::string monitor_label(int index, int width, int height);
MonitorEntry make_monitor_entry(int index, int left, int top, int width, int height);

// Area shared by two (left, top, right, bottom) rectangles; 0 when they do not meet.
long long overlap_area(const platform::WindowRect& a, const platform::WindowRect& b);

// No monitors or no window: 1. One monitor: its index. Otherwise the monitor with the largest
// overlap, the earlier one on ties (so a window on no monitor gives the first).
int choose_monitor_auto(const std::vector<MonitorEntry>& monitors,
                        const std::optional<platform::WindowRect>& window);

// The whole number a `capture_monitor` value names: a number, or text holding one. Absent for
// "auto", a missing value, or anything that does not convert (which means automatic choice).
std::optional<int> monitor_setting_number(const json& value);

// The index the setting resolves to now. `window_rect` is asked only for the automatic choice.
int resolve_monitor_index(const json& setting, const std::vector<MonitorEntry>& monitors,
                          const std::function<std::optional<platform::WindowRect>()>& window_rect);

// The label of the monitor with `index`, or "Unknown monitor".
std::string label_for_index(const std::vector<MonitorEntry>& monitors, int index);

// Index used for a capture: `index` when it names a monitor, else 1.
int capture_index(const std::vector<MonitorEntry>& monitors, int index);

// The top bar's capture text: "SCREEN OFF", or the label cut to 28 characters and upper-cased.
std::string capture_status_text(bool screen_on, const std::optional<std::string>& monitor_label);

}  // namespace corvale
