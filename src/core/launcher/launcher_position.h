#pragma once
// Where the floating launcher rests: eight named anchors inside a monitor's work area, a fixed
// inset from its edges, and how an open launcher grows inward from its anchor. Integers only.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvale::launcher {

// Virtual-screen pixels; right and bottom exclusive, as the native rectangle gives them.
struct WorkArea {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const WorkArea&) const = default;
};

// The order matters: on equal distances the earlier anchor wins.
enum class LauncherAnchor {
    TOP_LEFT,
    TOP,
    TOP_RIGHT,
    RIGHT,
    BOTTOM_RIGHT,
    BOTTOM,
    BOTTOM_LEFT,
    LEFT
};

inline constexpr std::array<LauncherAnchor, 8> ANCHORS = {
    LauncherAnchor::TOP_LEFT,    LauncherAnchor::TOP,          LauncherAnchor::TOP_RIGHT,
    LauncherAnchor::RIGHT,       LauncherAnchor::BOTTOM_RIGHT, LauncherAnchor::BOTTOM,
    LauncherAnchor::BOTTOM_LEFT, LauncherAnchor::LEFT,
};

inline constexpr int DEFAULT_REST_SIZE = 34;
inline constexpr int DEFAULT_INSET = 12;

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

// The text stored under pill_anchor ("top-left", ..., "left").
std::string_view anchor_value(LauncherAnchor anchor);
// Absent for text that names no anchor.
std::optional<LauncherAnchor> anchor_from_value(std::string_view value);

// "vertical" for left and right, "horizontal" for everything else (unknown text included).
std::string_view orientation(LauncherAnchor anchor);
std::string_view orientation(std::string_view anchor_value);

// Nearest whole number, exact halves to the even neighbour.
int round_half_even(double value);

// The resting rectangle of every anchor, in ANCHORS order.
std::array<Rect, 8> anchor_rects(const WorkArea& area, int rest_size = DEFAULT_REST_SIZE,
                                 int inset = DEFAULT_INSET);

// The anchor whose resting rectangle's centre is closest to the point.
LauncherAnchor nearest_anchor(Point point, const WorkArea& area, int rest_size = DEFAULT_REST_SIZE,
                              int inset = DEFAULT_INSET);

// The top-left corner of a rectangle of `size` sitting at the anchor.
Point place_inward(LauncherAnchor anchor, const WorkArea& area, Size size,
                   int inset = DEFAULT_INSET);

// Text naming an anchor, or the error text for text that names none.
struct PlaceResult {
    std::optional<Point> point;
    std::string error;
};
PlaceResult place_inward(std::string_view anchor_value, const WorkArea& area, Size size,
                         int inset = DEFAULT_INSET);

// A work area and the monitor it belongs to.
struct MonitorArea {
    WorkArea area;
    std::string monitor_id;
    bool operator==(const MonitorArea&) const = default;
};

// Where the launcher goes when the OS cannot say.
inline constexpr WorkArea FALLBACK_WORK_AREA{0, 0, 1920, 1080};
inline constexpr const char* FALLBACK_MONITOR_ID = "primary";

// The work area of the monitor nearest the point; the fallback area and "primary" when the OS
// query fails or gives an empty rectangle.
MonitorArea work_area_for_point(int x, int y);

}  // namespace corvale::launcher
