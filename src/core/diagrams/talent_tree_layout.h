#pragma once
// The talent tree's rules: sections side by side, tiers and columns compacted into a grid,
// sizes per zoom, prerequisite lines, the caption and the labels. Pure functions over the tree
// document; the canvas widget paints what these give.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/config.h"

namespace corvale::talent_tree {

inline constexpr int NODE_W = 132;
inline constexpr int NODE_H = 76;
inline constexpr int GAP_X = 8;
inline constexpr int GAP_Y = 18;
inline constexpr int SECTION_GAP = 28;
inline constexpr int SECTION_HEADER_H = 22;
inline constexpr const char* FONT_FAMILY = "Segoe UI";
inline constexpr int FONT_SIZE = 9;
inline constexpr int TREE_VIEWPORT_HEIGHT = 440;
inline constexpr int DETAIL_PANEL_HEIGHT = 168;
inline constexpr double MIN_ZOOM = 0.12;
inline constexpr double MAX_ZOOM = 1.5;
// Below this zoom nodes are empty boxes.
inline constexpr double NAME_ZOOM = 0.28;

// Nearest integer, exact halves to the even neighbour.
long long round_half_even(double value);

struct Sizes {
    int node_w, node_h, col_gap, row_gap, section_gap, header_h, font, heading;
};
Sizes scaled_sizes(double zoom);

struct Rect {
    double x, y, w, h;
};

struct NodeBox {
    size_t node;  // index into the tree's "nodes" array
    Rect rect;
};

struct Line {
    double x1, y1, x2, y2;
    bool taken;  // the gated node is taken
};

struct Section {
    std::string key;
    std::string heading;
    double x;
    int columns;
    int rows;
};

struct Layout {
    Sizes sizes;
    std::vector<Section> sections;
    std::vector<NodeBox> boxes;  // document order; later boxes are on top
    std::vector<Line> lines;
    double content_w = 0;
    double content_h = 0;
};

// The nodes array of a tree (empty when missing or of the wrong type).
const json& nodes_of(const json& tree);
bool has_nodes(const json& tree);

Layout layout(const json& tree, double zoom);

// Reading one node defensively.
std::string node_name(const json& node);
std::string section_key(const json& node);  // "tree" when missing or empty
bool is_taken(const json& node);            // missing counts as taken
std::optional<std::string> _rank_label(const json& node);
// section_name, else the key title-cased, else `fallback`.
std::string section_label(const json& node, const std::string& fallback);
// "<section> • <Node Type>[ • Rank r/m]"
std::string meta_line(const json& node);
std::string description_text(const json& node);

// Each word's first letter upper-cased.
std::string title_case(std::string_view text);

std::string caption(const json& tree);
std::string zoom_label(double zoom);
// The zoom after a step of `delta`: rounded to two decimals and clamped; a zoom that is not a
// finite number counts as 1.
double step_zoom(double zoom, double delta);
// The zoom that fits the tree into `width`, absent when there are no nodes.
std::optional<double> fit_zoom(const json& tree, int width);
// A release closer than 4 pixels to the press on both axes is a click.
bool is_click(double press_x, double press_y, double release_x, double release_y);
// The topmost box overlapping the 4 by 4 square centred on (x, y).
std::optional<size_t> hit(const Layout& layout, double x, double y);

// Toggling a node: flips `taken` and fixes `ranks`.
void toggle(json& node);

}  // namespace corvale::talent_tree
