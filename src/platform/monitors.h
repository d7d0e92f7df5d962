#pragma once
// The work area (the monitor minus the taskbar and docks) of the monitor nearest a point of the
// virtual screen. Asked of the OS on every call, so a monitor added or removed is seen at once.

#include <optional>
#include <string>

namespace corvale::platform {

struct MonitorWorkArea {
    // Virtual-screen pixels; right and bottom exclusive.
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    // Names the monitor for the settings file (Windows: the HMONITOR's value in decimal; X11:
    // the RandR monitor's name).
    std::string monitor_id;
};

// Absent when the OS cannot say (no display, no such facility).
std::optional<MonitorWorkArea> monitor_work_area_at(int x, int y);

}  // namespace corvale::platform
