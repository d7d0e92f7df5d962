/*
 * Answers false for every window handle, so none counts as hung.
 */
#include "platform/hung_window.h"

namespace corvale::platform {

bool window_considered_hung(std::uintptr_t) {
    return false;
}

}  // namespace corvale::platform
