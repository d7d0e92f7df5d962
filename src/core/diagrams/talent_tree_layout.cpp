/*
 * Computes the geometry and texts of a talent tree from its JSON and handles zooming, hit testing
 * and toggling. Nodes are grouped by section, and layout places the sections side by side, each as
 * a grid of boxes joined by prerequisite lines. Boxes carry an index into the tree's "nodes"
 * array, which hit returns and which leads back to the node that toggle changes. Box sizes depend
 * on the zoom and line states on the nodes, so a change to either calls for a new layout. Members
 * of the wrong type fall back to defaults instead of throwing.
 */
#include "core/diagrams/talent_tree_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

namespace corvale::talent_tree {

namespace {

// Returns a reference into `object`, or to a shared null that outlives the callers, so a missing
// key and an explicit null look the same. The reference must not be used after `object` is gone or
// changed.
const json& member(const json& object, const char* key) {
    static const json null_value;
    if (!object.is_object())
        return null_value;
    auto it = object.find(key);
    return it == object.end() ? null_value : *it;
}

std::string string_member(const json& object, const char* key) {
    const json& v = member(object, key);
    return v.is_string() ? v.get<std::string>() : std::string();
}

// An integer member; floats are truncated and clamped, other types give `fallback`.
long long int_member(const json& object, const char* key, long long fallback) {
    const json& v = member(object, key);
    // Unsigned values are capped before the cast, since those above the long long maximum would
    // otherwise turn negative.
    if (v.is_number_integer())
        return v.is_number_unsigned()
                   ? static_cast<long long>(std::min<std::uint64_t>(
                         v.get<std::uint64_t>(), std::numeric_limits<long long>::max()))
                   : v.get<long long>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d))
            return fallback;
        // The bounds lie just inside the long long range of about 9.22e18; casting a double
        // outside that range is undefined.
        return static_cast<long long>(std::clamp(d, -9.0e18, 9.0e18));
    }
    return fallback;
}

// ranks/max_ranks where missing, null or 0 counts as 1.
long long at_least_one(const json& node, const char* key) {
    // Zero doubles as the mark for "missing" here, which is why it cannot be told apart from a
    // stored 0. Negative values pass through unchanged.
    const long long v = int_member(node, key, 0);
    return v == 0 ? 1 : v;
}

int scaled(double base, double zoom, int floor) {
    // The minimum applies after rounding, so boxes, gaps and fonts stop shrinking at their own
    // limits while the zoom goes on falling.
    return static_cast<int>(std::max<long long>(floor, round_half_even(base * zoom)));
}

std::string number_text(long long v) {
    return std::to_string(v);
}

}  // namespace

// Exact halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. NaN and infinities give 0,
// so callers always get a usable integer.
long long round_half_even(double value) {
    if (!std::isfinite(value))
        return 0;
    const double r = std::nearbyint(value);  // the default rounding mode: halves to even
    return static_cast<long long>(std::clamp(r, -9.0e18, 9.0e18));
}

Sizes scaled_sizes(double z) {
    return {scaled(NODE_W, z, 16),   scaled(NODE_H, z, 12),     scaled(GAP_X, z, 1),
            scaled(GAP_Y, z, 2),     scaled(SECTION_GAP, z, 8), scaled(SECTION_HEADER_H, z, 14),
            scaled(FONT_SIZE, z, 4), scaled(11, z, 8)};
}

const json& nodes_of(const json& tree) {
    static const json empty = json::array();
    const json& n = member(tree, "nodes");
    return n.is_array() ? n : empty;
}

bool has_nodes(const json& tree) {
    return !nodes_of(tree).empty();
}

std::string node_name(const json& node) {
    return string_member(node, "name");
}

// Nodes without a section share the key "tree", so they form one group instead of being dropped.
std::string section_key(const json& node) {
    std::string key = string_member(node, "section");
    return key.empty() ? std::string("tree") : key;
}

// A node counts as taken unless it holds a boolean false, so trees without allocation data show as
// fully taken.
bool is_taken(const json& node) {
    const json& v = member(node, "taken");
    return v.is_boolean() ? v.get<bool>() : true;
}

// Single-rank nodes get no label. Here a missing "ranks" reads as 0, not 1, so a node with a
// max_ranks of 3 and nothing else shows "0/3".
std::optional<std::string> _rank_label(const json& node) {
    const long long max_ranks = at_least_one(node, "max_ranks");
    if (max_ranks <= 1)
        return std::nullopt;
    return number_text(int_member(node, "ranks", 0)) + "/" + number_text(max_ranks);
}

