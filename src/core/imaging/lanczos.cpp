#include "core/imaging/lanczos.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace corvale::imaging {

namespace {

constexpr double kSupport = 3.0;

// Contributions of source samples to each output sample along one axis.
struct Taps {
    std::vector<int> first;      // first source index per output index
    std::vector<int> count;      // number of source samples per output index
    std::vector<float> weights;  // count[i] weights per output index, at offset[i]
    std::vector<std::size_t> offset;
};

Taps make_taps(int in_size, int out_size) {
    Taps taps;
    taps.first.resize(out_size);
    taps.count.resize(out_size);
    taps.offset.resize(out_size);
    const double scale = double(in_size) / double(out_size);
    const double filter_scale = std::max(scale, 1.0);
    const double support = kSupport * filter_scale;
    std::vector<double> w;
    for (int out = 0; out < out_size; ++out) {
        const double center = (out + 0.5) * scale;
        int lo = int(center - support + 0.5);
        int hi = int(center + support + 0.5);
        lo = std::max(lo, 0);
        hi = std::min(hi, in_size);
        if (hi <= lo) {
            // Degenerate only for rounding at the far edge: take the nearest sample.
            lo = std::clamp(int(center), 0, in_size - 1);
            hi = lo + 1;
        }
        w.assign(std::size_t(hi - lo), 0.0);
        double total = 0.0;
        for (int i = lo; i < hi; ++i) {
            const double v = lanczos3((i - center + 0.5) / filter_scale);
            w[std::size_t(i - lo)] = v;
            total += v;
        }
        taps.first[out] = lo;
        taps.count[out] = hi - lo;
        taps.offset[out] = taps.weights.size();
        for (double v : w)
            taps.weights.push_back(float(total != 0.0 ? v / total : 0.0));
    }
    return taps;
}

inline std::uint32_t load_pixel(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// One source pixel as four filter-ready floats.
inline void to_linear(const std::uint8_t* p, AlphaMode mode, float* out) {
    if (mode == AlphaMode::straight) {
        const float a = p[3];
        const float k = a / 255.0f;
        out[0] = p[0] * k;
        out[1] = p[1] * k;
        out[2] = p[2] * k;
        out[3] = a;
    } else {
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        out[3] = p[3];
    }
}

inline std::uint8_t clamp_byte(float v) {
    const float r = std::nearbyint(v);
    return std::uint8_t(std::clamp(r, 0.0f, 255.0f));
}

inline void to_bytes(const float* in, AlphaMode mode, std::uint8_t* out) {
    float v[4] = {in[0], in[1], in[2], in[3]};
    if (mode != AlphaMode::independent && v[3] > 255.0f) {
        // Ringing pushed alpha past opaque: scale colour with it so the hue stays put.
        const float k = 255.0f / v[3];
        v[0] *= k, v[1] *= k, v[2] *= k, v[3] = 255.0f;
    }
    switch (mode) {
        case AlphaMode::straight: {
            const std::uint8_t a = clamp_byte(v[3]);
            out[3] = a;
            if (a == 0) {
                out[0] = out[1] = out[2] = 0;
                return;
            }
            const float k = 255.0f / std::max(v[3], 1e-6f);
            for (int c = 0; c < 3; ++c)
                out[c] = clamp_byte(v[c] * k);
            return;
        }
        case AlphaMode::premultiplied: {
            const std::uint8_t a = clamp_byte(v[3]);
            out[3] = a;
            for (int c = 0; c < 3; ++c)
                out[c] = std::min(clamp_byte(v[c]), a);
            return;
        }
        case AlphaMode::independent:
            for (int c = 0; c < 4; ++c)
                out[c] = clamp_byte(v[c]);
            return;
    }
}

// Filters one source row horizontally into out_width * 4 floats.
void filter_row(const std::uint8_t* row, int in_width, const Taps& taps, AlphaMode mode,
                std::vector<int>& run_end, float* out) {
    // run_end[x] = last index of the run of identical pixels that contains x.
    run_end.resize(std::size_t(in_width));
    run_end[std::size_t(in_width - 1)] = in_width - 1;
    for (int x = in_width - 2; x >= 0; --x) {
        run_end[std::size_t(x)] =
            load_pixel(row + std::size_t(x) * 4) == load_pixel(row + std::size_t(x + 1) * 4)
                ? run_end[std::size_t(x + 1)]
                : x;
    }
    const int out_width = int(taps.first.size());
    float px[4];
    for (int ox = 0; ox < out_width; ++ox) {
        const int lo = taps.first[std::size_t(ox)];
        const int n = taps.count[std::size_t(ox)];
        float* dst = out + std::size_t(ox) * 4;
        if (run_end[std::size_t(lo)] >= lo + n - 1) {
            // Flat under the whole kernel: the normalised weights give the pixel itself.
            to_linear(row + std::size_t(lo) * 4, mode, dst);
            continue;
        }
        const float* w = &taps.weights[taps.offset[std::size_t(ox)]];
        float acc[4] = {0, 0, 0, 0};
        for (int i = 0; i < n; ++i) {
            to_linear(row + std::size_t(lo + i) * 4, mode, px);
            acc[0] += w[i] * px[0];
            acc[1] += w[i] * px[1];
            acc[2] += w[i] * px[2];
            acc[3] += w[i] * px[3];
        }
        std::memcpy(dst, acc, sizeof acc);
    }
}

}  // namespace

double lanczos3(double x) {
    x = std::fabs(x);
    if (x >= kSupport)
        return 0.0;
    if (x < 1e-12)
        return 1.0;
    const double px = std::numbers::pi * x;
    return kSupport * std::sin(px) * std::sin(px / kSupport) / (px * px);
}

RgbaImage resize_lanczos(const ImageView& source, int width, int height, AlphaMode mode) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    RgbaImage out(width, height);
    if (source.data == nullptr || source.width <= 0 || source.height <= 0)
        return out;

