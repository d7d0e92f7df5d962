// Layout, zoom, click and caption rules of the talent tree.
#include "core/diagrams/talent_tree_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvale::talent_tree {
namespace {

// Wraps a list of nodes in the object that the layout functions expect.
json tree_of(const char* nodes) {
    return json{{"nodes", json::parse(nodes)}};
}

// Tiers and columns are ranks, not distances: tiers 0, 2 and 5 fill three neighbouring rows, with
// no blank space for the missing numbers.
TEST(TalentTreeLayout, TiersAndColumnsCompact) {
    const json tree = tree_of(R"([{"name": "a", "tier": 0, "column": 1},
        {"name": "b", "tier": 2, "column": 3}, {"name": "c", "tier": 5, "column": 1}])");
    const Layout l = layout(tree, 1.0);
    ASSERT_EQ(l.boxes.size(), 3u);
    // Row index 0, 1, 2; column index 0, 1, 0.
    const double top = GAP_Y + SECTION_HEADER_H;
    EXPECT_EQ(l.boxes[0].rect.y, top);
    EXPECT_EQ(l.boxes[1].rect.y, top + (NODE_H + GAP_Y));
    EXPECT_EQ(l.boxes[2].rect.y, top + 2 * (NODE_H + GAP_Y));
    EXPECT_EQ(l.boxes[0].rect.x, GAP_X);
    EXPECT_EQ(l.boxes[1].rect.x, GAP_X + NODE_W + GAP_X);
    EXPECT_EQ(l.boxes[2].rect.x, GAP_X);
    // The height covers the top gap, the header, three rows that each carry their own gap, and one
    // more gap below.
    EXPECT_EQ(l.content_h, GAP_Y + SECTION_HEADER_H + 3 * (NODE_H + GAP_Y) + GAP_Y);
}

TEST(TalentTreeLayout, SectionsSideBySide) {
    // Sections stand in order of first appearance, and a later node joins its section even after
    // another has begun, as d does. Class has the distinct columns 0, 4 and 9, so it is three
    // wide; c has no column and takes one.
    const json tree = tree_of(R"([{"name": "a", "column": 0, "section": "class"},
        {"name": "b", "column": 4, "section": "class"}, {"name": "c", "section": "spec"},
        {"name": "d", "column": 9, "section": "class"}])");
    const Layout l = layout(tree, 1.0);
    ASSERT_EQ(l.sections.size(), 2u);
    EXPECT_EQ(l.sections[0].x, 8);
    // column gap + (3 columns x 140 + 8) + 28
    EXPECT_EQ(l.sections[1].x, 8 + (3 * 140 + 8) + 28);
    // 8 + 428 + 28 puts the second section at 464, and the content ends at 464 + 148 + 28 = 640.
    EXPECT_EQ(l.boxes[2].rect.x, l.sections[1].x);
    EXPECT_EQ(l.content_w, l.sections[1].x + (1 * 140 + 8) + 28);
    EXPECT_EQ(l.sections[0].heading, "Class");
}

TEST(TalentTreeLayout, PrerequisiteLinesStayInTheirSection) {
    // Four requirements, one line. Kid finds the root of its own section, while "ghost" names no
    // node and 7 is not a name. Lone is alone in section c, so a root elsewhere does not count.
    const json tree = tree_of(R"([{"name": "root", "section": "a"},
        {"name": "root", "section": "b"},
        {"name": "kid", "tier": 1, "section": "a", "requires": ["root", "ghost", 7]},
        {"name": "lone", "tier": 1, "section": "c", "requires": ["root"], "taken": false}])");
    const Layout l = layout(tree, 1.0);
    ASSERT_EQ(l.lines.size(), 1u);
    // Boxes keep the order of the nodes, so 0 is the root of section a and 2 is kid. The line runs
    // from the bottom centre of the prerequisite to the top centre of the node that needs it.
    const Rect& from = l.boxes[0].rect;
    const Rect& to = l.boxes[2].rect;
    EXPECT_EQ(l.lines[0].x1, from.x + from.w / 2);
    EXPECT_EQ(l.lines[0].y1, from.y + from.h);
    EXPECT_EQ(l.lines[0].x2, to.x + to.w / 2);
    EXPECT_EQ(l.lines[0].y2, to.y);
    // Neither end has a taken field, and a missing one counts as taken.
    EXPECT_TRUE(l.lines[0].taken);
}

