#include "core/imaging/lanczos.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <system_error>
#include <thread>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define CORVALE_LANCZOS_SSE2 1
#include <emmintrin.h>
#endif

namespace corvale::imaging {

namespace {

constexpr double kSupport = 3.0;

// Contributions of source samples to each output sample along one axis, worked out once per
// resize so the passes only multiply and add.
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

// The horizontal weights in 16-bit fixed point, laid out for multiplying two source pixels at
// once: per output index, ceil(count / 2) pairs of 8 values (w0, w1, w0, w1, ...), the last
// pair of an odd count padded with a zero weight. Integer sums are exact, so every build gives
// the same bytes.
struct FixedTaps {
    int shift = 0;                         // weights are scaled by 2^shift
    float unscale = 1.0f;                  // 2^-shift
    std::vector<std::size_t> pair_offset;  // in int16 values, per output index
    std::vector<std::int16_t> pairs;
};

// Weights this close to the float ones keep the result within a small fraction of a level.
constexpr int kMinShift = 14;
constexpr int kMaxShift = 20;

std::optional<FixedTaps> make_fixed_taps(const Taps& taps) {
    float largest = 0.0f;
    for (float w : taps.weights)
        largest = std::max(largest, std::fabs(w));
    // Room for the largest weight in an int16 and for every sum of 255 * weights in an int32.
    int shift = kMaxShift;
    while (shift >= kMinShift && double(largest) * double(1 << shift) > 32767.0)
        --shift;
    if (shift < kMinShift)
        return std::nullopt;  // an edge with wild normalised weights: the float pass copes
    const int out_size = int(taps.first.size());
    for (int o = 0; o < out_size; ++o) {
        double magnitude = 0.0;
        for (int i = 0; i < taps.count[std::size_t(o)]; ++i)
            magnitude += std::fabs(taps.weights[taps.offset[std::size_t(o)] + std::size_t(i)]);
        if (magnitude * 255.0 * double(1 << shift) > 1.0e9)
            return std::nullopt;
    }
    FixedTaps fixed;
    fixed.shift = shift;
    fixed.unscale = std::ldexp(1.0f, -shift);
    fixed.pair_offset.resize(std::size_t(out_size));
    for (int o = 0; o < out_size; ++o) {
        const int n = taps.count[std::size_t(o)];
        const float* w = &taps.weights[taps.offset[std::size_t(o)]];
        fixed.pair_offset[std::size_t(o)] = fixed.pairs.size();
        for (int i = 0; i < n; i += 2) {
            const auto w0 = std::int16_t(std::lrint(double(w[i]) * double(1 << shift)));
            const auto w1 = i + 1 < n
                                ? std::int16_t(std::lrint(double(w[i + 1]) * double(1 << shift)))
                                : std::int16_t(0);
            for (int c = 0; c < 4; ++c) {
                fixed.pairs.push_back(w0);
                fixed.pairs.push_back(w1);
            }
        }
    }
    return fixed;
}

inline std::uint32_t load_pixel(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// True when the n pixels from `p` on are all the same; stops at the first difference, so a
// detailed row pays about one comparison per output pixel.
inline bool flat_run(const std::uint8_t* p, int n) {
    const std::uint32_t first = load_pixel(p);
    for (int i = 1; i < n; ++i) {
        if (load_pixel(p + std::size_t(i) * 4) != first)
            return false;
    }
    return true;
}

// Nearest integer, ties to even, clamped to a byte (std::nearbyint is a library call here).
inline std::uint8_t clamp_byte(float v) {
    v = std::clamp(v, 0.0f, 255.0f);
#ifdef CORVALE_LANCZOS_SSE2
    return std::uint8_t(_mm_cvtss_si32(_mm_set_ss(v)));
#else
    return std::uint8_t(std::lrint(v));
#endif
}

// One source row as filter-ready floats, 4 a pixel.
void row_to_linear(const std::uint8_t* row, int width, AlphaMode mode, float* out) {
    const std::size_t n = std::size_t(width) * 4;
    if (mode == AlphaMode::straight) {
        // Premultiplied for filtering so transparent pixels lend no colour.
        for (std::size_t i = 0; i < n; i += 4) {
            const float a = row[i + 3];
            const float k = a / 255.0f;
            out[i + 0] = row[i + 0] * k;
            out[i + 1] = row[i + 1] * k;
            out[i + 2] = row[i + 2] * k;
            out[i + 3] = a;
        }
        return;
    }
    std::size_t i = 0;
#ifdef CORVALE_LANCZOS_SSE2
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i lo = _mm_unpacklo_epi8(bytes, zero);
        const __m128i hi = _mm_unpackhi_epi8(bytes, zero);
        _mm_storeu_ps(out + i, _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)));
        _mm_storeu_ps(out + i + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)));
        _mm_storeu_ps(out + i + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)));
        _mm_storeu_ps(out + i + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)));
    }