    const Taps htaps = make_taps(source.width, width);
    const Taps vtaps = make_taps(source.height, height);
    const std::size_t row_bytes = std::size_t(source.width) * 4;
    auto src_row = [&](int y) { return source.data + std::size_t(y) * source.stride; };

    // Consecutive identical source rows share one filtered row.
    std::vector<int> group(std::size_t(source.height));
    int groups = 0;
    for (int y = 0; y < source.height; ++y) {
        if (y > 0 && std::memcmp(src_row(y), src_row(y - 1), row_bytes) == 0) {
            group[std::size_t(y)] = group[std::size_t(y - 1)];
        } else {
            group[std::size_t(y)] = groups++;
        }
    }

    // Only the groups some output row reads need filtering.
    std::vector<char> needed(std::size_t(groups), 0);
    for (int oy = 0; oy < height; ++oy) {
        const int lo = vtaps.first[std::size_t(oy)];
        const int n = vtaps.count[std::size_t(oy)];
        for (int i = 0; i < n; ++i)
            needed[std::size_t(group[std::size_t(lo + i)])] = 1;
    }
    const std::size_t line = std::size_t(width) * 4;
    std::vector<float> filtered(std::size_t(groups) * line);
    std::vector<int> run_end;
    for (int y = 0; y < source.height; ++y) {
        const int g = group[std::size_t(y)];
        if (!needed[std::size_t(g)] || (y > 0 && group[std::size_t(y - 1)] == g))
            continue;
        filter_row(src_row(y), source.width, htaps, mode, run_end,
                   &filtered[std::size_t(g) * line]);
    }

    int previous_flat_group = -1;
    std::vector<float> acc(line);
    for (int oy = 0; oy < height; ++oy) {
        const int lo = vtaps.first[std::size_t(oy)];
        const int n = vtaps.count[std::size_t(oy)];
        std::uint8_t* dst = out.pixel(0, oy);
        const int g0 = group[std::size_t(lo)];
        if (group[std::size_t(lo + n - 1)] == g0) {
            // Every source row under the kernel is the same row.
            if (g0 == previous_flat_group) {
                std::memcpy(dst, out.pixel(0, oy - 1), line);
            } else {
                const float* src = &filtered[std::size_t(g0) * line];
                for (int x = 0; x < width; ++x)
                    to_bytes(src + std::size_t(x) * 4, mode, dst + std::size_t(x) * 4);
            }
            previous_flat_group = g0;
            continue;
        }
        previous_flat_group = -1;
        std::fill(acc.begin(), acc.end(), 0.0f);
        const float* w = &vtaps.weights[vtaps.offset[std::size_t(oy)]];
        for (int i = 0; i < n; ++i) {
            const float* src = &filtered[std::size_t(group[std::size_t(lo + i)]) * line];
            const float wi = w[i];
            for (std::size_t k = 0; k < line; ++k)
                acc[k] += wi * src[k];
        }
        for (int x = 0; x < width; ++x)
            to_bytes(&acc[std::size_t(x) * 4], mode, dst + std::size_t(x) * 4);
    }
    return out;
}

}  // namespace corvale::imaging
