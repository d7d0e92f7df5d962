#include "platform/monitors.h"

#include <windows.h>

#include <cstdint>

namespace corvale::platform {

std::optional<MonitorWorkArea> monitor_work_area_at(int x, int y) {
    POINT point{x, y};
    HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    if (monitor == nullptr)
        return std::nullopt;
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info))
        return std::nullopt;
    MonitorWorkArea area;
    area.left = info.rcWork.left;
    area.top = info.rcWork.top;
    area.right = info.rcWork.right;
    area.bottom = info.rcWork.bottom;
    area.monitor_id = std::to_string(reinterpret_cast<std::uintptr_t>(monitor));
    return area;
}

}  // namespace corvale::platform