#endif
    for (; i < n; ++i)
        out[i] = row[i];
}

void to_bytes(const float* in, AlphaMode mode, std::uint8_t* out) {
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

// A row of filtered floats (width * 4) to bytes.
void row_to_bytes(const float* in, int width, AlphaMode mode, std::uint8_t* out) {
    int x = 0;
#ifdef CORVALE_LANCZOS_SSE2
    if (mode == AlphaMode::independent) {
        // Rounds to nearest even and saturates to 0..255, as clamp_byte does.
        for (; x + 4 <= width; x += 4) {
            const float* p = in + std::size_t(x) * 4;
            const __m128i a = _mm_cvtps_epi32(_mm_loadu_ps(p));
            const __m128i b = _mm_cvtps_epi32(_mm_loadu_ps(p + 4));
            const __m128i c = _mm_cvtps_epi32(_mm_loadu_ps(p + 8));
            const __m128i d = _mm_cvtps_epi32(_mm_loadu_ps(p + 12));
            const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + std::size_t(x) * 4), packed);
        }
    }
#endif
    for (; x < width; ++x)
        to_bytes(in + std::size_t(x) * 4, mode, out + std::size_t(x) * 4);
}

// One source row as pixel pairs of 16-bit channels, in two runs: pairs starting at even pixels
// (0-1, 2-3, ...) then pairs starting at odd ones (1-2, 3-4, ...). A pair holds its two pixels
// interleaved per channel, the shape a pair of weights multiplies in one step; a pair past the
// last pixel has a zero partner. Any output pixel then reads consecutive pairs of one run.
void row_to_pairs(const std::uint8_t* row, int width, std::int16_t* out) {
    std::int16_t* even = out;
    std::int16_t* odd = out + std::size_t((width + 1) / 2) * 8;
    int j = 0;
#ifdef CORVALE_LANCZOS_SSE2
    const __m128i zero = _mm_setzero_si128();
    // Pixels j .. j + 4 give two even and two odd pairs.
    for (; j + 5 <= width; j += 4) {
        const __m128i x =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + std::size_t(j) * 4));
        const __m128i y =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + std::size_t(j + 1) * 4));
        const __m128i a = _mm_unpacklo_epi8(x, y);  // pairs j, j + 1
        const __m128i b = _mm_unpackhi_epi8(x, y);  // pairs j + 2, j + 3
        auto* e = reinterpret_cast<__m128i*>(even + std::size_t(j / 2) * 8);
        auto* o = reinterpret_cast<__m128i*>(odd + std::size_t(j / 2) * 8);
        _mm_storeu_si128(e, _mm_unpacklo_epi8(a, zero));
        _mm_storeu_si128(o, _mm_unpackhi_epi8(a, zero));
        _mm_storeu_si128(e + 1, _mm_unpacklo_epi8(b, zero));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi8(b, zero));
    }
#endif
    for (; j < width; ++j) {
        const std::uint8_t* p = row + std::size_t(j) * 4;
        std::int16_t* dst = (j % 2 == 0 ? even : odd) + std::size_t(j / 2) * 8;
        for (int c = 0; c < 4; ++c) {
            dst[2 * c] = p[c];
            dst[2 * c + 1] = j + 1 < width ? p[4 + c] : std::int16_t(0);
        }
    }
}

// What output pixel `ox` of a fixed-point row reads: `m` consecutive pairs and as many weight
// pairs. False when the kernel covers a flat stretch, whose normalised weights give the pixel
// itself; `dst` is then written already.
struct PairSpan {
    const std::int16_t* pixels;
    const std::int16_t* weights;
    int m;
};

