/*
 * Draws simple shapes into an in-memory RGBA buffer and encodes it as PNG. The shapes work out
 * which pixels they cover and pass each one to blend(), which clips to the canvas and mixes the
 * colours; line() goes through fill_polygon(). The gradient is the exception and overwrites pixels
 * directly. Coverage is all or nothing per pixel, so edges are not smoothed. Colours are stored
 * without being multiplied by alpha, as PNG expects.
 */
#include "image.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace devserver {

namespace {

void put_u32(std::string& out, uint32_t v) {
    out += static_cast<char>((v >> 24) & 0xFF);
    out += static_cast<char>((v >> 16) & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
}

// Writes length, type, data and checksum. The length counts the data alone, while the CRC covers
// type and data; type must have at least four characters.
void put_chunk(std::string& out, const char* type, const std::string& data) {
    put_u32(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    put_u32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                             static_cast<uInt>(body.size()))));
}

}  // namespace

Canvas::Canvas(int width, int height, Rgba fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height * 4) {
    for (size_t i = 0; i < pixels_.size(); i += 4) {
        pixels_[i] = fill.r;
        pixels_[i + 1] = fill.g;
        pixels_[i + 2] = fill.b;
        pixels_[i + 3] = fill.a;
    }
}

// Source-over blending. Dividing by the resulting alpha turns the weighted sum back into a plain
// colour. White with alpha 128 over opaque black gives 128 in each colour channel and alpha 255;
// over a fully transparent pixel the source colour stays as it is.
void Canvas::blend(int x, int y, Rgba c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || c.a == 0)
        return;
    uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    double a = c.a / 255.0;
    double under = p[3] / 255.0;
    double out_a = a + under * (1 - a);
    if (out_a <= 0)
        return;
    auto mix = [&](uint8_t src, uint8_t dst) {
        return static_cast<uint8_t>(std::lround((src * a + dst * under * (1 - a)) / out_a));
    };
    p[0] = mix(c.r, p[0]);
    p[1] = mix(c.g, p[1]);
    p[2] = mix(c.b, p[2]);
    p[3] = static_cast<uint8_t>(std::lround(out_a * 255));
}

