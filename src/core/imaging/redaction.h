#pragma once
// Local redaction of a capture: rectangles the player marked are painted black in the
// full-resolution pixels, before any resampling or encoding, so nothing of them leaves the
// machine.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvale::imaging {

// A rectangle in image pixels: left, top, width, height.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

// A rectangle as fractions of the image's width and height (0..1), as drawn over a scaled view.
struct RelativeRect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// The pixels `rect` touches in an image of width x height: edges rounded outwards, so a pixel
// partly inside is covered too, and clipped to the image. Empty when nothing is inside.
PixelRect covered_pixels(const RelativeRect& rect, int width, int height);

// Paints every rectangle black in 4-byte pixels (B, G, R, x): the three colour bytes become 0
// and the fourth 0xff. Rectangles are clipped to the image.
void black_out(std::uint8_t* pixels, int width, int height, std::size_t stride,
               const std::vector<PixelRect>& rects);

}  // namespace corvale::imaging
