/*
 * Computes two gradient images pixel by pixel. The accent strip interpolates between two colours
 * at final size, while the context artwork combines a glow, diagonal lines and a rounded cut-out
 * at double size before it is reduced.
 */
#include "ui/components/focused_gradients.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <string>

#include "ui/components/qimage_resample.h"

namespace corvale {

namespace {

struct Rgb {
    int r, g, b;
};

// Takes six hex digits with or without a leading #; a short form such as #abc fails. On failure
// out keeps its old value, which lets the caller parse a default into it.
bool parse_hex(std::string_view text, Rgb& out) {
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    if (text.size() != 6)
        return false;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        const std::string part(text.substr(std::size_t(i) * 2, 2));
        char* end = nullptr;
        v[i] = int(std::strtol(part.c_str(), &end, 16));
        // strtol stops at the first character it cannot use, so "1g" ends one character early and
        // is rejected.
        if (end != part.c_str() + 2)
            return false;
    }
    out = {v[0], v[1], v[2]};
    return true;
}

}  // namespace

QImage draw_focused_accent_gradient(int width, int height, std::string_view accent) {
    width = std::max(1, width);
    height = std::max(1, height);
    Rgb start{};
    if (!parse_hex(accent, start))
        parse_hex(DEFAULT_FOCUSED_ACCENT, start);
    const Rgb end{ACCENT_GRADIENT_END_R, ACCENT_GRADIENT_END_G, ACCENT_GRADIENT_END_B};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // At least 1, so a one-pixel image does not divide by zero and shows just the start colour. At
    // width 101, x 50 gives t 0.5, where a red of 255 running to 25 reaches 140.
    const double span = std::max(width - 1, 1);
    auto mix = [](int a, int b, double t) { return int(std::nearbyint(a * (1 - t) + b * t)); };
    for (int x = 0; x < width; ++x) {
        const double t = x / span;
        const QRgb c = qRgb(mix(start.r, end.r, t), mix(start.g, end.g, t), mix(start.b, end.b, t));
        for (int y = 0; y < height; ++y)
            reinterpret_cast<QRgb*>(image.scanLine(y))[x] = c;
    }
    return image;
}

QImage draw_focused_context_gradient(int width, int height, int radius) {
    width = std::max(1, width);
    height = std::max(1, height);
    const int W = 2 * width;
    const int H = 2 * height;
    QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < H; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double v = double(y) / std::max(H - 1, 1);
        for (int x = 0; x < W; ++x) {
            const double h = double(x) / std::max(W - 1, 1);
            const double gx = (h - 0.72) / 0.42;
            const double gy = (v - 0.2) / 0.7;
            // The glow is 1 at 72% across and 20% down, and falls to 0 at the edge of an ellipse.
            // At its centre the colour is (66, 32, 78); in the bottom left corner it is (27, 24,
            // 48).
            const double glow = std::max(0.0, 1.0 - (gx * gx + gy * gy));
            row[x] = qRgb(int(27 + 34 * glow + 7 * (1 - v)), int(24 + 8 * glow),
                          int(48 + 24 * glow + 8 * (1 - v)));
        }
    }
    {
        QPainter p(&image);
        p.setPen(QPen(QColor(132, 104, 190, 22), 2));
        // Starting at -H lets the 45-degree lines cover the left side too. The spacing of 60
        // becomes 30 after the reduction.
        for (int offset = -H; offset < W; offset += 60)
            p.drawLine(QPoint(offset, H), QPoint(offset + H, 0));
    }
    // Alpha becomes a hard-edged rounded mask; premultiplied, so outside goes fully to zero.
    QImage mask(W, H, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, W, H), 2.0 * radius, 2.0 * radius);
        p.fillPath(path, Qt::white);
    }
    for (int y = 0; y < H; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < W; ++x) {
            // The cut is hard at double size; the reduction below then softens the edge.
            if (qAlpha(m[x]) < 128)
                row[x] = 0;
        }
    }
    return resize_lanczos(image, width, height);
}

}  // namespace corvale