TEST(TalentTreeLayout, ScaledSizesRoundHalfToEvenAndFloor) {
    struct Case {
        double zoom;
        Sizes want;
    };
    // Each size is scaled, rounded, then raised to its own minimum. At 0.12 the node width is 132
    // * 0.12 = 15.84, so 16, but the height of 9.12 is raised to 12 and the header of 2.64 to 14.
    const Case cases[] = {
        {1.0, {132, 76, 8, 18, 28, 22, 9, 11}},
        {0.5, {66, 38, 4, 9, 14, 14, 4, 8}},  // 4.5 -> 4, 5.5 -> 6 floored to 8
        {0.12, {16, 12, 1, 2, 8, 14, 4, 8}},
        {1.5, {198, 114, 12, 27, 42, 33, 14, 16}},  // 13.5 -> 14, 16.5 -> 16
    };
    for (const Case& c : cases) {
        // Both sides are flattened in the same order so that a failure can name the zoom and the
        // index of the wrong size.
        const Sizes s = scaled_sizes(c.zoom);
        const int got[] = {s.node_w,      s.node_h,   s.col_gap, s.row_gap,
                           s.section_gap, s.header_h, s.font,    s.heading};
        const int want[] = {c.want.node_w,      c.want.node_h,   c.want.col_gap, c.want.row_gap,
                            c.want.section_gap, c.want.header_h, c.want.font,    c.want.heading};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(got[i], want[i]) << "zoom " << c.zoom << " size " << i;
    }
    // Exact halves go to the even neighbour. Rounding halves up would give 3 here and 13% for the
    // label below.
    EXPECT_EQ(round_half_even(2.5), 2);
    EXPECT_EQ(round_half_even(3.5), 4);
    EXPECT_EQ(zoom_label(0.125), "12%");  // 12.5 -> 12
    EXPECT_EQ(zoom_label(1.0), "100%");
}

TEST(TalentTreeLayout, ZoomSteps) {
    // Start, step and expected zoom. Steps past either end stop at the limit, as 1.45 + 0.1 gives
    // 1.5. A start that is not a number is treated as 1.0, hence 1.1.
    const std::tuple<double, double, double> cases[] = {
        {0.12, -0.1, 0.12}, {1.45, 0.1, 1.5}, {1.5, 0.1, 1.5},
        {1.0, -0.1, 0.9},   {0.3, 0.1, 0.4},  {std::numeric_limits<double>::quiet_NaN(), 0.1, 1.1},
    };
    for (const auto& [from, delta, want] : cases)
        EXPECT_DOUBLE_EQ(step_zoom(from, delta), want) << from << " " << delta;
    // A storm of steps never leaves the range.
    double z = 1.0;
    // Two steps up for each step down, so the zoom climbs to the upper limit and keeps pushing
    // against it.
    for (int i = 0; i < 1000; ++i)
        z = step_zoom(z, i % 3 ? 0.1 : -0.1);
    EXPECT_LE(z, MAX_ZOOM);
    EXPECT_GE(z, MIN_ZOOM);
}

TEST(TalentTreeLayout, FitToWidth) {
    // With no nodes there is nothing to fit, so no zoom is returned. The checks below may
    // dereference the result because their tree has nodes.
    EXPECT_FALSE(fit_zoom(tree_of("[]"), 500));
    // One section of 3 distinct columns: 8 + 3 x 140 + 36 = 464.
    const json tree = tree_of(R"([{"column": 0}, {"column": 5}, {"column": 9}, {"column": 5}])");
    // 8 of the 240 are kept free, so 232 / 464 gives 0.5. A wide view never enlarges beyond 1.0,
    // and a narrow one stops at 0.12, although 22 / 464 would be smaller.
    EXPECT_DOUBLE_EQ(*fit_zoom(tree, 240), 232.0 / 464.0);
    EXPECT_DOUBLE_EQ(*fit_zoom(tree, 5000), 1.0);
    EXPECT_DOUBLE_EQ(*fit_zoom(tree, 30), 0.12);
}

TEST(TalentTreeLayout, ClickOrPan) {
    // Each axis is judged alone and must move less than 4. 3.9 on both is still a click, though
    // the straight distance is about 5.5.
    const std::tuple<double, double, bool> cases[] = {{3, 0, true},   {0, 3, true},
                                                      {-3, -3, true}, {4, 0, false},
                                                      {0, -4, false}, {3.9, 3.9, true}};
    for (const auto& [dx, dy, click] : cases)
        EXPECT_EQ(is_click(100, 100, 100 + dx, 100 + dy), click) << dx << "," << dy;
}

TEST(TalentTreeLayout, HitFindsTopmostBox) {
    const json tree = tree_of(R"([{"name": "a"}, {"name": "b", "column": 1}])");
    const Layout l = layout(tree, 1.0);
    const Rect& b = l.boxes[1].rect;
    EXPECT_EQ(hit(l, b.x + 5, b.y + 5), 1u);
    EXPECT_EQ(hit(l, b.x - 1, b.y + 5), 1u);  // the 4x4 square reaches into it
    EXPECT_EQ(hit(l, l.boxes[0].rect.x + 3, l.boxes[0].rect.y + 3), 0u);
    // The boxes start at x 8, so the square around this point reaches none of them and no index is
    // returned.
    EXPECT_FALSE(hit(l, 1, 1));
}