inline bool pair_span(const std::uint8_t* row, const std::int16_t* pairs, int width,
                      const FixedTaps& fixed, const Taps& taps, int ox, float* dst,
                      PairSpan& span) {
    const int lo = taps.first[std::size_t(ox)];
    const int n = taps.count[std::size_t(ox)];
    const std::uint8_t* first = row + std::size_t(lo) * 4;
    if (flat_run(first, n)) {
        for (int c = 0; c < 4; ++c)
            dst[c] = first[c];
        return false;
    }
    const std::int16_t* run = lo % 2 == 0 ? pairs : pairs + std::size_t((width + 1) / 2) * 8;
    span.pixels = run + std::size_t(lo / 2) * 8;
    span.weights = &fixed.pairs[fixed.pair_offset[std::size_t(ox)]];
    span.m = (n + 1) / 2;
    return true;
}

// Horizontal pass over one source row in fixed point (channels taken as they are), from its
// bytes and its pairs.
void filter_row_fixed(const std::uint8_t* row, const std::int16_t* pairs, int width,
                      const FixedTaps& fixed, const Taps& taps, float* out) {
    const int out_width = int(taps.first.size());
    PairSpan span{};
    for (int ox = 0; ox < out_width; ++ox) {
        float* dst = out + std::size_t(ox) * 4;
        if (!pair_span(row, pairs, width, fixed, taps, ox, dst, span))
            continue;
#ifdef CORVALE_LANCZOS_SSE2
        const auto* p = reinterpret_cast<const __m128i*>(span.pixels);
        const auto* w = reinterpret_cast<const __m128i*>(span.weights);
        __m128i s0 = _mm_setzero_si128(), s1 = _mm_setzero_si128();
        int k = 0;
        for (; k + 2 <= span.m; k += 2) {
            s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_loadu_si128(p + k), _mm_loadu_si128(w + k)));
            s1 = _mm_add_epi32(
                s1, _mm_madd_epi16(_mm_loadu_si128(p + k + 1), _mm_loadu_si128(w + k + 1)));
        }
        if (k < span.m)
            s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_loadu_si128(p + k), _mm_loadu_si128(w + k)));
        const __m128 sum = _mm_cvtepi32_ps(_mm_add_epi32(s0, s1));
        _mm_storeu_ps(dst, _mm_mul_ps(sum, _mm_set1_ps(fixed.unscale)));
#else
        std::int32_t acc[4] = {0, 0, 0, 0};
        for (int k = 0; k < span.m; ++k) {
            const std::int16_t* pk = span.pixels + std::size_t(k) * 8;
            const std::int16_t* wk = span.weights + std::size_t(k) * 8;
            for (int c = 0; c < 4; ++c)
                acc[c] += pk[2 * c] * wk[2 * c] + pk[2 * c + 1] * wk[2 * c + 1];
        }
        for (int c = 0; c < 4; ++c)
            dst[c] = float(acc[c]) * fixed.unscale;
#endif
    }
}

// Horizontal pass over one source row in float, from its bytes and the row as filter-ready
// floats: the path for straight alpha, whose premultiplied colours are not whole numbers.
void filter_row_float(const std::uint8_t* row, const float* linear, const Taps& taps, float* out) {
    const int out_width = int(taps.first.size());
    for (int ox = 0; ox < out_width; ++ox) {
        const int lo = taps.first[std::size_t(ox)];
        const int n = taps.count[std::size_t(ox)];
        float* dst = out + std::size_t(ox) * 4;
        const float* src = linear + std::size_t(lo) * 4;
        if (flat_run(row + std::size_t(lo) * 4, n)) {
            std::memcpy(dst, src, 4 * sizeof(float));
            continue;
        }
        const float* w = &taps.weights[taps.offset[std::size_t(ox)]];
#ifdef CORVALE_LANCZOS_SSE2
        __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps();
        int i = 0;
        for (; i + 2 <= n; i += 2) {
            const float* s = src + std::size_t(i) * 4;
            a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_set1_ps(w[i]), _mm_loadu_ps(s)));
            a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_set1_ps(w[i + 1]), _mm_loadu_ps(s + 4)));
        }
        if (i < n)
            a0 = _mm_add_ps(a0,
                            _mm_mul_ps(_mm_set1_ps(w[i]), _mm_loadu_ps(src + std::size_t(i) * 4)));
        _mm_storeu_ps(dst, _mm_add_ps(a0, a1));
