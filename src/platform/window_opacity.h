#pragma once
// The opacity the desktop composites a top-level window with, read from the window itself: its
// _NET_WM_WINDOW_OPACITY property on X11, its layered attributes on Windows. The toolkit only
// knows what it last wrote, so a loss that happens behind its back shows only here.

#include <cstdint>
#include <optional>

namespace corvale::platform {

// 0..1 for the native window `window` (an X window id, an HWND); 1.0 when the window carries no
// opacity at all (drawn opaque). Absent when the window or its value cannot be read.
std::optional<double> read_window_opacity(std::uintptr_t window);

}  // namespace corvale::platform
