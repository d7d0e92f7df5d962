#pragma once
// The OS's own judgement that a window has stopped answering (the "ghost" window Windows draws
// over an application that does not pump its messages). Callable from any thread.

#include <cstdint>

namespace corvale::platform {

// True when the OS reports the window `window_handle` (a native window id) as hung. False for a
// window that is gone, for a failed query and on systems without such a judgement.
bool window_considered_hung(std::uintptr_t window_handle);

}  // namespace corvale::platform