TEST(TalentTreeLayout, Captions) {
    // A taken node with missing, null or zero ranks counts as one point. A hero section shows one
    // less than its taken ranks: 1 shows as 0 and 3 as 2. The heading is section_name if given,
    // else the section with a capital letter, else "Tree".
    const std::pair<const char*, const char*> cases[] = {
        {R"([{"name": "a", "ranks": 2, "section": "class"}, {"name": "b", "ranks": 3,
             "section": "class"}, {"name": "h", "ranks": 1, "section": "hero:slayer",
             "section_name": "Slayer"}])",
         "Selected points: Class 5 • Slayer 0  •  Click a talent for details"},
        {R"([{"name": "a", "taken": false}])",
         "No allocation selected  •  Click a talent for details"},
        {R"([{"name": "a"}, {"name": "b", "ranks": null}, {"name": "c", "ranks": 0}])",
         "Selected points: Tree 3  •  Click a talent for details"},
        {R"([{"section": "hero:x", "ranks": 3}, {"section": "hero:x", "taken": false}])",
         "Selected points: Hero:x 2  •  Click a talent for details"},
    };
    for (const auto& [nodes, want] : cases)
        EXPECT_EQ(caption(tree_of(nodes)), want) << nodes;
}

TEST(TalentTreeLayout, RankLabelsAndMeta) {
    struct Case {
        const char* node;
        std::optional<std::string> rank;
        const char* meta;
    };
    // A rank appears only when max_ranks is a number above 1, and missing ranks then show as 0.
    // Null or the string "3" counts as no maximum. A node without a section gets "Talent" as the
    // first part.
    const Case cases[] = {
        {R"({"max_ranks": 1, "ranks": 1})", std::nullopt, "Talent • Talent"},
        {R"({"max_ranks": 3, "ranks": 2, "section": "class"})", "2/3", "Class • Talent • Rank 2/3"},
        {R"({"max_ranks": 2, "node_type": "hero_choice", "section_name": "Arms"})", "0/2",
         "Arms • Hero Choice • Rank 0/2"},
        {R"({"max_ranks": null})", std::nullopt, "Talent • Talent"},
        {R"({"max_ranks": "3"})", std::nullopt, "Talent • Talent"},
    };
    for (const Case& c : cases) {
        const json n = json::parse(c.node);
        EXPECT_EQ(_rank_label(n), c.rank) << c.node;
        EXPECT_EQ(meta_line(n), c.meta) << c.node;
    }
}

TEST(TalentTreeLayout, Toggling) {
    json n = json::parse(R"({"max_ranks": 3})");
    // The node is changed in place. Switching off sets the ranks to 0, and switching on again
    // gives the full max_ranks.
    toggle(n);  // missing counts as taken
    EXPECT_EQ(n["taken"], false);
    EXPECT_EQ(n["ranks"], 0);
    toggle(n);
    EXPECT_EQ(n["taken"], true);
    EXPECT_EQ(n["ranks"], 3);
}

TEST(TalentTreeLayout, HostileTrees) {
    // Extreme tiers and columns, repeated names, nodes that require themselves, and fields of the
    // wrong type. Two of the six entries are not objects and are dropped, which leaves the four
    // boxes expected below.
    json nodes = json::array();
    nodes.push_back({{"name", "x"}, {"tier", -9e18}, {"column", 1e300}});
    nodes.push_back({{"name", "x"}, {"tier", 9223372036854775807LL}, {"requires", {"x", "x"}}});
    nodes.push_back({{"name", "y"}, {"requires", {"y"}}, {"tier", "high"}, {"column", nullptr}});
    nodes.push_back("not a node");
    nodes.push_back(json::array());
    nodes.push_back({{"name", 5}, {"section", 9}, {"taken", "yes"}, {"ranks", "2"}});
    for (const char* bad : {R"({"nodes": 3})", R"({"nodes": null})", "[]", "null"})
        EXPECT_TRUE(layout(json::parse(bad), 1.0).boxes.empty()) << bad;
    // The width must stay finite at the limits of the zoom range and for a zoom that is not a
    // number.
    for (double z : {1.0, 0.12, 1.5, std::nan("")}) {
        const Layout l = layout(json{{"nodes", nodes}}, z);
        EXPECT_EQ(l.boxes.size(), 4u);
        EXPECT_TRUE(std::isfinite(l.content_w));
    }
    // All four nodes count as taken with one point each. The strings "yes" and "2" are ignored,
    // and the section 9 falls under "Tree".
    EXPECT_EQ(caption(json{{"nodes", nodes}}),
              "Selected points: Tree 4  •  Click a talent for details");
}

}  // namespace
}  // namespace corvale::talent_tree
