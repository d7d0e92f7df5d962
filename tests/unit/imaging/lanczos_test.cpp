// The resampler against a direct two-dimensional evaluation of the Lanczos-3 sum in double
// precision, written without the separable passes or the flat-run shortcuts.

#include "core/imaging/lanczos.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

using corvale::imaging::AlphaMode;
using corvale::imaging::resize_lanczos;
using corvale::imaging::RgbaImage;

// sinc(x) * sinc(x / 3), cut to zero from a distance of 3 on. At x = 0 the formula would be 0 / 0,
// so its limit of 1 is returned directly.
double reference_kernel(double x) {
    if (x == 0.0)
        return 1.0;
    if (std::fabs(x) >= 3.0)
        return 0.0;
    const double a = std::numbers::pi * x;
    const double b = a / 3.0;
    return (std::sin(a) / a) * (std::sin(b) / b);
}

// Normalised weights of every source sample for output index `o` along one axis.
std::vector<double> reference_weights(int in, int out, int o) {
    const double scale = double(in) / out;
    // When shrinking, the kernel is stretched by the scale so that it covers all source samples
    // that fall into one output pixel; when enlarging, it keeps its natural width. For 72 to 18
    // the scale is 4 and the kernel reaches 12 samples to each side.
    const double fs = std::max(1.0, scale);
    // Positions are taken at pixel centres, hence the halves. With a scale of 4, output 0 is
    // centred at 2.0, and source 0 lies at (0.5 - 2.0) / 4 = -0.375.
    const double center = (o + 0.5) * scale;
    std::vector<double> w(static_cast<std::size_t>(in));
    double sum = 0;
    for (int i = 0; i < in; ++i) {
        w[std::size_t(i)] = reference_kernel((i + 0.5 - center) / fs);
        sum += w[std::size_t(i)];
    }
    // Makes the weights sum to 1 also at the borders, where part of the kernel falls outside the
    // image. Without it, flat areas would change brightness there.
    for (double& v : w)
        v /= sum;
    return w;
}

// Premultiplied result in double, channels 0-2 scaled by alpha / 255 when `straight`.
void reference_pixel(const RgbaImage& src, int w, int h, int ox, int oy, bool straight,
                     double out[4]) {
    const auto wx = reference_weights(src.width, w, ox);
    const auto wy = reference_weights(src.height, h, oy);
    for (int c = 0; c < 4; ++c)
        out[c] = 0;
    // Visits the whole source for a single output pixel. That is slow but leaves little room for
    // error, and it is why the large image is only sampled at chosen points.
    for (int y = 0; y < src.height; ++y) {
        for (int x = 0; x < src.width; ++x) {
            const double k = wx[std::size_t(x)] * wy[std::size_t(y)];
            // Saves time only: a term with zero weight adds nothing.
            if (k == 0)
                continue;
            const auto* p = src.pixel(x, y);
            const double a = p[3];
            for (int c = 0; c < 3; ++c)
                out[c] += k * (straight ? p[c] * a / 255.0 : p[c]);
            out[3] += k * a;
        }
    }
}

RgbaImage noise(int w, int h, unsigned seed, bool opaque) {
    std::mt19937 rng(seed);
    RgbaImage img(w, h);
    // The standard fixes the sequence of mt19937 for a given seed, so each run and platform gets
    // the same image.
    for (auto& b : img.pixels)
        b = std::uint8_t(rng() & 0xFF);
    // Done after the fill, so the colours match those of a non-opaque image with the same seed.
    if (opaque) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.pixel(x, y)[3] = 255;
    }
    return img;
}

// Large flat areas with a few hard edges: the shape of a painted window surface.
RgbaImage blocks(int w, int h) {
    RgbaImage img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            auto* p = img.pixel(x, y);
            const bool band = y < h / 4;
            const bool line = y == h / 4;
            const bool edge = x < 3 || x >= w - 3 || y < 3 || y >= h - 3;
            // The border wins over the line, the line over the band and the band over the ground.
            // The highest value is 200, so the additions below stay within a byte.
            const std::uint8_t v = edge ? 36 : line ? 200 : band ? 21 : 12;
            p[0] = v;
            p[1] = std::uint8_t(v + 3);
            p[2] = std::uint8_t(v + 9);
            // The transparent first row and column put a step in alpha right beside the flat
            // areas.
            p[3] = (x == 0 || y == 0) ? 0 : 255;
        }
    }
    return img;
}

struct Case {
    const char* name;
    RgbaImage source;
    int width;
    int height;
};

