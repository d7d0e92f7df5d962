// clang-format off
#include <windows.h>
#include <shellapi.h>
#include <dwmapi.h>
// clang-format on

#include <cstdlib>

#include "platform/fullscreen_state.h"

namespace corvale::platform {

namespace {

QUERY_USER_NOTIFICATION_STATE notification_state() {
    if (const char* fake = std::getenv("CORVALE_TEST_NOTIFICATION_STATE"); fake && *fake)
        return static_cast<QUERY_USER_NOTIFICATION_STATE>(std::atoi(fake));
    QUERY_USER_NOTIFICATION_STATE state{};
    if (FAILED(SHQueryUserNotificationState(&state)))
        return QUERY_USER_NOTIFICATION_STATE{};
    return state;
}

// The foreground window fills its monitor to the pixel while nothing composes the desktop.
bool covers_monitor_uncomposed(HWND window) {
    if (window == GetShellWindow() || window == GetDesktopWindow())
        return false;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == GetCurrentProcessId())
        return false;
    RECT rect;
    if (!GetWindowRect(window, &rect))
        return false;
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info))
        return false;
    const RECT& m = info.rcMonitor;
    if (rect.left != m.left || rect.top != m.top || rect.right != m.right ||
        rect.bottom != m.bottom)
        return false;
    BOOL composed = TRUE;
    if (FAILED(DwmIsCompositionEnabled(&composed)))
        return false;
    return !composed;
}

}  // namespace

bool is_foreground_exclusive_fullscreen() {
    if (notification_state() == QUNS_RUNNING_D3D_FULL_SCREEN)
        return true;
    HWND window = GetForegroundWindow();
    return window != nullptr && covers_monitor_uncomposed(window);
}

}  // namespace corvale::platform