std::string title_case(std::string_view text) {
    std::string out(text);
    bool start = true;
    for (char& c : out) {
        if (start && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        start = c == ' ';
    }
    return out;
}

// Prefers the display name, then the title-cased key, then the caller's fallback, which is
// "Talent" in the meta line and "Tree" in the caption.
std::string section_label(const json& node, const std::string& fallback) {
    std::string name = string_member(node, "section_name");
    if (!name.empty())
        return name;
    std::string key = string_member(node, "section");
    return key.empty() ? fallback : title_case(key);
}

std::string meta_line(const json& node) {
    std::string type = string_member(node, "node_type");
    if (type.empty())
        type = "talent";
    // Underscores must go before title_case, which starts words at spaces only: "major_perk"
    // becomes "Major Perk".
    std::replace(type.begin(), type.end(), '_', ' ');
    std::string line = section_label(node, "Talent") + " • " + title_case(type);
    if (auto rank = _rank_label(node))
        line += " • Rank " + *rank;
    return line;
}

std::string description_text(const json& node) {
    std::string d = string_member(node, "description");
    return d.empty() ? std::string(
                           "No description was provided by the game data API for this "
                           "talent.")
                     : d;
}

// Runs in three steps: group the nodes by section, give every node a rectangle, then draw the
// lines. Lines need the finished rectangles of both ends, and a required node may come later in
// the array than the one that requires it.
Layout layout(const json& tree, double zoom) {
    Layout out;
    out.sizes = scaled_sizes(zoom);
    const Sizes& s = out.sizes;
    const json& nodes = nodes_of(tree);

    struct Group {
        std::vector<size_t> members;
        std::vector<long long> tiers, columns;
        std::unordered_map<std::string, size_t> by_name;  // later nodes win
    };
    std::vector<Group> groups;
    std::map<std::string, size_t> group_of;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const json& n = nodes[i];
        if (!n.is_object())
            continue;  // not a node: skipped
        const std::string key = section_key(n);
        // Sections keep the order of their first node, because the map stores just an index into
        // `groups`. `groups` and `out.sections` grow together, so one index serves both; the label
        // comes from that first node too.
        auto [it, fresh] = group_of.emplace(key, groups.size());
        if (fresh) {
            groups.emplace_back();
            out.sections.push_back({key,
                                    string_member(n, "section_name").empty()
                                        ? title_case(key)
                                        : string_member(n, "section_name"),
                                    0, 0, 0});
        }
        // Taken after the emplace_back above, which may move the groups in memory.
        Group& g = groups[it->second];
        g.members.push_back(i);
        g.tiers.push_back(int_member(n, "tier", 0));
        g.columns.push_back(int_member(n, "column", 0));
        g.by_name[node_name(n)] = i;
    }

    std::vector<size_t> index_in_nodes(nodes.size(), 0);
    std::vector<Rect> rect_of(nodes.size(), Rect{0, 0, 0, 0});
    double x = s.col_gap;
    int most_rows = 1;
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        Group& g = groups[gi];
        // Distinct tiers and columns become consecutive grid positions, so gaps in the numbering
        // take no space: tiers 1, 3 and 7 become rows 0, 1 and 2.
        std::vector<long long> rows = g.tiers, cols = g.columns;
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        std::sort(cols.begin(), cols.end());
        cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
        Section& sec = out.sections[gi];
        sec.x = x;
        sec.columns = static_cast<int>(std::max<size_t>(1, cols.size()));
        sec.rows = static_cast<int>(std::max<size_t>(1, rows.size()));
        most_rows = std::max(most_rows, sec.rows);
        for (size_t m = 0; m < g.members.size(); ++m) {
            // The value is certain to be in the sorted list, so lower_bound yields its exact
            // position. Two nodes with the same tier and column in a section get the same
            // rectangle.
            const auto row = std::lower_bound(rows.begin(), rows.end(), g.tiers[m]) - rows.begin();
            const auto col =
                std::lower_bound(cols.begin(), cols.end(), g.columns[m]) - cols.begin();
            rect_of[g.members[m]] = {
                x + double(col) * (s.node_w + s.col_gap),
                double(s.row_gap + s.header_h) + double(row) * (s.node_h + s.row_gap),
                double(s.node_w), double(s.node_h)};
        }
        // Moves past this section's columns plus the spacing before the next one. The last section
        // adds that spacing as well, so it is part of content_w.
        x += double(sec.columns) * (s.node_w + s.col_gap) + s.col_gap + s.section_gap;
    }
    out.content_w = x;
    // The tallest section sets the height. It starts from one row, so an empty tree still has room
    // for a header and a row.
    out.content_h =
        double(s.row_gap + s.header_h) + double(most_rows) * (s.node_h + s.row_gap) + s.row_gap;

    for (size_t gi = 0; gi < groups.size(); ++gi) {
        const Group& g = groups[gi];
        for (size_t i : g.members) {
            const json& req = member(nodes[i], "requires");
            if (!req.is_array())
                continue;
            for (const json& name : req) {
                if (!name.is_string())
                    continue;
                // Prerequisites are looked up by name within the same section; a name found only
                // in another section, or nowhere, draws no line.
                auto found = g.by_name.find(name.get<std::string>());
                if (found == g.by_name.end())
                    continue;
                const Rect& from = rect_of[found->second];
                const Rect& to = rect_of[i];
                // From the bottom centre of the required node to the top centre of the dependent
                // one. The final flag follows the dependent node, not the required one.
                out.lines.push_back({from.x + from.w / 2, from.y + from.h, to.x + to.w / 2, to.y,
                                     is_taken(nodes[i])});
            }
        }
    }
    // Non-object entries are skipped but still counted, so a box's index fits the original array.
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].is_object())
            out.boxes.push_back({i, rect_of[i]});
    return out;
}