// The ASSERT macros need a void function and leave only this helper, so the caller carries on with
// its next case.
void expect_matches_reference(const Case& c) {
    const RgbaImage out = resize_lanczos(c.source.view(), c.width, c.height, AlphaMode::straight);
    ASSERT_EQ(out.width, c.width);
    ASSERT_EQ(out.height, c.height);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            double ref[4];
            reference_pixel(c.source, c.width, c.height, x, y, true, ref);
            // The kernel has negative lobes, so a sum next to a hard edge can fall below 0 or rise
            // above 255.
            const double alpha = std::clamp(ref[3], 0.0, 255.0);
            const auto* p = out.pixel(x, y);
            ASSERT_NEAR(p[3], std::round(alpha), 1.0) << c.name << " alpha at " << x << "," << y;
            if (alpha < 16)
                continue;  // colour of a nearly transparent pixel carries no weight
            for (int ch = 0; ch < 3; ++ch) {
                // Undoes the alpha weighting of the reference: a colour of 200 at alpha 127.5 was
                // summed as 100, and 100 * 255 / 127.5 is 200 again. The check above keeps the
                // divisor at 16 or more.
                const double colour = std::clamp(ref[ch] * 255.0 / ref[3], 0.0, 255.0);
                ASSERT_NEAR(p[ch], std::round(colour), 1.0)
                    << c.name << " channel " << ch << " at " << x << "," << y;
            }
        }
    }
}

TEST(LanczosResize, MatchesDirectEvaluation) {
    // The mixed case shrinks 40 columns to 13 while it enlarges 10 rows to 25, so each axis needs
    // its own kernel width.
    const Case cases[] = {
        {"noise down 3.4x", noise(37, 23, 1, false), 11, 7},
        {"noise down by 4 (icon)", noise(72, 72, 2, false), 18, 18},
        {"noise up", noise(9, 7, 3, true), 23, 16},
        {"noise mixed axes", noise(40, 10, 4, true), 13, 25},
        {"flat blocks down by 3", blocks(90, 60), 30, 20},
        {"flat blocks odd factor", blocks(101, 67), 29, 31},
    };
    for (const Case& c : cases)
        expect_matches_reference(c);
}

// Channels filtered as they are: each one the rounded, clamped direct sum.
void expect_independent_matches(const RgbaImage& source, const RgbaImage& out, int x, int y,
                                const char* name) {
    double ref[4];
    // With straight off, the colours are summed without regard to alpha, and alpha is a fourth
    // channel like the others.
    reference_pixel(source, out.width, out.height, x, y, false, ref);
    const auto* p = out.pixel(x, y);
    for (int ch = 0; ch < 4; ++ch) {
        ASSERT_NEAR(p[ch], std::round(std::clamp(ref[ch], 0.0, 255.0)), 1.0)
            << name << " channel " << ch << " at " << x << "," << y;
    }
}

