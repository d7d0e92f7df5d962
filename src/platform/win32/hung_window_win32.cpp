#include <windows.h>

#include "platform/hung_window.h"

namespace corvale::platform {

bool window_considered_hung(std::uintptr_t window_handle) {
    HWND window = reinterpret_cast<HWND>(window_handle);
    // IsHungAppWindow sends nothing to the window, so asking never waits on a stuck thread.
    return window != nullptr && ::IsWindow(window) && ::IsHungAppWindow(window);
}

}  // namespace corvale::platform
