/*
 * Turns a loadout document into positions and texts for drawing. The category picks one of two
 * anchor tables; slots named in that table become callouts, with a point on the image and a label
 * in the left or right column, while the extras slots become tiles grouped into rows. Values of an
 * unexpected type are read as missing instead of throwing. Nothing here keeps state between calls,
 * so the same document and image size give the same plan.
 */
#include "core/diagrams/loadout_layout.h"

#include <algorithm>
#include <cmath>

namespace corvale::loadout {

// Positions are fractions of the drawn image, measured from its top left corner, so they hold at
// whatever size the image is painted. A slot name absent from the table gets no callout. The order
// of the rows does not matter, because plan_callouts sorts what it finds.
const std::vector<Anchor> CHARACTER_CALLOUT_ANCHORS = {
    {"head", 0.5, 0.08, Side::right},   {"face_eyewear", 0.5, 0.13, Side::left},
    {"neck", 0.5, 0.19, Side::right},   {"shoulders", 0.34, 0.28, Side::left},
    {"back", 0.63, 0.3, Side::right},   {"chest", 0.5, 0.34, Side::left},
    {"gloves", 0.34, 0.52, Side::left}, {"belt", 0.5, 0.41, Side::right},
    {"legs", 0.5, 0.62, Side::left},    {"boots", 0.5, 0.85, Side::right},
};

const std::vector<Anchor> FIREARM_CALLOUT_ANCHORS = {
    {"muzzle", 0.06, 0.45, Side::left},      {"barrel", 0.3, 0.44, Side::left},
    {"laser_light", 0.22, 0.48, Side::left}, {"underbarrel", 0.32, 0.49, Side::left},
    {"ammo_type", 0.5, 0.47, Side::left},    {"magazine", 0.54, 0.54, Side::left},
    {"optic", 0.64, 0.41, Side::right},      {"cosmetic", 0.58, 0.42, Side::right},
    {"receiver", 0.58, 0.45, Side::right},   {"grip", 0.66, 0.56, Side::right},
    {"stock", 0.9, 0.45, Side::right},
};

const std::vector<std::string_view> CHARACTER_EXTRAS_SLOTS = {"rings", "trinket", "companion"};

namespace {

std::string string_member(const json& object, const char* key) {
    if (!object.is_object())
        return {};
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Returns a reference into `document`, or to a shared empty object that lives as long as the
// process. plan_callouts keeps pointers to the slots, so a copy returned here would leave them
// dangling.
const json& slots_of(const json& document) {
    static const json empty = json::object();
    if (!document.is_object())
        return empty;
    auto it = document.find("slots");
    return it != document.end() && it->is_object() ? *it : empty;
}

}  // namespace

Size _loadout_canvas_size() {
    return {CANVAS_W, CANVAS_H};
}

// The image is centred on image_center_x and hangs from image_top_y. For a 220 x 320 image centred
// at 300 with its top at 10, the "head" anchor (0.5, 0.08) lands at x = 300 - 110 + 110 = 300 and
// y = 10 + 25.6 = 35.6.
PointF _callout_anchor(double image_center_x, double image_top_y, double image_width,
                       double image_height, double rel_x, double rel_y) {
    return {image_center_x - image_width / 2 + rel_x * image_width,
            image_top_y + rel_y * image_height};
}

std::string template_id_of(const json& document) {
    return string_member(document, "template_id");
}

bool is_character(const json& document) {
    if (!document.is_object())
        return true;
    auto it = document.find("category");
    // Falls back to the character table when the category is unreadable; any other string, even an
    // empty one, selects the firearm table.
    if (it == document.end() || !it->is_string())
        return true;
    return it->get<std::string>() == "character";
}

bool is_grounded(const json& document) {
    if (!document.is_object())
        return false;
    auto it = document.find("grounded");
    // Demands a real boolean true: a missing member, the number 1 or the text "true" all count as
    // not grounded.
    return it != document.end() && it->is_boolean() && it->get<bool>();
}

// A bare string is shorthand for a template id. An empty bare string leaves both members absent,
// whereas an object's empty strings are kept as present but empty.
WeaponRef _resolve_weapon_ref(const json& reference) {
    WeaponRef ref;
    if (reference.is_object()) {
        if (auto t = reference.find("template_id"); t != reference.end() && t->is_string())
            ref.template_id = t->get<std::string>();
        if (auto i = reference.find("item"); i != reference.end() && i->is_string())
            ref.item = i->get<std::string>();
    } else if (reference.is_string() && !reference.get<std::string>().empty()) {
        ref.template_id = reference.get<std::string>();
    }
    return ref;
}

std::string callout_label(const json& slot) {
    std::string label = string_member(slot, "item");
    const std::string stat = string_member(slot, "stat");
    if (!stat.empty())
        label += " (" + stat + ")";
    return label;
}

// Works in two passes: match slots to anchors and sort them, then hand out label positions in that
// order. Sorting by anchor height first makes the labels of a side run downwards as their anchors
// do, which keeps leader lines from crossing needlessly.
std::vector<Callout> plan_callouts(const json& document, double image_width, double image_height) {
    const std::vector<Anchor>& table =
        is_character(document) ? CHARACTER_CALLOUT_ANCHORS : FIREARM_CALLOUT_ANCHORS;
    struct Found {
        const Anchor* anchor;
        std::string name;
        const json* slot;
    };
    std::vector<Found> found;
    for (const auto& [name, slot] : slots_of(document).items()) {
        auto a = std::find_if(table.begin(), table.end(),
                              [&name = name](const Anchor& x) { return x.slot == name; });
        if (a != table.end())
            found.push_back({&*a, name, &slot});
    }
    // Stable, so anchors at equal height, such as "receiver" and "stock" at 0.45, keep the order
    // in which the slots were read.
    std::stable_sort(found.begin(), found.end(), [](const Found& l, const Found& r) {
        if (l.anchor->side != r.anchor->side)
            return l.anchor->side == Side::left;
        return l.anchor->y < r.anchor->y;
    });
    std::vector<Callout> out;
    // Each side has its own counter, stepping 34 per label: the first three labels of a side sit
    // at y = 18, 52 and 86. Left labels end at x = 182 and right ones start at x = 418, 8 units
    // clear of the middle area on both sides.
    double left_stack = 10, right_stack = 10;
    for (const Found& f : found) {
        Callout c;
        c.slot = f.name;
        c.label = callout_label(*f.slot);
        c.side = f.anchor->side;
        c.anchor = _callout_anchor(IMAGE_CENTER_X, IMAGE_TOP_Y, image_width, image_height,
                                   f.anchor->x, f.anchor->y);
        if (c.side == Side::left) {
            c.label_point = {LABEL_COLUMN_W - 8, left_stack + 8};
            left_stack += 34;
        } else {
            c.label_point = {LABEL_COLUMN_W + SILHOUETTE_W + 8, right_stack + 8};
            right_stack += 34;
        }
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<ExtraTile> extras_of(const json& document) {
    std::vector<ExtraTile> tiles;
    for (const auto& [name, slot] : slots_of(document).items())
        if (std::find(CHARACTER_EXTRAS_SLOTS.begin(), CHARACTER_EXTRAS_SLOTS.end(), name) !=
            CHARACTER_EXTRAS_SLOTS.end())
            tiles.push_back({name, title_words(name), string_member(slot, "item")});
    return tiles;
}

std::vector<std::vector<ExtraTile>> rows_of_four(const std::vector<ExtraTile>& tiles) {
    std::vector<std::vector<ExtraTile>> rows;
    for (const ExtraTile& t : tiles) {
        // A new row is opened only when a tile needs it, so no row is ever empty and no tiles give
        // no rows.
        if (rows.empty() || rows.back().size() == 4)
            rows.emplace_back();
        rows.back().push_back(t);
    }
    return rows;
}

std::string title_words(std::string_view text) {
    std::string out;
    bool start = true;
    for (char c : text) {
        // Replaced before the word test, so "face_eyewear" becomes "Face Eyewear". Only ASCII
        // letters are changed.
        if (c == '_')
            c = ' ';
        if (start && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        out += c;
        start = c == ' ';
    }
    return out;
}

Size fit_within(int w, int h, int max_w, int max_h) {
    if (w <= 0 || h <= 0)
        return {0, 0};
    // The 1.0 in the minimum prevents enlarging. A 440 x 320 image in a 220 x 320 box gets scale
    // 0.5 and becomes 220 x 160; the result is kept at 1 or more per side so that a very thin
    // image does not vanish.
    const double scale = std::min({1.0, double(max_w) / w, double(max_h) / h});
    return {std::max(1, int(std::lround(w * scale))), std::max(1, int(std::lround(h * scale)))};
}

}  // namespace corvale::loadout