TEST(LanczosResize, IndependentChannelsMatchDirectEvaluation) {
    // With a single source column, each output column has one weight, which normalising turns into
    // 1; only the vertical axis is filtered then.
    const Case cases[] = {
        {"screen-like factor 3.75", noise(150, 45, 11, false), 40, 12},
        {"odd source width", noise(37, 23, 12, false), 11, 7},
        {"single column", noise(1, 9, 13, false), 3, 4},
        {"tiny upscale", noise(2, 2, 14, false), 7, 5},
        {"upscale", noise(9, 7, 15, false), 23, 16},
        {"flat blocks", blocks(101, 67), 29, 31},
    };
    for (const Case& c : cases) {
        const RgbaImage out =
            resize_lanczos(c.source.view(), c.width, c.height, AlphaMode::independent);
        ASSERT_EQ(out.width, c.width);
        ASSERT_EQ(out.height, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                expect_independent_matches(c.source, out, x, y, c.name);
    }
}

TEST(LanczosResize, LargeImageMatchesDirectEvaluationOnEveryBand) {
    // Big enough to be shared between threads: rows on both sides of the middle, the edges and
    // a stride wider than the pixels.
    const int w = 1200, h = 900;
    const RgbaImage packed = noise(w, h, 16, false);
    // Each row has five extra pixels of filler, so the stride is 1205 * 4 = 4820 bytes for 4800
    // bytes of pixels. Code that took the width for the stride would mix filler into the result
    // and shift the rows.
    std::vector<std::uint8_t> padded(std::size_t(w + 5) * 4 * h, 0xAB);
    for (int y = 0; y < h; ++y)
        std::copy_n(packed.pixel(0, y), std::size_t(w) * 4, &padded[std::size_t(y) * (w + 5) * 4]);
    const corvale::imaging::ImageView view{padded.data(), w, h, std::size_t(w + 5) * 4};
    const RgbaImage out = resize_lanczos(view, 320, 240, AlphaMode::independent);
    ASSERT_EQ(out.width, 320);
    ASSERT_EQ(out.height, 240);
    // Rows 119 to 121 lie around the middle of 240 and the others at the outer edges. The
    // reference uses the packed copy, which holds the same pixels without filler.
    for (int y : {0, 1, 119, 120, 121, 239})
        for (int x : {0, 1, 160, 318, 319})
            expect_independent_matches(packed, out, x, y, "large");
}

TEST(LanczosResize, SameSizeIsExact) {
    // At equal size the sample distances are whole numbers, where the kernel is 1 at zero and 0
    // elsewhere, so the pixels must return unchanged. The straight mode gets an opaque image,
    // because colour under zero alpha cannot be recovered after weighting.
    const RgbaImage src = noise(17, 9, 5, false);
    EXPECT_EQ(resize_lanczos(src.view(), 17, 9, AlphaMode::independent).pixels, src.pixels);
    const RgbaImage opaque = noise(17, 9, 6, true);
    EXPECT_EQ(resize_lanczos(opaque.view(), 17, 9, AlphaMode::straight).pixels, opaque.pixels);
}

TEST(LanczosResize, FlatImageStaysFlat) {
    // The weights sum to 1, so a constant colour has to survive exactly; the comparison below
    // allows no tolerance, and neither axis divides evenly in both directions.
    RgbaImage src(64, 48);
    for (int i = 0; i < 64 * 48; ++i) {
        src.pixels[std::size_t(i) * 4 + 0] = 12;
        src.pixels[std::size_t(i) * 4 + 1] = 15;
        src.pixels[std::size_t(i) * 4 + 2] = 22;
        src.pixels[std::size_t(i) * 4 + 3] = 255;
    }
    const RgbaImage out = resize_lanczos(src.view(), 21, 16, AlphaMode::straight);
    for (int i = 0; i < 21 * 16; ++i) {
        ASSERT_EQ(out.pixels[std::size_t(i) * 4 + 0], 12);
        ASSERT_EQ(out.pixels[std::size_t(i) * 4 + 1], 15);
        ASSERT_EQ(out.pixels[std::size_t(i) * 4 + 2], 22);
        ASSERT_EQ(out.pixels[std::size_t(i) * 4 + 3], 255);
    }
}

TEST(LanczosResize, TransparentPixelsLendNoColour) {
    // Left half: fully transparent but red underneath; right half: opaque blue.
    RgbaImage src(40, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 40; ++x) {
            auto* p = src.pixel(x, y);
            if (x < 20) {
                p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 0;
            } else {
                p[0] = 0, p[1] = 0, p[2] = 255, p[3] = 255;
            }
        }
    }
    const RgbaImage out = resize_lanczos(src.view(), 10, 2, AlphaMode::straight);
    for (int x = 0; x < 10; ++x) {
        const auto* p = out.pixel(x, 0);
        // The factor of 4 makes the kernel reach 12 source columns to each side, so output columns
        // near the middle mix both halves. Columns with almost no alpha are skipped, and a red of
        // 2 leaves room for rounding.
        if (p[3] >= 8) {
            EXPECT_LE(p[0], 2) << "red bled into column " << x;
        }
    }
}

TEST(LanczosResize, PremultipliedColourNeverExceedsAlpha) {
    RgbaImage src = noise(30, 30, 7, false);
    // Limits each colour to its alpha, which turns the 30 * 30 noise pixels into valid
    // premultiplied input.
    for (int i = 0; i < 900; ++i) {
        auto* p = &src.pixels[std::size_t(i) * 4];
        for (int c = 0; c < 3; ++c)
            p[c] = std::min(p[c], p[3]);
    }
    // The negative lobes could lift a colour sum above the alpha sum, so the output has to be
    // limited as well, not only the input.
    const RgbaImage out = resize_lanczos(src.view(), 7, 11, AlphaMode::premultiplied);
    for (int i = 0; i < 77; ++i) {
        const auto* p = &out.pixels[std::size_t(i) * 4];
        for (int c = 0; c < 3; ++c)
            ASSERT_LE(p[c], p[3]);
    }
}

TEST(LanczosResize, EmptySourceAndZeroTargetSize) {
    // An empty view still gives an image of the requested size, with all bytes zero.
    const RgbaImage out = resize_lanczos({}, 5, 3, AlphaMode::straight);
    EXPECT_EQ(out.width, 5);
    EXPECT_EQ(out.height, 3);
    for (auto b : out.pixels)
        EXPECT_EQ(b, 0);
    const RgbaImage src = noise(4, 4, 8, true);
    // Target sizes below 1, negative ones included, are raised to 1.
    const RgbaImage tiny = resize_lanczos(src.view(), 0, -3, AlphaMode::straight);
    EXPECT_EQ(tiny.width, 1);
    EXPECT_EQ(tiny.height, 1);
}

}  // namespace
