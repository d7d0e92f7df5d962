/*
 * Pins down the text and grouping rules for saved builds, which arrive as loosely typed JSON
 * entries. The cases run from single strings (title, meta line, subtitle) through grouping by game
 * and reading items out of a loadout to the attachment made from a whole entry. Much of the input
 * is deliberately missing, blank or of the wrong type, and the expected results show the fallback
 * for each. The tests share no state and need no event loop.
 */
#include "ui/builds/build_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvale {
namespace {

TEST(BuildTextTest, TitleSuggestionMetaLineAndSubtitle) {
    const std::string seventy(70, 'q');
    // A long question is cut to 56 characters, with no ellipsis added.
    EXPECT_EQ(suggest_build_title(seventy), std::string(56, 'q'));
    // Runs of blanks and line breaks become one space and the ends are trimmed. Text with nothing
    // left after that gets the default title, as the last case shows.
    EXPECT_EQ(suggest_build_title("  best   build\n\nfor  me "), "best build for me");
    EXPECT_EQ(suggest_build_title(""), "My build");
    EXPECT_EQ(suggest_build_title(" \n\t "), "My build");

    // A fixed zero offset keeps the expected dates independent of the machine's own time zone.
    const FixedOffsetTimeZone utc(0, "UTC");
    const std::string question = std::string(88, 'a') + "  " + std::string(10, 'b');  // 100
    json entry = {{"question", question}, {"timestamp", 1741132800.0}};               // Mar 05 2025
    // Collapsed to 99 characters, then its first 89 with the trailing blank removed.
    EXPECT_EQ(saved_build_meta(entry, utc),
              "Mar 05, 2025  \u00B7  " + std::string(88, 'a') + "\u2026");
    // 92 characters stay whole although a cut question keeps at most 89, so the length that
    // triggers the cut is larger than the length that remains. Without a timestamp, "Saved build"
    // stands in for the date.
    EXPECT_EQ(saved_build_meta({{"question", std::string(92, 'c')}}, utc),
              "Saved build  \u00B7  " + std::string(92, 'c'));
    // A timestamp that is not a number counts as missing, and an empty question drops the
    // separator too.
    EXPECT_EQ(saved_build_meta({{"question", ""}, {"timestamp", "soon"}}, utc), "Saved build");
    // Here the answer supplies the text: 120 characters become 113 and an ellipsis.
    EXPECT_EQ(saved_build_subtitle({{"answer", std::string(120, 'z')}}, utc),
              "Saved build \u00B7 " + std::string(113, 'z') + "\u2026");
    EXPECT_EQ(saved_build_subtitle({{"timestamp", 1741132800.0}}, utc),
              "Saved Mar 05, 2025 \u00B7 Saved build.");
}

// "a" and "e" share a group once their names are trimmed. An empty name ("b"), a missing one ("d")
// and a number ("g") all go to General, while the bare string is skipped, which gives General its
// count of 3.
TEST(BuildTextTest, GroupsByTrimmedGameWithTheDetectedGameFirst) {
    const json entries = json::array({
        {{"title", "a"}, {"game_name", "  Elden Ring "}},
        {{"title", "b"}, {"game_name", ""}},
        {{"title", "c"}, {"game_name", "hades"}},
        {{"title", "d"}},
        {{"title", "e"}, {"game_name", "Elden Ring"}},
        {{"title", "f"}, {"game_name", "apex"}},
        "not an entry",
        {{"title", "g"}, {"game_name", 12}},
    });
    auto names = [](const std::vector<BuildGroup>& groups) {
        std::vector<std::string> out;
        for (const auto& g : groups)
            out.push_back(g.first + ":" + std::to_string(g.second.size()));
        return out;
    };
    // The order ignores case: by byte value "Elden Ring" and "General" would come before "apex".
    EXPECT_THAT(names(group_builds(entries, "")),
                ::testing::ElementsAre("apex:1", "Elden Ring:2", "General:3", "hades:1"));
    // The detected game matches regardless of case and moves to the front, but the stored spelling
    // is shown and the other groups keep their order.
    EXPECT_THAT(names(group_builds(entries, "HADES")),
                ::testing::ElementsAre("hades:1", "apex:1", "Elden Ring:2", "General:3"));
    // A detected game without builds adds no empty group and changes no order.
    EXPECT_THAT(names(group_builds(entries, "Not Stored")),
                ::testing::ElementsAre("apex:1", "Elden Ring:2", "General:3", "hades:1"));
    // Entries keep their order inside a group.
    const auto groups = group_builds(entries, "");
    // Index 1 is Elden Ring, since apex sorts ahead of it.
    EXPECT_EQ(groups[1].second[0]["title"], "a");
    EXPECT_EQ(groups[1].second[1]["title"], "e");
    EXPECT_EQ(build_count_text(1), "1 build");
    EXPECT_EQ(build_count_text(2), "2 builds");
}

TEST(BuildTextTest, NamedItemsOfALoadout) {
    // Each slot shows one accepted or rejected form: texts are trimmed, an empty item falls back
    // to "name", and a plain string is the item itself. Blank and null slots are left out, as is
    // the plain string under "offhand", which sits outside "slots".
    const json loadout = {
        {"template_id", "knight"},
        {"slots",
         {{"head", {{"item", " Helm "}, {"stat", " +2 "}}},
          {"chest", {{"item", ""}, {"name", "Plate"}}},
          {"legs", "Greaves"},
          {"boots", {{"item", "  "}}},
          {"belt", nullptr},
          {"face_eyewear", {{"item", "Mask"}}}}},
        {"mainhand", {{"template_id", "sword"}, {"item", "Oathkeeper"}}},
        {"offhand", "shield"},
    };
    std::vector<std::string> shown;
    for (const LoadoutItem& i : loadout_items(loadout))
        shown.push_back(slot_label(i.slot) + "=" + i.item + (i.stat.empty() ? "" : "/" + i.stat));
    // Items under "slots" come first and the main hand last. They follow the order written above,
    // not the alphabet, and the underscore in a slot key turns into a space.
    EXPECT_THAT(shown, ::testing::ElementsAre("HEAD=Helm/+2", "CHEST=Plate", "LEGS=Greaves",
                                              "FACE EYEWEAR=Mask", "MAINHAND=Oathkeeper"));
    // Malformed documents name nothing.
    for (const json& odd : {json(nullptr), json("x"), json{{"slots", json::array({1, 2})}},
                            json{{"slots", 5}, {"mainhand", 7}}})
        EXPECT_TRUE(loadout_items(odd).empty()) << odd.dump();
}

TEST(BuildTextTest, WhatCountsAsATreeOrALoadout) {
    // A tree counts only if "nodes" is an array with at least one element; the empty array and the
    // string below both fail.
    const json tree = {{"tree", {{"nodes", json::array({{{"id", 1}}})}}}};
    EXPECT_TRUE(has_talent_tree({{"talent_tree_diagram", tree}}));
    EXPECT_FALSE(
        has_talent_tree({{"talent_tree_diagram", {{"tree", {{"nodes", json::array()}}}}}}));
    EXPECT_FALSE(has_talent_tree({{"talent_tree_diagram", {{"tree", {{"nodes", "many"}}}}}}));
    EXPECT_FALSE(has_talent_tree({{"talent_tree_diagram", "tree"}}));
    // For a loadout a non-empty string as template_id is enough, even with no items; an empty
    // string or a number is not.
    EXPECT_TRUE(has_loadout({{"loadout_diagram", {{"template_id", "knight"}}}}));
    EXPECT_FALSE(has_loadout({{"loadout_diagram", {{"template_id", ""}}}}));
    EXPECT_FALSE(has_loadout({{"loadout_diagram", {{"template_id", 4}}}}));
    EXPECT_FALSE(has_loadout({{"loadout_diagram", nullptr}}));
}

TEST(BuildTextTest, TheAttachmentOfASharedBuild) {
    const json entry = {{"id", "x"},
                        {"title", ""},
                        {"game_name", "  "},
                        {"answer", "A"},
                        {"sources", "none"},
                        {"timestamp", 1.0},
                        {"loadout_diagram", {{"template_id", "k"}}}};
    // The whole object is compared, so an extra key such as "id" or "timestamp" would fail. Blank
    // titles and games get their defaults, a missing question becomes an empty string, sources
    // that are not an array become an empty one, and an absent diagram is sent as null.
    EXPECT_EQ(build_attachment(entry), json({{"kind", "build"},
                                             {"title", "Untitled build"},
                                             {"game_name", "General"},
                                             {"question", ""},
                                             {"answer", "A"},
                                             {"sources", json::array()},
                                             {"loadout_diagram", {{"template_id", "k"}}},
                                             {"talent_tree_diagram", nullptr}}));
}

}  // namespace
}  // namespace corvale
