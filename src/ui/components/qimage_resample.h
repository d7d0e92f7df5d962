#pragma once
// Lanczos-3 resizing of Qt images through the core resampler.

#include <QImage>

namespace corvale {

// Any format in; ARGB32_Premultiplied out, width x height (each at least 1).
QImage resize_lanczos(const QImage& source, int width, int height);

// The windows' logo tile from the tray icon image: RGBA, size x size by Lanczos, every pixel
// whose largest colour channel is below 24 fully transparent (the image's dark backdrop).
QImage logo_tile_image(const QImage& source, int size);

}  // namespace corvale