// Sums points per label, not per section key, so sections sharing a label are added together.
// Labels appear in the order in which their first taken node is met.
std::string caption(const json& tree) {
    std::vector<std::pair<std::string, long long>> totals;
    std::map<std::string, std::string> last_key;
    for (const json& n : nodes_of(tree)) {
        if (!n.is_object() || !is_taken(n))
            continue;
        const std::string label = section_label(n, "Tree");
        auto it = std::find_if(totals.begin(), totals.end(),
                               [&](const auto& p) { return p.first == label; });
        if (it == totals.end()) {
            totals.emplace_back(label, 0);
            it = totals.end() - 1;
        }
        // A taken node without ranks, or with 0, counts as one point. This covers single-rank
        // nodes, whose "ranks" toggle leaves at 0 when they are switched back on.
        it->second += at_least_one(n, "ranks");
        last_key[label] = section_key(n);
    }
    if (totals.empty())
        return "No allocation selected  •  Click a talent for details";
    std::string text = "Selected points: ";
    for (size_t i = 0; i < totals.size(); ++i) {
        long long total = totals[i].second;
        // One point is left out for a label whose last taken node has a key starting with "hero:".
        // Taken nodes with ranks 1, 1 and 2 there show 3, not 4.
        if (last_key[totals[i].first].rfind("hero:", 0) == 0 && total > 0)
            total -= 1;
        if (i > 0)
            text += " • ";
        text += totals[i].first + " " + number_text(total);
    }
    return text + "  •  Click a talent for details";
}

std::string zoom_label(double zoom) {
    return number_text(round_half_even(zoom * 100)) + "%";
}

double step_zoom(double zoom, double delta) {
    if (!std::isfinite(zoom))
        zoom = 1.0;
    // Rounding to whole percents stops floating-point error from building up over repeated steps:
    // 0.7 + 0.1 comes out slightly below 0.8, and is brought back to 0.8 before the clamp.
    const double next = double(round_half_even((zoom + delta) * 100)) / 100;
    return std::clamp(next, MIN_ZOOM, MAX_ZOOM);
}

std::optional<double> fit_zoom(const json& tree, int width) {
    const json& nodes = nodes_of(tree);
    if (nodes.empty())
        return std::nullopt;
    std::vector<std::string> order;
    std::map<std::string, std::vector<long long>> columns;
    for (const json& n : nodes) {
        if (!n.is_object())
            continue;
        const std::string key = section_key(n);
        if (!columns.count(key))
            order.push_back(key);
        columns[key].push_back(int_member(n, "column", 0));
    }
    // Adds up the width as layout does, with a leading gap, then columns and spacing per section,
    // but with fixed full-size numbers. One section with columns 1, 2, 2 and 4 has three distinct
    // ones: 8 + 3 * 140 + 8 + 28 = 464. At a width of 400 the zoom is 392 / 464, about 0.84, and
    // it never exceeds 1.
    double full = 8;
    for (const std::string& key : order) {
        std::vector<long long>& c = columns[key];
        std::sort(c.begin(), c.end());
        const size_t distinct = size_t(std::unique(c.begin(), c.end()) - c.begin());
        full += double(std::max<size_t>(1, distinct)) * 140 + 8 + 28;
    }
    return std::clamp((width - 8) / full, MIN_ZOOM, 1.0);
}

bool is_click(double press_x, double press_y, double release_x, double release_y) {
    // Both axes must stay under 4 units, so a small tremble of the pointer still counts as a click
    // and a longer move does not.
    return std::abs(release_x - press_x) < 4 && std::abs(release_y - press_y) < 4;
}

std::optional<size_t> hit(const Layout& layout, double x, double y) {
    // Searches backwards so that, where boxes overlap, the later node wins. The test allows 2
    // extra units around each box.
    for (auto it = layout.boxes.rbegin(); it != layout.boxes.rend(); ++it) {
        const Rect& r = it->rect;
        if (x + 2 >= r.x && x - 2 <= r.x + r.w && y + 2 >= r.y && y - 2 <= r.y + r.h)
            return it->node;
    }
    return std::nullopt;
}

void toggle(json& node) {
    if (!node.is_object())
        return;
    const bool taken = !is_taken(node);
    node["taken"] = taken;
    if (taken) {
        // Switching on a multi-rank node that has 0 ranks fills it to the maximum. As switching
        // off clears the ranks, a node at 2/3 comes back as 3/3 after two toggles.
        if (at_least_one(node, "max_ranks") > 1 && int_member(node, "ranks", 0) == 0)
            node["ranks"] = at_least_one(node, "max_ranks");
    } else {
        node["ranks"] = 0;
    }
}

}  // namespace corvale::talent_tree
