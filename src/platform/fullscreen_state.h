#pragma once
// Whether the foreground window runs in exclusive fullscreen, where the desktop does not compose
// other windows over it, so a translucent overlay cannot be seen above it.
//
// X11: the active window is fullscreen (_NET_WM_STATE_FULLSCREEN) and asks the compositor to
// leave it unredirected (_NET_WM_BYPASS_COMPOSITOR = 1). Windows: the shell's notification state
// is "running a Direct3D full-screen application", or the foreground window covers its monitor
// exactly while desktop composition is off. The Windows state can be replaced for tests with the
// environment variable CORVALE_TEST_NOTIFICATION_STATE (the QUERY_USER_NOTIFICATION_STATE
// number). Best-effort and bounded in time: false when the desktop cannot be asked.

namespace corvale::platform {

bool is_foreground_exclusive_fullscreen();

}  // namespace corvale::platform
