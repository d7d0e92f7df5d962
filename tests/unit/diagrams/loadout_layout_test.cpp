// Placement rules of the loadout diagram.
#include "core/diagrams/loadout_layout.h"

#include <gtest/gtest.h>

namespace corvale::loadout {
namespace {

// The parts of a callout that the stacking test compares; anchors and label texts have tests of
// their own.
struct Placed {
    std::string slot;
    Side side;
    double label_y;
};

std::vector<Placed> placed(const json& doc) {
    std::vector<Placed> out;
    for (const Callout& c : plan_callouts(doc, 200, 300))
        out.push_back({c.slot, c.side, c.label_point.y});
    return out;
}

// Each side keeps its own stack: the first label is at y 18 and each further one 34 lower, so the
// sixth firearm label is at 18 + 5 * 34 = 188.
TEST(LoadoutLayout, CalloutStacksPerSideAndCategory) {
    struct Case {
        const char* doc;
        std::vector<Placed> want;
    };
    // The order follows the slot table and not the document: boots is written first but comes
    // last, below head on the right. A category that is not a string falls back to the same table
    // as a missing one.
    const Case cases[] = {
        {R"({"template_id": "t", "slots": {"boots": {"item": "B"}, "chest": {"item": "C"},
             "head": {"item": "H"}}})",
         {{"chest", Side::left, 18}, {"head", Side::right, 18}, {"boots", Side::right, 52}}},
        {R"({"template_id": "t", "category": "firearm", "slots": {"magazine": {}, "underbarrel": {},
             "laser_light": {}, "ammo_type": {}, "muzzle": {}, "barrel": {}}})",
         {{"barrel", Side::left, 18},
          {"muzzle", Side::left, 52},
          {"ammo_type", Side::left, 86},
          {"laser_light", Side::left, 120},
          {"underbarrel", Side::left, 154},
          {"magazine", Side::left, 188}}},
        // Slots of the other table, and unknown slots, are not drawn.
        {R"({"template_id": "t", "slots": {"muzzle": {"item": "M"}, "wings": {"item": "W"},
             "rings": {"item": "R"}}})",
         {}},
        {R"({"template_id": "t", "category": 7, "slots": {"head": {}}})",
         {{"head", Side::right, 18}}},
    };
    for (const Case& c : cases) {
        const auto got = placed(json::parse(c.doc));
        // Stops the test on a different count, since the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(got.size(), c.want.size()) << c.doc;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].slot, c.want[i].slot) << c.doc;
            EXPECT_EQ(got[i].side, c.want[i].side) << c.doc;
            EXPECT_EQ(got[i].label_y, c.want[i].label_y) << c.doc;
        }
    }
}

TEST(LoadoutLayout, AnchorsAndLabelPointsUseTheDrawnImage) {
    // A 200-wide image centred at 300 starts at x 200, not at the silhouette box's 190.
    EXPECT_EQ(_callout_anchor(300, 10, 200, 300, 0.5, 0.08), (PointF{300, 34}));
    // Fractions scale by the drawn size, from its left and top edge. Zero gives the corner, 300 -
    // 200 / 2 = 200; in the check above, 0.5 gives 200 + 0.5 * 200 = 300 and 0.08 gives 10 + 0.08
    // * 300 = 34.
    EXPECT_EQ(_callout_anchor(300, 10, 200, 300, 0.0, 0.0), (PointF{200, 10}));
    const auto callouts = plan_callouts(
        json::parse(R"({"template_id": "t", "slots": {"head": {}, "chest": {}}})"), 200, 300);
    ASSERT_EQ(callouts.size(), 2u);
    // Chest comes first although head is written first. The two label columns mirror each other,
    // 118 to either side of x 300.
    EXPECT_EQ(callouts[0].label_point, (PointF{182, 18}));
    EXPECT_EQ(callouts[1].label_point, (PointF{418, 18}));
    EXPECT_EQ(callouts[1].anchor, (PointF{300, 34}));
    EXPECT_EQ(_loadout_canvas_size().width, 600);
    EXPECT_EQ(_loadout_canvas_size().height, 340);
}

TEST(LoadoutLayout, LabelTexts) {
    // The stat goes in brackets only when it is a non-empty string. A missing item leaves the
    // space before the bracket in place, and a value of the wrong type counts as missing.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"item": "Helm", "stat": "+12 STR"})", "Helm (+12 STR)"},
        {R"({"item": "Helm", "stat": ""})", "Helm"},
        {R"({"item": "Helm"})", "Helm"},
        {R"({"stat": "x"})", " (x)"},
        {R"({})", ""},
        {R"({"item": 5, "stat": null})", ""},
        {R"("Helm")", ""},
    };
    for (const auto& [slot, want] : cases)
        EXPECT_EQ(callout_label(json::parse(slot)), want) << slot;
}