void Canvas::vertical_gradient(Rgba top, Rgba bottom) {
    for (int y = 0; y < height_; ++y) {
        // t runs from 0 on the first row to 1 on the last; a canvas one row high takes the top
        // colour and avoids dividing by zero. With three rows and red going from 0 to 255, the
        // middle row gets 127, since the cast truncates.
        double t = height_ > 1 ? static_cast<double>(y) / (height_ - 1) : 0;
        Rgba c{static_cast<uint8_t>(top.r + (bottom.r - top.r) * t),
               static_cast<uint8_t>(top.g + (bottom.g - top.g) * t),
               static_cast<uint8_t>(top.b + (bottom.b - top.b) * t),
               static_cast<uint8_t>(top.a + (bottom.a - top.a) * t)};
        for (int x = 0; x < width_; ++x) {
            uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
}

// Rounds outwards, so a partly covered pixel gets the full colour: x = 1.5 with w = 2 fills
// columns 1 to 3.
void Canvas::fill_rect(double x, double y, double w, double h, Rgba c) {
    for (int py = static_cast<int>(std::floor(y)); py < static_cast<int>(std::ceil(y + h)); ++py)
        for (int px = static_cast<int>(std::floor(x)); px < static_cast<int>(std::ceil(x + w));
             ++px)
            blend(px, py, c);
}

void Canvas::fill_rounded_rect(double x, double y, double w, double h, double r, Rgba c) {
    // Limiting the radius to half the shorter side keeps the lower bound of each clamp below from
    // passing its upper bound.
    r = std::min({r, w / 2, h / 2});
    for (int py = static_cast<int>(std::floor(y)); py < static_cast<int>(std::ceil(y + h)); ++py) {
        for (int px = static_cast<int>(std::floor(x)); px < static_cast<int>(std::ceil(x + w));
             ++px) {
            // Finds the point nearest to the pixel centre in the rectangle inset by r; the pixel
            // is inside if that point is within r. For a 10 by 10 box at the origin with r = 4,
            // pixel (0,0) is 3.5 away on both axes and 24.5 > 16 leaves it out, while pixel (1,1)
            // gives 12.5 and is drawn.
            double cx = std::clamp(px + 0.5, x + r, x + w - r);
            double cy = std::clamp(py + 0.5, y + r, y + h - r);
            double dx = px + 0.5 - cx, dy = py + 0.5 - cy;
            if (dx * dx + dy * dy <= r * r)
                blend(px, py, c);
        }
    }
}

void Canvas::fill_ellipse(double cx, double cy, double rx, double ry, Rgba c) {
    for (int py = static_cast<int>(cy - ry); py <= static_cast<int>(cy + ry); ++py) {
        for (int px = static_cast<int>(cx - rx); px <= static_cast<int>(cx + rx); ++px) {
            double dx = (px + 0.5 - cx) / rx, dy = (py + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1.0)
                blend(px, py, c);
        }
    }
}

void Canvas::fill_polygon(const std::vector<std::pair<double, double>>& pts, Rgba c) {
    if (pts.size() < 3)
        return;
    double min_y = pts[0].second, max_y = pts[0].second;
    for (const auto& p : pts) {
        min_y = std::min(min_y, p.second);
        max_y = std::max(max_y, p.second);
    }
    for (int py = static_cast<int>(std::floor(min_y)); py <= static_cast<int>(std::ceil(max_y));
         ++py) {
        // Each row is sampled at its pixel centres, and the polygon closes itself from the last
        // point to the first.
        double sy = py + 0.5;
        std::vector<double> xs;
        for (size_t i = 0; i < pts.size(); ++i) {
            auto [x0, y0] = pts[i];
            auto [x1, y1] = pts[(i + 1) % pts.size()];
            // Counting one end of an edge but not the other makes a vertex on the scan line count
            // once where the outline passes through it. Horizontal edges never match, so the
            // division below cannot be by zero.
            if ((y0 <= sy && y1 > sy) || (y1 <= sy && y0 > sy))
                xs.push_back(x0 + (sy - y0) / (y1 - y0) * (x1 - x0));
        }
        std::sort(xs.begin(), xs.end());
        // Sorted crossings are taken in pairs, the even-odd rule, so overlapping parts of an
        // outline can leave holes. Crossings at 2.3 and 5.6 fill columns 2 to 5.
        for (size_t i = 0; i + 1 < xs.size(); i += 2)
            for (int px = static_cast<int>(std::lround(xs[i]));
                 px < static_cast<int>(std::lround(xs[i + 1])); ++px)
                blend(px, py, c);
    }
}

void Canvas::line(double x0, double y0, double x1, double y1, double thickness, Rgba c) {
    double dx = x1 - x0, dy = y1 - y0;
    double len = std::sqrt(dx * dx + dy * dy);
    if (len == 0)
        return;
    // The normal, scaled to half the thickness, gives the four corners. A line from (0,0) to
    // (10,0) with thickness 4 has the offset (0,2) and covers y from -2 to 2, with flat ends.
    double nx = -dy / len * thickness / 2, ny = dx / len * thickness / 2;
    fill_polygon({{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}},
                 c);
}

std::string Canvas::png() const {
    std::string raw;
    raw.reserve(static_cast<size_t>(height_) * (width_ * 4 + 1));
    for (int y = 0; y < height_; ++y) {
        raw += '\0';  // no filter
        raw.append(reinterpret_cast<const char*>(&pixels_[static_cast<size_t>(y) * width_ * 4]),
                   static_cast<size_t>(width_) * 4);
    }
    // size goes in as the buffer's capacity and comes back as the packed length, hence the resize
    // afterwards.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
              reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 6);
    packed.resize(size);

    std::string out = "\x89PNG\r\n\x1a\n";
    std::string header;
    put_u32(header, static_cast<uint32_t>(width_));
    put_u32(header, static_cast<uint32_t>(height_));
    header += static_cast<char>(8);  // bit depth
    header += static_cast<char>(6);  // RGBA
    // Compression method, filter method and no interlacing, which completes the 13 bytes of IHDR.
    header += std::string(3, '\0');
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", packed);
    put_chunk(out, "IEND", "");
    return out;
}

}  // namespace devserver
