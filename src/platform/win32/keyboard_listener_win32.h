#pragma once
// Translation of low-level keyboard hook data into the listener's key events, kept apart from
// the hook thread so it can be checked on its own.

#include <windows.h>

#include <optional>
#include <string>

#include "platform/keyboard_listener.h"

namespace corvale::platform::win32 {

// The listener's name for a virtual-key code; `flags` are the hook's KBDLLHOOKSTRUCT flags (the
// extended-key bit tells right Ctrl/Alt from left when only the generic code is given). Empty
// for keys without a fixed name (punctuation, which depends on the layout).
std::string key_name_for_vk(DWORD vk, DWORD flags);

// The event for one hook message (WM_KEYDOWN, WM_SYSKEYDOWN, WM_KEYUP, WM_SYSKEYUP); absent for
// other messages and for keys without a name. Punctuation keys take the character of the
// current layout.
std::optional<KeyEvent> key_event_from_hook(WPARAM message, DWORD vk, DWORD scan_code, DWORD flags);

}  // namespace corvale::platform::win32
