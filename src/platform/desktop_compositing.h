#pragma once
// Whether the desktop composites windows, so per-pixel alpha shows what lies behind a window.
// Without it a translucent window's clear pixels are drawn black, and a window that must look
// round has to be cut to its shape instead.

namespace corvale::platform {

// X11: a compositing manager owns _NET_WM_CM_S<screen>. Windows: always (layered windows carry
// per-pixel alpha with or without the desktop window manager).
bool desktop_composites();

}  // namespace corvale::platform
