#pragma once
// The foreground window and the process that owns it, read through the desktop's own means
// (Win32 on Windows, EWMH properties on X11). Every query is best-effort and bounded in time: a
// failure, a vanished window or process, or a peer that does not answer gives the empty value.
// Callable from any thread; queries of different threads are serialised.

#include <cstdint>
#include <optional>
#include <string>

namespace corvale::platform {

// Screen pixels: left, top, right, bottom (the window's outer frame).
struct WindowRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// The foreground window's title as UTF-8 (invalid sequences replaced), surrounding whitespace
// removed; "" when there is none.
std::string get_active_window_title();

// Case-folded executable file name of the foreground window's process ("" on failure). For a
// Windows program run by Wine (Proton included) this is the name of the .exe it runs.
std::string get_active_process_name();

// Case-folded full path of that executable ("" on failure). For a Wine program the Windows
// path of the .exe, with backslashes.
std::string get_active_process_path();

// True when the foreground window belongs to this process.
bool is_own_process_foreground();

// Whose window is in front: nobody's (no window, the root or desktop window, or the desktop
// cannot be asked), this process's, or another process's.
enum class ForegroundOwner { nobody, own_process, other_process };
ForegroundOwner get_foreground_owner();

// The foreground window's frame rectangle; absent on failure.
std::optional<WindowRect> get_active_window_rect();

// Releases any cursor confinement and gives the window `window_handle` (a native window id)
// the foreground. Failures are ignored.
void force_foreground_and_free_mouse(std::uintptr_t window_handle);

// How long one native query may wait for the desktop before it gives up.
inline constexpr int WINDOW_QUERY_TIMEOUT_MS = 500;

}  // namespace corvale::platform
