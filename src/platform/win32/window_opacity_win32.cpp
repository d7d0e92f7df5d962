// A window's opacity on Windows: the alpha of its layered attributes. A window that lost the
// layered style is drawn opaque (1.0). A layered window drawn with UpdateLayeredWindow keeps its
// alpha where no call can read it back; that is "cannot be read".

#include <windows.h>

#include "platform/window_opacity.h"

namespace corvale::platform {

std::optional<double> read_window_opacity(std::uintptr_t window) {
    HWND hwnd = reinterpret_cast<HWND>(window);
    if (hwnd == nullptr || !IsWindow(hwnd))
        return std::nullopt;
    if ((GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) == 0)
        return 1.0;
    COLORREF key = 0;
    BYTE alpha = 255;
    DWORD flags = 0;
    if (!GetLayeredWindowAttributes(hwnd, &key, &alpha, &flags))
        return std::nullopt;
    return (flags & LWA_ALPHA) != 0 ? alpha / 255.0 : 1.0;
}

}  // namespace corvale::platform