#else
        float acc[4] = {0, 0, 0, 0};
        for (int i = 0; i < n; ++i) {
            const float* s = src + std::size_t(i) * 4;
            for (int c = 0; c < 4; ++c)
                acc[c] += w[i] * s[c];
        }
        std::memcpy(dst, acc, sizeof acc);
#endif
    }
}

// Vertical pass for one output row: acc[k] = sum of w[i] * rows[i][k].
void blend_rows(const float* const* rows, const float* w, int n, std::size_t line, float* acc) {
    std::size_t k = 0;
#ifdef CORVALE_LANCZOS_SSE2
    for (; k + 16 <= line; k += 16) {
        __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps();
        __m128 s2 = _mm_setzero_ps(), s3 = _mm_setzero_ps();
        for (int i = 0; i < n; ++i) {
            const __m128 wi = _mm_set1_ps(w[i]);
            const float* r = rows[i] + k;
            s0 = _mm_add_ps(s0, _mm_mul_ps(wi, _mm_loadu_ps(r)));
            s1 = _mm_add_ps(s1, _mm_mul_ps(wi, _mm_loadu_ps(r + 4)));
            s2 = _mm_add_ps(s2, _mm_mul_ps(wi, _mm_loadu_ps(r + 8)));
            s3 = _mm_add_ps(s3, _mm_mul_ps(wi, _mm_loadu_ps(r + 12)));
        }
        _mm_storeu_ps(acc + k, s0);
        _mm_storeu_ps(acc + k + 4, s1);
        _mm_storeu_ps(acc + k + 8, s2);
        _mm_storeu_ps(acc + k + 12, s3);
    }
#endif
    for (; k < line; ++k) {
        float s = 0.0f;
        for (int i = 0; i < n; ++i)
            s += w[i] * rows[i][k];
        acc[k] = s;
    }
}

// Everything both passes share, fixed before any row is filtered.
struct Plan {
    ImageView source;
    AlphaMode mode = AlphaMode::independent;
    Taps htaps;
    std::optional<FixedTaps> hfixed;  // the horizontal pass in fixed point, when it can be
    Taps vtaps;
    std::vector<int> group;      // per source row: consecutive identical rows share a group
    std::vector<int> group_row;  // per group: its first source row
    int window = 1;              // most groups one output row reads
    std::size_t line = 0;        // floats in a filtered row
};

// Working memory of one resize_rows call, allocated before any thread starts.
struct Scratch {
    std::vector<float> linear;        // float pass
    std::vector<std::int16_t> pairs;  // fixed-point pass
    std::vector<float> ring;
    std::vector<int> slot_group;
    std::vector<float> acc;
    std::vector<const float*> rows;
    std::vector<float> weights;

    explicit Scratch(const Plan& plan)
        : linear(plan.hfixed ? 0 : std::size_t(plan.source.width) * 4),
          pairs(plan.hfixed ? std::size_t(plan.source.width) * 8 : 0),
          ring(std::size_t(plan.window) * plan.line),
          slot_group(std::size_t(plan.window), -1),
          acc(plan.line) {
        const int most = *std::max_element(plan.vtaps.count.begin(), plan.vtaps.count.end());
        rows.reserve(std::size_t(most));
        weights.reserve(std::size_t(most));
    }
};

