/*
 * Checks the launcher's placement arithmetic and its lookup tables, using plain numbers and no
 * window. Work areas are given by their edges (left, top, right, bottom), so areas with negative
 * coordinates and odd spans are covered too. Anchors appear both as enum values and as text, and
 * the tests tie the two forms together. The resting rectangles serve as the reference: placing a
 * button of resting size must give the same corners.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/launcher/launcher_position.h"
#include "core/launcher/launcher_styles.h"

namespace corvale::launcher {
namespace {

// Uses the enum value as an index, so the array from anchor_rects must keep the order of
// LauncherAnchor. The size is checked here, which covers every case that goes through this helper.
Point corner_of(const WorkArea& area, LauncherAnchor anchor) {
    const Rect r = anchor_rects(area)[static_cast<size_t>(anchor)];
    EXPECT_EQ(r.width, 34);
    EXPECT_EQ(r.height, 34);
    return {r.x, r.y};
}

TEST(LauncherAnchorRects, RestingCornersOfEveryAnchor) {
    struct Case {
        const char* what;
        WorkArea area;
        LauncherAnchor anchor;
        Point expected;
    };
    const WorkArea small{0, 0, 800, 600};
    const WorkArea odd{0, 0, 801, 600};
    // A monitor to the left of the primary, with a taskbar at its bottom.
    const WorkArea left_monitor{-1920, 0, 0, 1040};
    // The 34-pixel square rests 12 pixels from the edges. In 800 x 600 the far corner is 800 - 12
    // - 34 = 754 and 600 - 12 - 34 = 554, and a centred side starts at (800 - 34) / 2 = 383. On
    // the left monitor the centre uses both edges: (-1920 + 0 - 34) / 2 = -977.
    const Case cases[] = {
        {"800x600 top-left", small, LauncherAnchor::TOP_LEFT, {12, 12}},
        {"800x600 top", small, LauncherAnchor::TOP, {383, 12}},
        {"800x600 top-right", small, LauncherAnchor::TOP_RIGHT, {754, 12}},
        {"800x600 right", small, LauncherAnchor::RIGHT, {754, 283}},
        {"800x600 bottom-right", small, LauncherAnchor::BOTTOM_RIGHT, {754, 554}},
        {"800x600 bottom", small, LauncherAnchor::BOTTOM, {383, 554}},
        {"800x600 bottom-left", small, LauncherAnchor::BOTTOM_LEFT, {12, 554}},
        {"800x600 left", small, LauncherAnchor::LEFT, {12, 283}},
        {"801 wide: 383.5 goes to the even 384", odd, LauncherAnchor::TOP, {384, 12}},
        {"801 wide bottom too", odd, LauncherAnchor::BOTTOM, {384, 554}},
        {"left monitor top-left", left_monitor, LauncherAnchor::TOP_LEFT, {-1908, 12}},
        {"left monitor top", left_monitor, LauncherAnchor::TOP, {-977, 12}},
        {"left monitor bottom-right", left_monitor, LauncherAnchor::BOTTOM_RIGHT, {-46, 994}},
        {"left monitor left", left_monitor, LauncherAnchor::LEFT, {-1908, 503}},
        // (-1920 + 1 - 34) / 2 = -976.5: the even neighbour is -976.
        {"odd negative span rounds to even",
         WorkArea{-1920, 0, 1, 1040},
         LauncherAnchor::TOP,
         {-976, 12}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(corner_of(c.area, c.anchor), c.expected) << c.what;
}

TEST(LauncherNearestAnchor, ClosestCentreWithTheEarlierAnchorOnTies) {
    struct Case {
        const char* what;
        WorkArea area;
        Point point;
        LauncherAnchor expected;
    };
    // In 802 x 600 the top-left centre is (29, 29) and the top centre (401, 29): 215 is halfway.
    const WorkArea even{0, 0, 802, 600};
    // Distances run to the centres of the resting squares, 12 + 17 = 29 pixels from the near
    // edges. The middle of 800 x 600 is 271 pixels from both the top and the bottom centre, so the
    // order of the anchors decides for top. The stored position is a corner, hence the added 17,
    // half a square.
    const Case cases[] = {
        {"exactly halfway top-left / top", even, {215, 29}, LauncherAnchor::TOP_LEFT},
        {"one pixel towards top", even, {216, 29}, LauncherAnchor::TOP},
        {"on the bottom-right centre", {0, 0, 800, 600}, {771, 571}, LauncherAnchor::BOTTOM_RIGHT},
        {"right half, vertically centred", {0, 0, 800, 600}, {600, 300}, LauncherAnchor::RIGHT},
        {"centre of the area goes to top (first of the closest)",
         {0, 0, 800, 600},
         {400, 300},
         LauncherAnchor::TOP},
        {"point far outside the area", {0, 0, 800, 600}, {5000, -5000}, LauncherAnchor::TOP_RIGHT},
        {"left monitor, near its left edge",
         {-1920, 0, 0, 1040},
         {-1900, 520},
         LauncherAnchor::LEFT},
        {"stored pixel position 100,100 (+17)",
         {0, 0, 1920, 1080},
         {117, 117},
         LauncherAnchor::TOP_LEFT},
    };
    // Compared as text, so that a failure prints the anchors' names.
    for (const Case& c : cases)
        EXPECT_EQ(anchor_value(nearest_anchor(c.point, c.area)), anchor_value(c.expected))
            << c.what;
}

TEST(LauncherPlaceInward, AnchoredEdgeStaysAndTheRestGrowsInward) {
    struct Case {
        const char* what;
        std::string anchor;
        WorkArea area;
        Size size;
        Point expected;
    };
    const WorkArea small{0, 0, 800, 600};
    // The expected points follow from bars of 38 x 220 (vertical) and 220 x 38 (horizontal). At
    // the right anchor x is 800 - 12 - 38 = 750 and y is (600 - 220) / 2 = 190; at bottom-right a
    // horizontal bar starts at 800 - 12 - 220 = 568.
    const Case cases[] = {
        {"right, vertical bar", "right", small, VERTICAL_SIZE, {750, 190}},
        {"bottom, horizontal bar", "bottom", small, HORIZONTAL_SIZE, {290, 550}},
        {"bottom-right, horizontal bar", "bottom-right", small, HORIZONTAL_SIZE, {568, 550}},
        {"top-left", "top-left", small, HORIZONTAL_SIZE, {12, 12}},
        {"left, vertical bar", "left", small, VERTICAL_SIZE, {12, 190}},
        {"top on 801 (383.5 -> 384)", "top", {0, 0, 801, 600}, {34, 34}, {384, 12}},
        {"left monitor right anchor", "right", {-1920, 0, 0, 1040}, VERTICAL_SIZE, {-50, 410}},
    };
    for (const Case& c : cases) {
        const PlaceResult placed = place_inward(c.anchor, c.area, c.size);
        // The text form of place_inward returns an optional point, which must be present before it
        // is dereferenced below.
        ASSERT_TRUE(placed.point.has_value()) << c.what;
        EXPECT_EQ(*placed.point, c.expected) << c.what;
    }
}

TEST(LauncherPlaceInward, RestingSizeGivesTheAnchorRectangles) {
    // The areas include odd spans and a negative top edge, where two different ways of rounding
    // would part: (601 - 34) / 2 = 283.5 has to become 284 in both functions.
    for (const WorkArea& area : {WorkArea{0, 0, 800, 600}, WorkArea{0, 0, 801, 601},
                                 WorkArea{-1920, -7, 0, 1033}, WorkArea{1920, 0, 4480, 1400}}) {
        const auto rects = anchor_rects(area);
        for (size_t i = 0; i < ANCHORS.size(); ++i) {
            // This overload takes the enum and returns the point directly, since there is no text
            // that could be unknown.
            const Point p = place_inward(ANCHORS[i], area, Size{REST_SIZE, REST_SIZE});
            EXPECT_EQ(p, (Point{rects[i].x, rects[i].y}))
                << anchor_value(ANCHORS[i]) << " in " << area.left << "," << area.top;
        }
    }
}

TEST(LauncherAnchorText, ValuesOrientationAndUnknownText) {
    // Listed in the order of ANCHORS, because the loop pairs the two by index and checks the
    // conversion both ways.
    const char* values[] = {"top-left",     "top",    "top-right",   "right",
                            "bottom-right", "bottom", "bottom-left", "left"};
    for (size_t i = 0; i < ANCHORS.size(); ++i) {
        EXPECT_EQ(anchor_value(ANCHORS[i]), values[i]);
        EXPECT_EQ(anchor_from_value(values[i]), ANCHORS[i]);
    }
    EXPECT_EQ(orientation("right"), "vertical");
    EXPECT_EQ(orientation("left"), "vertical");
    EXPECT_EQ(orientation("top"), "horizontal");
    // Text that names no anchor still gets an orientation, the horizontal one, whereas
    // anchor_from_value gives nothing and also tells capitals apart.
    EXPECT_EQ(orientation("bogus"), "horizontal");
    EXPECT_EQ(orientation(""), "horizontal");
    EXPECT_FALSE(anchor_from_value("Top-Left").has_value());

    // Placement does not fall back to some anchor: it leaves the point empty and quotes the
    // unknown text in the error.
    const PlaceResult bogus = place_inward("bogus", WorkArea{0, 0, 800, 600}, Size{34, 34});
    EXPECT_FALSE(bogus.point.has_value());
    EXPECT_NE(bogus.error.find("bogus"), std::string::npos);
}

TEST(LauncherStyles, TableAndUnknownKeys) {
    // Stops the test on a wrong count, since the fixed indices below would otherwise read past the
    // end.
    ASSERT_EQ(STYLES().size(), 4u);
    EXPECT_EQ(STYLES()[0].key, "varn_mark");
    EXPECT_EQ(STYLES()[3].border, "#8D72CA");
    for (const LauncherStyle& style : STYLES())
        EXPECT_EQ(style.teal, "#00D4C8") << style.key;
    EXPECT_EQ(style_for_key("companion_beacon").surface_highlight, "#2C273B");
    EXPECT_EQ(style_for_key("ondra_chat").name, "Ondra Chat");
    for (const char* unknown : {"", "bogus", "ONDRA_RUNE"}) {
        // An unknown key quietly yields the default style, so a caller that has to tell the
        // difference must ask is_style_key.
        EXPECT_EQ(style_for_key(unknown).key, DEFAULT_STYLE) << unknown;
        EXPECT_FALSE(is_style_key(unknown)) << unknown;
    }
}

TEST(LauncherRounding, HalvesGoToTheEvenNeighbour) {
    EXPECT_EQ(round_half_even(2.5), 2);
    EXPECT_EQ(round_half_even(3.5), 4);
    EXPECT_EQ(round_half_even(-2.5), -2);
    EXPECT_EQ(round_half_even(-2.8), -3);
    EXPECT_EQ(round_half_even(0.4), 0);
}

}  // namespace
}  // namespace corvale::launcher
