#pragma once
// Screen pixels read without the widget toolkit, so a worker can grab a monitor while the UI
// thread goes on. Every call opens and closes its own connection to the desktop (never the
// toolkit's), so calls on different threads share nothing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace corvale::platform {

struct ScreenPixels {
    int width = 0;
    int height = 0;
    std::size_t stride = 0;  // bytes per row
    // Rows top to bottom; per pixel the bytes B, G, R and one unused byte.
    std::shared_ptr<const std::uint8_t> data;
};

// The pixels of the rectangle at (left, top), width x height, in the desktop's own coordinates
// (the root window on X11, the virtual screen on Windows; a monitor left of the primary has a
// negative left). The rectangle must lie on the desktop. Absent on failure, with the reason in
// `error`.
std::optional<ScreenPixels> capture_screen_rect(int left, int top, int width, int height,
                                                std::string* error = nullptr);

}  // namespace corvale::platform
