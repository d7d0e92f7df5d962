/*
 * Checks how fractional rectangles become whole pixels and how pixel rectangles are painted black
 * in a buffer of four bytes per pixel. The first test works on numbers alone; the second compares
 * every byte of a small buffer, so stray writes show up as well.
 */
#include "core/imaging/redaction.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvale::imaging {
namespace {

TEST(RedactionTest, CoveredPixelsRoundOutwardsAndClip) {
    struct Case {
        const char* name;
        RelativeRect rect;
        PixelRect want;
    };
    // Input is left, top, right, bottom; output is x, y, width, height. Vertically, 0.505 to
    // 0.7501 of 100 pixels is 50.5 to 75.01, widened to 50 to 76: height 26.
    const Case cases[] = {
        {"exact edges", {0.25, 0.5, 0.5, 0.75}, {25, 50, 25, 25}},
        {"partly covered pixels count", {0.251, 0.505, 0.499, 0.7501}, {25, 50, 25, 26}},
        {"dragged backwards", {0.5, 0.75, 0.25, 0.5}, {25, 50, 25, 25}},
        {"beyond the image", {-0.2, 0.9, 1.3, 1.5}, {0, 90, 100, 10}},
        {"outside", {1.1, 0.2, 1.4, 0.3}, {}},
        {"no area", {0.3, 0.3, 0.3, 0.6}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(covered_pixels(c.rect, 100, 100), c.want) << c.name;
}

TEST(RedactionTest, BlackOutPaintsOnlyTheRectanglesInsideTheImage) {
    const int w = 9, h = 7;
    const std::size_t stride = w * 4 + 8;  // padded rows stay untouched
    std::vector<std::uint8_t> pixels(stride * h, 0x7f);
    // The last two rectangles overhang the image: one leaves columns 7-8 of rows 5-6, the other
    // only pixel (0, 0).
    black_out(pixels.data(), w, h, stride, {{2, 1, 3, 2}, {7, 5, 10, 10}, {-3, -3, 4, 4}});
    for (int y = 0; y < h; ++y) {
        for (std::size_t i = 0; i < stride; ++i) {
            const std::uint8_t v = pixels[y * stride + i];
            const int x = static_cast<int>(i / 4);
            const bool in_image = i < std::size_t(w) * 4;
            const bool inside = in_image && ((x >= 2 && x < 5 && y >= 1 && y < 3) ||
                                             (x >= 7 && y >= 5) || (x == 0 && y == 0));
            const std::uint8_t want = inside ? (i % 4 == 3 ? 0xff : 0) : 0x7f;
            ASSERT_EQ(v, want) << "x " << x << " y " << y << " byte " << i % 4;
        }
    }
}

}  // namespace
}  // namespace corvale::imaging
