// The work area of the nearest monitor through MonitorFromPoint and GetMonitorInfoW.

#include "platform/monitors.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/launcher/launcher_position.h"

namespace corvale {
namespace {

TEST(MonitorWorkArea, NearestMonitorsWorkRectangleAndHandle) {
    const int vx = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const auto inside = platform::monitor_work_area_at(vx + 5, vy + 5);
    ASSERT_TRUE(inside.has_value());
    EXPECT_GT(inside->right, inside->left);
    EXPECT_GT(inside->bottom, inside->top);
    // The work rectangle lies within its monitor, which the point is on.
    HMONITOR monitor = MonitorFromPoint(POINT{vx + 5, vy + 5}, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetMonitorInfoW(monitor, &info));
    EXPECT_GE(inside->left, info.rcMonitor.left);
    EXPECT_LE(inside->right, info.rcMonitor.right);
    EXPECT_EQ(inside->monitor_id, std::to_string(reinterpret_cast<std::uintptr_t>(monitor)));
    EXPECT_NE(inside->monitor_id.find_first_not_of("0123456789"), 0u);

    // A point far off every screen takes the nearest monitor rather than failing.
    const auto far_off = platform::monitor_work_area_at(vx - 100000, vy - 100000);
    ASSERT_TRUE(far_off.has_value());
    EXPECT_GT(far_off->right, far_off->left);

    // The launcher's query reads the same rectangle.
    const launcher::MonitorArea area = launcher::work_area_for_point(vx + 5, vy + 5);
    EXPECT_EQ(area.area,
              (launcher::WorkArea{inside->left, inside->top, inside->right, inside->bottom}));
    EXPECT_EQ(area.monitor_id, inside->monitor_id);
}

}  // namespace
}  // namespace corvale
