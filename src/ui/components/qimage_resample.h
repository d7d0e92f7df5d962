#pragma once
// Lanczos-3 resizing of Qt images through the core resampler.

#include <QImage>

namespace corvale {

// Any format in; ARGB32_Premultiplied out, width x height (each at least 1).
QImage resize_lanczos(const QImage& source, int width, int height);

}  // namespace corvale