TEST(LoadoutLayout, WeaponReferences) {
    struct Case {
        const char* ref;
        std::optional<std::string> id, item;
    };
    // A plain string is a template id; an object may give an id, an item name or both, each judged
    // alone. An empty string or a wrong type yields no id, never an error.
    const Case cases[] = {
        {R"("spear_polearm")", "spear_polearm", std::nullopt},
        {R"({"template_id": "sword_longsword", "item": "Oathkeeper", "x": 1})", "sword_longsword",
         "Oathkeeper"},
        {R"({"item": "Nameless"})", std::nullopt, "Nameless"},
        {R"("")", std::nullopt, std::nullopt},
        {R"(42)", std::nullopt, std::nullopt},
        {R"({"template_id": 3})", std::nullopt, std::nullopt},
        {R"(null)", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const WeaponRef r = _resolve_weapon_ref(json::parse(c.ref));
        EXPECT_EQ(r.template_id, c.id) << c.ref;
        EXPECT_EQ(r.item, c.item) << c.ref;
    }
}

// Head is left out because it is drawn as a callout. The other three keep the order in which they
// are written, which is not alphabetical.
TEST(LoadoutLayout, ExtrasInDocumentOrderInRowsOfFour) {
    const json doc = json::parse(R"({"template_id": "t", "slots": {"trinket": {"item": "T"},
        "head": {}, "companion": {"item": "C"}, "rings": {"item": "R"}}})");
    const auto tiles = extras_of(doc);
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[0].title, "Trinket");
    EXPECT_EQ(tiles[1].item, "C");
    EXPECT_EQ(tiles[2].title, "Rings");
    // Tile count against the expected row widths: 5 tiles give a row of 4 and a row of 1, and no
    // tiles give no row at all instead of an empty one.
    const std::pair<size_t, std::vector<size_t>> cases[] = {
        {0, {}}, {3, {3}}, {4, {4}}, {5, {4, 1}}, {9, {4, 4, 1}}};
    for (const auto& [n, widths] : cases) {
        const auto rows = rows_of_four(std::vector<ExtraTile>(n, ExtraTile{"rings", "Rings", ""}));
        ASSERT_EQ(rows.size(), widths.size()) << n;
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].size(), widths[i]) << n;
    }
    EXPECT_EQ(title_words("companion_pet"), "Companion Pet");
}

// Documents that are not objects must give the empty id too, without throwing.
TEST(LoadoutLayout, MissingOrBadTemplateId) {
    for (const char* doc :
         {R"({})", R"({"template_id": ""})", R"({"template_id": 9})", R"([])", R"("x")"})
        EXPECT_EQ(template_id_of(json::parse(doc)), "") << doc;
    EXPECT_EQ(template_id_of(json::parse(R"({"template_id": "smg"})")), "smg");
}

TEST(LoadoutLayout, ShrinkNeverEnlarges) {
    // Width, height and the expected result in a 220 x 320 box. The tighter side sets one scale
    // for both: 1000 x 100 shrinks by 220 / 1000 to 220 x 22. A zero side gives 0 x 0.
    const std::tuple<int, int, int, int> cases[] = {
        {440, 640, 220, 320}, {100, 100, 100, 100}, {1000, 100, 220, 22}, {0, 5, 0, 0}};
    for (const auto& [w, h, ew, eh] : cases) {
        const Size s = fit_within(w, h, 220, 320);
        EXPECT_EQ(s.width, ew) << w << "x" << h;
        EXPECT_EQ(s.height, eh) << w << "x" << h;
    }
}

TEST(LoadoutLayout, HugeAndHostileDocuments) {
    // Ten thousand unknown slots with arrays and numbers as values, then two known slots whose
    // values are not objects.
    json doc = {{"template_id", "t"}, {"slots", json::object()}};
    for (int i = 0; i < 10000; ++i)
        doc["slots"]["s" + std::to_string(i)] = i % 2 ? json(i) : json::array();
    doc["slots"]["head"] = "plain";
    doc["slots"]["rings"] = 5;
    const auto callouts = plan_callouts(doc, 220, 320);
    // Head is still drawn, with an empty label, because its name decides and not its value. Rings
    // likewise still gets a tile. If unknown slots became tiles there would be far more than one
    // row.
    ASSERT_EQ(callouts.size(), 1u);
    EXPECT_EQ(callouts[0].label, "");
    EXPECT_EQ(extras_rows(doc).size(), 1u);
    // Slots of the wrong type, and documents that are not objects, count as having no slots.
    for (const char* bad : {R"({"slots": []})", R"({"slots": "x"})", R"(null)", R"(3)"}) {
        EXPECT_TRUE(plan_callouts(json::parse(bad), 220, 320).empty()) << bad;
        EXPECT_TRUE(extras_rows(json::parse(bad)).empty()) << bad;
    }
}

}  // namespace
}  // namespace corvale::loadout
