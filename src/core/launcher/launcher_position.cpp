/*
 * Maps between the eight anchor names and enum values, and computes where a rectangle sits for an
 * anchor inside a work area. A dropped point goes through nearest_anchor, which measures against
 * the resting rectangles from anchor_rects, while place_inward positions a rectangle of another
 * size from the same edges. Both take the work area as an argument, and work_area_for_point
 * supplies one from the platform query or the fallback. The tables here are indexed in parallel
 * with ANCHORS, so their order is shared state in effect.
 */
#include "core/launcher/launcher_position.h"

#include <cmath>
#include <limits>

#include "platform/monitors.h"

namespace corvale::launcher {

namespace {

// Must stay in the order of LauncherAnchor and ANCHORS: anchor_value indexes it by enum value, and
// anchor_from_value uses the matching index in ANCHORS.
constexpr std::array<std::string_view, 8> VALUES = {
    "top-left", "top", "top-right", "right", "bottom-right", "bottom", "bottom-left", "left",
};

// Half of an integer sum, rounded half-to-even, without going through floating point.
int half_round_even(long long twice) {
    long long q = twice / 2;
    const long long r = twice % 2;
    if (r == 0)
        return static_cast<int>(q);
    // twice is odd: the exact value is q + r/2 with r = +-1; pick the even one of its neighbours.
    long long lower = r > 0 ? q : q - 1;
    // For twice = 7 the neighbours are 3 and 4, so 4 is returned. For -3, division truncates to
    // -1, lower becomes -2, and being even it stays.
    return static_cast<int>(lower % 2 == 0 ? lower : lower + 1);
}

}  // namespace

std::string_view anchor_value(LauncherAnchor anchor) {
    return VALUES[static_cast<size_t>(anchor)];
}

std::optional<LauncherAnchor> anchor_from_value(std::string_view value) {
    for (size_t i = 0; i < VALUES.size(); ++i)
        if (VALUES[i] == value)
            return ANCHORS[i];
    return std::nullopt;
}

std::string_view orientation(LauncherAnchor anchor) {
    return anchor == LauncherAnchor::LEFT || anchor == LauncherAnchor::RIGHT ? "vertical"
                                                                             : "horizontal";
}

std::string_view orientation(std::string_view value) {
    const auto anchor = anchor_from_value(value);
    return anchor ? orientation(*anchor) : "horizontal";
}

int round_half_even(double value) {
    return static_cast<int>(std::nearbyint(value));  // the default rounding mode is to-even
}

std::array<Rect, 8> anchor_rects(const WorkArea& area, int rest_size, int inset) {
    const int left = area.left + inset;
    const int top = area.top + inset;
    // The rectangles are stored by their top-left corner, so the far edges give up rest_size as
    // well as the inset. On a 1920 wide area with the defaults 12 and 34 this is 1874.
    const int right = area.right - inset - rest_size;
    const int bottom = area.bottom - inset - rest_size;
    // The inset is left out because it cancels between the two sides: (0 + 1920 - 34) / 2 = 943.
    // Widening first keeps the sum from overflowing int.
    const int cx = half_round_even(static_cast<long long>(area.left) + area.right - rest_size);
    const int cy = half_round_even(static_cast<long long>(area.top) + area.bottom - rest_size);
    // Clockwise from the top left, matching ANCHORS, which lets nearest_anchor use one index for
    // both.
    const Point corners[8] = {{left, top},     {cx, top},    {right, top},   {right, cy},
                              {right, bottom}, {cx, bottom}, {left, bottom}, {left, cy}};
    std::array<Rect, 8> rects;
    for (size_t i = 0; i < rects.size(); ++i)
        rects[i] = Rect{corners[i].x, corners[i].y, rest_size, rest_size};
    return rects;
}

LauncherAnchor nearest_anchor(Point point, const WorkArea& area, int rest_size, int inset) {
    const auto rects = anchor_rects(area, rest_size, inset);
    LauncherAnchor best = ANCHORS[0];
    double best_distance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < rects.size(); ++i) {
        // Centres may sit on half pixels; doubles hold these sums exactly.
        const double dx = point.x - (rects[i].x + rest_size / 2.0);
        const double dy = point.y - (rects[i].y + rest_size / 2.0);
        // The squared distance orders the anchors the same way as the true one, so no root is
        // needed.
        const double distance = dx * dx + dy * dy;
        if (distance < best_distance) {  // strict: the earlier anchor keeps a tie
            best_distance = distance;
            best = ANCHORS[i];
        }
    }
    return best;
}

Point place_inward(LauncherAnchor anchor, const WorkArea& area, Size size, int inset) {
    const int left = area.left + inset;
    const int top = area.top + inset;
    const int right = area.right - inset;
    const int bottom = area.bottom - inset;
    Point p;
    switch (anchor) {
        case LauncherAnchor::TOP_LEFT:
        case LauncherAnchor::LEFT:
        case LauncherAnchor::BOTTOM_LEFT:
            p.x = left;
            break;
        case LauncherAnchor::TOP_RIGHT:
        case LauncherAnchor::RIGHT:
        case LauncherAnchor::BOTTOM_RIGHT:
            p.x = right - size.width;
            break;
        case LauncherAnchor::TOP:
        case LauncherAnchor::BOTTOM:
            // Both edges already carry the inset, which cancels here too: (12 + 1908 - 220) / 2 =
            // 850.
            p.x = half_round_even(static_cast<long long>(left) + right - size.width);
            break;
    }
    switch (anchor) {
        case LauncherAnchor::TOP_LEFT:
        case LauncherAnchor::TOP:
        case LauncherAnchor::TOP_RIGHT:
            p.y = top;
            break;
        case LauncherAnchor::BOTTOM_LEFT:
        case LauncherAnchor::BOTTOM:
        case LauncherAnchor::BOTTOM_RIGHT:
            p.y = bottom - size.height;
            break;
        case LauncherAnchor::LEFT:
        case LauncherAnchor::RIGHT:
            p.y = half_round_even(static_cast<long long>(top) + bottom - size.height);
            break;
    }
    return p;
}

PlaceResult place_inward(std::string_view value, const WorkArea& area, Size size, int inset) {
    const auto anchor = anchor_from_value(value);
    if (!anchor)
        return {std::nullopt, "'" + std::string(value) + "' is not a launcher anchor"};
    // An empty error text accompanies a point, so exactly one of the two fields carries the
    // outcome.
    return {place_inward(*anchor, area, size, inset), ""};
}

MonitorArea work_area_for_point(int x, int y) {
    // The area and monitor id are taken together from the query or together from the fallback, so
    // they are not mixed.
    if (const auto found = platform::monitor_work_area_at(x, y);
        found && found->right > found->left && found->bottom > found->top)
        return {{found->left, found->top, found->right, found->bottom}, found->monitor_id};
    return {FALLBACK_WORK_AREA, FALLBACK_MONITOR_ID};
}

}  // namespace corvale::launcher