// Output rows [begin, end) of `out`. Filtered source rows are made when the vertical window
// first reaches them and kept in a ring while it still covers them, so the intermediate stays
// small and in cache. Allocates nothing, so it cannot throw.
void resize_rows(const Plan& plan, int begin, int end, Scratch& scratch, RgbaImage& out) {
    const ImageView& source = plan.source;
    const std::size_t line = plan.line;
    const int window = plan.window;
    std::vector<float>& ring = scratch.ring;
    std::vector<int>& slot_group = scratch.slot_group;
    std::vector<float>& acc = scratch.acc;
    std::vector<const float*>& rows = scratch.rows;
    std::vector<float>& weights = scratch.weights;

    auto filtered = [&](int g) -> const float* {
        const std::size_t slot = std::size_t(g % window);
        float* dst = &ring[slot * line];
        if (slot_group[slot] != g) {
            const std::uint8_t* src =
                source.data + std::size_t(plan.group_row[std::size_t(g)]) * source.stride;
            if (plan.hfixed) {
                row_to_pairs(src, source.width, scratch.pairs.data());
                filter_row_fixed(src, scratch.pairs.data(), source.width, *plan.hfixed, plan.htaps,
                                 dst);
            } else {
                row_to_linear(src, source.width, plan.mode, scratch.linear.data());
                filter_row_float(src, scratch.linear.data(), plan.htaps, dst);
            }
            slot_group[slot] = g;
        }
        return dst;
    };

    int previous_flat_group = -1;
    for (int oy = begin; oy < end; ++oy) {
        const int lo = plan.vtaps.first[std::size_t(oy)];
        const int n = plan.vtaps.count[std::size_t(oy)];
        std::uint8_t* dst = out.pixel(0, oy);
        const int g0 = plan.group[std::size_t(lo)];
        if (plan.group[std::size_t(lo + n - 1)] == g0) {
            // Every source row under the kernel is the same row.
            if (g0 == previous_flat_group) {
                std::memcpy(dst, out.pixel(0, oy - 1), std::size_t(out.width) * 4);
            } else {
                row_to_bytes(filtered(g0), out.width, plan.mode, dst);
            }
            previous_flat_group = g0;
            continue;
        }
        previous_flat_group = -1;
        // Identical rows under the kernel count once, with their weights summed.
        const float* w = &plan.vtaps.weights[plan.vtaps.offset[std::size_t(oy)]];
        rows.clear();
        weights.clear();
        int last = -1;
        for (int i = 0; i < n; ++i) {
            const int g = plan.group[std::size_t(lo + i)];
            if (g == last) {
                weights.back() += w[i];
                continue;
            }
            rows.push_back(filtered(g));
            weights.push_back(w[i]);
            last = g;
        }
        blend_rows(rows.data(), weights.data(), int(rows.size()), line, acc.data());
        row_to_bytes(acc.data(), out.width, plan.mode, dst);
    }
}

// Below this many source pixels a second thread costs more than it saves.
constexpr std::size_t kThreadedPixels = std::size_t(1) << 20;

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

    Plan plan;
    plan.source = source;
    plan.mode = mode;
    plan.htaps = make_taps(source.width, width);
    if (mode != AlphaMode::straight)
        plan.hfixed = make_fixed_taps(plan.htaps);
    plan.vtaps = make_taps(source.height, height);
    plan.line = std::size_t(width) * 4;

    const std::size_t row_bytes = std::size_t(source.width) * 4;
    plan.group.resize(std::size_t(source.height));
    for (int y = 0; y < source.height; ++y) {
        const std::uint8_t* row = source.data + std::size_t(y) * source.stride;
        if (y > 0 && std::memcmp(row, row - source.stride, row_bytes) == 0) {
            plan.group[std::size_t(y)] = plan.group[std::size_t(y - 1)];
        } else {
            plan.group[std::size_t(y)] = int(plan.group_row.size());
            plan.group_row.push_back(y);
        }
    }
    for (int oy = 0; oy < height; ++oy) {
        const int lo = plan.vtaps.first[std::size_t(oy)];
        const int n = plan.vtaps.count[std::size_t(oy)];
        const int span = plan.group[std::size_t(lo + n - 1)] - plan.group[std::size_t(lo)] + 1;
        plan.window = std::max(plan.window, span);
    }

    // Output rows do not depend on each other, so two halves on two threads give the same
    // bytes as one pass.
    Scratch first(plan);
    const bool large = height >= 2 &&
                       std::size_t(source.width) * std::size_t(source.height) >= kThreadedPixels &&
                       std::thread::hardware_concurrency() >= 2;
    if (large) {
        const int split = height / 2;
        Scratch rest(plan);
        std::thread second;
        try {
            second = std::thread([&] { resize_rows(plan, split, height, rest, out); });
        } catch (const std::system_error&) {
            // No thread to be had: this one does it all.
        }
        if (second.joinable()) {
            resize_rows(plan, 0, split, first, out);
            second.join();
            return out;
        }
    }
    resize_rows(plan, 0, height, first, out);
    return out;
}

}  // namespace corvale::imaging
