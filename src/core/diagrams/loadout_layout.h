#pragma once
// Where everything of a loadout diagram goes: the callout anchors on the template, the label
// stacks beside it, the weapon references and the rows of extras tiles. Pure rules over the
// diagram document; the widgets paint what these give.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/config.h"

namespace corvale::loadout {

enum class Side { left, right };

struct Anchor {
    std::string_view slot;
    double x;
    double y;
    Side side;
};

extern const std::vector<Anchor> CHARACTER_CALLOUT_ANCHORS;
extern const std::vector<Anchor> FIREARM_CALLOUT_ANCHORS;
extern const std::vector<std::string_view> CHARACTER_EXTRAS_SLOTS;

// Fixed geometry of the canvas.
inline constexpr int LABEL_COLUMN_W = 190;
inline constexpr int SILHOUETTE_W = 220;
inline constexpr int SILHOUETTE_H = 320;
inline constexpr int CANVAS_W = LABEL_COLUMN_W * 2 + SILHOUETTE_W;  // 600
inline constexpr int CANVAS_H = SILHOUETTE_H + 20;                  // 340
inline constexpr int LABEL_WRAP = LABEL_COLUMN_W - 16;
inline constexpr int IMAGE_CENTER_X = LABEL_COLUMN_W + SILHOUETTE_W / 2;  // 300
inline constexpr int IMAGE_TOP_Y = 10;
inline constexpr int WEAPON_BOX = 130;

struct Size {
    int width;
    int height;
};
Size _loadout_canvas_size();

struct PointF {
    double x;
    double y;
    bool operator==(const PointF&) const = default;
};

PointF _callout_anchor(double image_center_x, double image_top_y, double image_width,
                       double image_height, double rel_x, double rel_y);

// The document's main template id; empty when missing, not a string or empty.
std::string template_id_of(const json& document);
// "character" (also when missing or not a string) or the category as given.
bool is_character(const json& document);
bool is_grounded(const json& document);

struct WeaponRef {
    std::optional<std::string> template_id;
    std::optional<std::string> item;
};
WeaponRef _resolve_weapon_ref(const json& reference);

struct Callout {
    std::string slot;
    std::string label;  // item, then " (stat)" when the stat is non-empty
    Side side;
    PointF anchor;
    PointF label_point;  // left: the text's right edge; right: its left edge; centred vertically
};

// The label of one slot object (or anything else, read defensively).
std::string callout_label(const json& slot);
// The callouts of the document's slots found in its category's anchor table, for a drawn image
// of the given size, sorted by side and then by the anchor's y fraction.
std::vector<Callout> plan_callouts(const json& document, double image_width, double image_height);

struct ExtraTile {
    std::string slot;
    std::string title;  // "rings" -> "Rings"
    std::string item;
};
// The extras slots in document order.
std::vector<ExtraTile> extras_of(const json& document);
// Tiles in rows of at most four (the fifth starts a second row).
std::vector<std::vector<ExtraTile>> rows_of_four(const std::vector<ExtraTile>& tiles);
inline std::vector<std::vector<ExtraTile>> extras_rows(const json& document) {
    return rows_of_four(extras_of(document));
}

// Each word's first letter upper-cased (words split at spaces and '_', which become spaces).
std::string title_words(std::string_view text);

// The box an image of w x h is shrunk to so it fits within max_w x max_h, never enlarged.
Size fit_within(int w, int h, int max_w, int max_h);

}  // namespace corvale::loadout
