#pragma once
// Lanczos-3 resampling of 8-bit four-channel images (icons, the painted shell, screenshots).
// Separable: a horizontal pass, then a vertical pass, with weights normalised per output pixel
// and the kernel widened by the reduction factor when shrinking, so downscaling filters
// instead of skipping pixels.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvale::imaging {

// How the fourth channel relates to the other three.
enum class AlphaMode {
    // Channel 3 is alpha and channels 0-2 are not multiplied by it: colours are premultiplied
    // for filtering so transparent pixels lend no colour to their neighbours.
    straight,
    // Channels 0-2 are already multiplied by alpha (Qt's ARGB32_Premultiplied): filtered as is.
    premultiplied,
    // Four unrelated channels (for example a colour surface with a separate mask in channel 3).
    independent,
};

// A borrowed view of pixels: 4 bytes a pixel, rows `stride` bytes apart.
struct ImageView {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
};

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4, rows packed

    RgbaImage() = default;
    RgbaImage(int w, int h) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h) * 4) {}
    ImageView view() const { return {pixels.data(), width, height, std::size_t(width) * 4}; }
    std::uint8_t* pixel(int x, int y) { return &pixels[(std::size_t(y) * width + x) * 4]; }
    const std::uint8_t* pixel(int x, int y) const {
        return &pixels[(std::size_t(y) * width + x) * 4];
    }
};

// The Lanczos-3 kernel: sinc(x) * sinc(x / 3) for |x| < 3, else 0.
double lanczos3(double x);

// Resizes `source` to width x height (each at least 1). An empty source gives a transparent
// image of the asked size. Runs of identical pixels and rows are recognised, so large flat
// surfaces cost little. Large sources are shared between two threads; the bytes are the same as
// from one.
RgbaImage resize_lanczos(const ImageView& source, int width, int height, AlphaMode mode);

}  // namespace corvale::imaging
