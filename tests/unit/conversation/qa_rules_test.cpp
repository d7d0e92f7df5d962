/*
 * Checks the rules that sort a question into an answer mode and decide whether it calls for a
 * search, together with the text helpers for folding, UTF-8 repair and phrase matching. Both rules
 * are driven by tables in which each row runs as its own test and prints its question on failure.
 * Many rows are near misses that pin down where a word begins and ends.
 */
#include "core/conversation/qa_rules.h"

#include <gtest/gtest.h>

#include "core/text/text_fold.h"

namespace corvale {
namespace {

struct ModeCase {
    const char* question;
    const char* mode;
};

class InferQaMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(InferQaMode, DecidesOnWholeFoldedWords) {
    EXPECT_EQ(_infer_qa_mode(GetParam().question), GetParam().mode) << GetParam().question;
}

// Words count only when whole: build matches, builds and building do not, and lore_master fails
// because an underscore is a word character. "what is thistle" fails although it begins with "what
// is this". Full-width letters fold to full-width lower case and so never equal the ASCII word.
// Broken bytes before a word do not hide it.
INSTANTIATE_TEST_SUITE_P(
    Table, InferQaMode,
    ::testing::Values(
        ModeCase{"what's the story of this boss", "lore"},  // lore is tested first
        ModeCase{"tell me the story", "lore"}, ModeCase{"Explain the ENDING", "lore"},
        ModeCase{"character history of Vex", "lore"}, ModeCase{"lore_master tips", "general"},
        ModeCase{"who is this", "enemy_id"}, ModeCase{"What are that?", "enemy_id"},
        ModeCase{"who are it", "enemy_id"}, ModeCase{"identify this item", "enemy_id"},
        ModeCase{"What am I looking at", "enemy_id"},
        ModeCase{"what  is this", "general"},  // exactly one space between the words
        ModeCase{"what is thistle", "general"}, ModeCase{"best build for a tank", "build_loadout"},
        ModeCase{"builds", "general"}, ModeCase{"building", "general"},
        ModeCase{"Gear setup for raids", "build_loadout"},
        ModeCase{"what should I run?", "build_loadout"},
        ModeCase{"perks, attachments", "build_loadout"}, ModeCase{"", "general"},
        ModeCase{"how do I jump", "general"},
        // Full case folding, not ASCII lower-casing.
        ModeCase{"LORE", "lore"}, ModeCase{"ORIGIN of the clan", "lore"},
        ModeCase{"ORİGİN of the clan", "general"},  // dotted capital I folds to i + U+0307
        ModeCase{"orıgın of the clan", "general"},  // dotless i is a different letter
        ModeCase{"IDENTIFY", "enemy_id"}, ModeCase{"ＬＯＲＥ", "general"},
        ModeCase{"ΛΟΓΟΣ build", "build_loadout"},
        ModeCase{"éplot", "general"},  // an accented letter is a word character
        ModeCase{"plot…", "lore"},     // an ellipsis is not
        ModeCase{"\xff\xfe story", "lore"}));

struct SearchCase {
    const char* question;
    bool search;
};

class ShouldSearchQuestion : public ::testing::TestWithParam<SearchCase> {};

// A greeting or thanks alone gives no reason to search, but a greeting in front of a real request
// must not hide it.
TEST_P(ShouldSearchQuestion, MatchesWholeWordsAfterGreetings) {
    EXPECT_EQ(_should_search_question(GetParam().question), GetParam().search)
        << GetParam().question;
}

// "RELEASE DATE" triggers a search while "new releases" does not, and news inside news_feed is not
// a whole word. "nowhere" does not count as where. Empty and blank questions give false.
INSTANTIATE_TEST_SUITE_P(
    Table, ShouldSearchQuestion,
    ::testing::Values(SearchCase{"hey ondrel thanks", false},
                      SearchCase{"hey ondrel, patch notes?", true},
                      SearchCase{"what are the latest news", true},
                      SearchCase{"  Hello there, thank you!  ", false}, SearchCase{"hi 😀", false},
                      SearchCase{"thanks 2", false}, SearchCase{"what are the new releases", false},
                      SearchCase{"is it updating", false}, SearchCase{"prices?", false},
                      SearchCase{"RELEASE DATE of the DLC", true},
                      SearchCase{"who won the finals", true},
                      SearchCase{"Where can I buy it", true}, SearchCase{"Is it on SALE", true},
                      SearchCase{"nowhere to go", false}, SearchCase{"up_to_date news_feed", false},
                      SearchCase{"STRASSE news", true}, SearchCase{"Straße heute", false},
                      SearchCase{"", false}, SearchCase{"   ", false},
                      SearchCase{"please search for a guide", true}, SearchCase{"ΤΩΡΑ", false}));

// Folding can change the length: one ß becomes two letters and İ becomes i plus a combining dot,
// so positions in folded text do not fit the original. The closing Σ folds to σ, where
// lower-casing by context would give ς.
TEST(FoldCase, UsesFullUnicodeFolding) {
    EXPECT_EQ(fold_case("Straße"), "strasse");
    EXPECT_EQ(fold_case("İ"), "i\xcc\x87");
    EXPECT_EQ(fold_case("ΣΊΣΥΦΟΣ"), "σίσυφοσ");
    EXPECT_EQ(fold_case("MiXeD 123_"), "mixed 123_");
    EXPECT_EQ(fold_case("\xff"), "\xef\xbf\xbd");  // invalid UTF-8 becomes U+FFFD
}

TEST(ToValidUtf8, ReplacesOnlyBrokenSequences) {
    EXPECT_EQ(to_valid_utf8("café — ok"), "café — ok");
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \xff escape.
    EXPECT_EQ(to_valid_utf8("a\xff"
                            "b"),
              "a\xef\xbf\xbd"
              "b");
    // A lead byte cut off at the end of the text becomes one replacement character.
    EXPECT_EQ(to_valid_utf8("cut \xc3"), "cut \xef\xbf\xbd");
    // The length is given because a plain C string would stop at the first nul. Nine bytes take in
    // that nul and the literal's terminator, and both must come through.
    EXPECT_EQ(to_valid_utf8(std::string("nul\0kept", 9)), std::string("nul\0kept", 9));
}

// An accented or Japanese letter next to the phrase makes it part of a longer word, just as an
// ASCII letter does.
TEST(WholePhrase, RespectsUnicodeWordCharacters) {
    EXPECT_TRUE(contains_whole_phrase("a build.", "build"));
    EXPECT_FALSE(contains_whole_phrase("rebuild", "build"));
    EXPECT_FALSE(contains_whole_phrase("buildé", "build"));
    EXPECT_FALSE(contains_whole_phrase("日build", "build"));
    EXPECT_TRUE(contains_whole_phrase("builds build", "build"));  // second occurrence counts
    // Only the words go and the spaces around them stay, which leaves two in front. hithere is
    // untouched although it is made of two listed words.
    EXPECT_EQ(remove_whole_phrases("hey there hithere", {"hey", "there", "hi"}), "  hithere");
}

// A mode without a label of its own, such as codex_plan, falls back to GENERAL.
TEST(ModeLabel, UnknownModesReadGeneral) {
    EXPECT_EQ(mode_label("lore"), "LORE");
    EXPECT_EQ(mode_label("enemy_id"), "IDENTIFY");
    EXPECT_EQ(mode_label("build_loadout"), "BUILD / LOADOUT");
    EXPECT_EQ(mode_label("general"), "GENERAL");
    EXPECT_EQ(mode_label("codex_plan"), "GENERAL");
}

}  // namespace
}  // namespace corvale
