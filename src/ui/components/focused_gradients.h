#pragma once
// The two gradient images: the accent hairline and the violet artwork of the context card.

#include <QImage>
#include <string_view>

#include "ui/components/focused_tokens.h"

namespace corvale {

// Opaque max(1, width) x max(1, height) image, a horizontal gradient from the accent to
// RGB (25, 220, 232). An unreadable accent counts as the default accent.
QImage draw_focused_accent_gradient(int width, int height = 2,
                                    std::string_view accent = DEFAULT_FOCUSED_ACCENT);

// The hero band artwork: rendered at twice the size with rounded corners of `radius`, then
// reduced with Lanczos resampling.
QImage draw_focused_context_gradient(int width = 292, int height = 108, int radius = 11);

}  // namespace corvale
