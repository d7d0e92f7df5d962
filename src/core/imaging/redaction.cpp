/*
 * Converts a rectangle given as fractions of an image into whole pixels, and overwrites pixel
 * rectangles with opaque black in the caller's buffer. The first step yields the rectangle type
 * the second takes, so marks drawn over a scaled view can be applied to the full-size pixels.
 */
#include "core/imaging/redaction.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace corvale::imaging {

PixelRect covered_pixels(const RelativeRect& rect, int width, int height) {
    const double l = std::min(rect.left, rect.right);
    const double r = std::max(rect.left, rect.right);
    const double t = std::min(rect.top, rect.bottom);
    const double b = std::max(rect.top, rect.bottom);
    // Flooring the near edge and ceiling the far one widens the mark: at width 100, 0.251 to 0.309
    // becomes 25 to 31, six pixels.
    const int x0 = std::clamp(static_cast<int>(std::floor(l * width)), 0, width);
    const int x1 = std::clamp(static_cast<int>(std::ceil(r * width)), 0, width);
    const int y0 = std::clamp(static_cast<int>(std::floor(t * height)), 0, height);
    const int y1 = std::clamp(static_cast<int>(std::ceil(b * height)), 0, height);
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

void black_out(std::uint8_t* pixels, int width, int height, std::size_t stride,
               const std::vector<PixelRect>& rects) {
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    for (const PixelRect& r : rects) {
        const int x0 = std::max(0, r.x);
        const int y0 = std::max(0, r.y);
        // The far edge is measured from the unclipped r.x: x = -5 with width 20 ends at 15, not
        // 20.
        const int x1 = std::min(width, r.x + std::max(0, r.width));
        const int y1 = std::min(height, r.y + std::max(0, r.height));
        if (x1 <= x0 || y1 <= y0)
            continue;
        // One black row, copied into every row of the rectangle.
        static constexpr std::uint8_t black[4] = {0, 0, 0, 0xff};
        std::uint8_t* first = pixels + std::size_t(y0) * stride + std::size_t(x0) * 4;
        const std::size_t bytes = std::size_t(x1 - x0) * 4;
        for (std::size_t i = 0; i < bytes; i += 4)
            std::memcpy(first + i, black, 4);
        for (int y = y0 + 1; y < y1; ++y)
            std::memcpy(pixels + std::size_t(y) * stride + std::size_t(x0) * 4, first, bytes);
    }
}

}  // namespace corvale::imaging
