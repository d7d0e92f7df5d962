#include "ui/components/qimage_resample.h"

#include <algorithm>
#include <cstring>

#include "core/imaging/lanczos.h"

namespace corvale {

QImage resize_lanczos(const QImage& source, int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    const QImage src = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Channel order does not matter to the filter as long as alpha is the fourth byte, which
    // holds for ARGB32 on little-endian machines.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "ARGB32 byte order assumed little-endian");
    const imaging::ImageView view{src.constBits(), src.width(), src.height(),
                                  std::size_t(src.bytesPerLine())};
    const imaging::RgbaImage out =
        imaging::resize_lanczos(view, width, height, imaging::AlphaMode::premultiplied);
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        std::memcpy(result.scanLine(y), out.pixel(0, y), std::size_t(width) * 4);
    return result;
}

QImage logo_tile_image(const QImage& source, int size) {
    if (source.isNull())
        return {};
    // Straight alpha, so the test reads the colour as drawn rather than darkened by coverage.
    QImage out = resize_lanczos(source.convertToFormat(QImage::Format_RGBA8888), size, size)
                     .convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < out.height(); ++y) {
        uchar* px = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x, px += 4) {
            if (std::max({px[0], px[1], px[2]}) < 24)
                px[0] = px[1] = px[2] = px[3] = 0;
        }
    }
    return out;
}

}  // namespace corvale
