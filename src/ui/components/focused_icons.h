#pragma once
// The outline icon family: drawn at four times size on a 72 x 72 canvas, then reduced with
// Lanczos resampling. Icons are cached by (kind, colour, size) for the life of the process.

#include <QImage>
#include <QPixmap>
#include <string_view>
#include <vector>

#include "core/app/config.h"

namespace corvale {

// Every kind the family knows, in a stable order.
const std::vector<std::string_view>& focused_icon_kinds();

// The icon, size x size pixels, from the cache. An unknown kind is a programming error and
// throws std::invalid_argument("Unknown Focused navigation icon: {kind}").
QPixmap focused_nav_icon(std::string_view kind, std::string_view colour = TEXT_DIM, int size = 18);

// The uncached rendering (72 x 72 canvas reduced to size x size).
QImage render_focused_icon(std::string_view kind, const QColor& colour, int size);

}  // namespace corvale
