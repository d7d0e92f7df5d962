/*
 * Checks the plain functions behind the squad screens, which turn names, time stamps, note texts
 * and server JSON into what is shown. No server is needed: each test passes values in and compares
 * the result, mostly from tables of cases. The avatar colours are checked against a second
 * calculation made here, and the day labels take the current time and the zone offset as
 * arguments, so neither the clock nor the zone of the machine affects them.
 */
#include "core/squad/squad_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace corvale {
namespace {

// The preset a name must get, worked out here from the name's MD5 (hex digests taken with an
// independent tool) by long division of the 128-bit big-endian number.
std::string preset_from_md5_hex(const std::string& hex) {
    unsigned remainder = 0;
    for (const char c : hex) {
        // Accepts lowercase hex only; for example, 'c' gives 12.
        const unsigned digit = unsigned(c <= '9' ? c - '0' : c - 'a' + 10);
        // Reducing at every digit gives the same remainder as dividing the whole number, and the
        // value never exceeds 6 * 16 + 15 = 111. For digits 6, 4, 4 the remainder goes 6, then 100
        // % 7 = 2, then 36 % 7 = 1.
        remainder = (remainder * 16 + digit) % 7;
    }
    // The remainder is the index, so both the order and the number of entries matter; the 7 above
    // must equal the length of this list.
    static const char* presets[] = {"#8B6BFF", "#00D4C8", "#22C55E", "#EC4899",
                                    "#F97316", "#EF4444", "#3EA6FF"};
    return presets[remainder];
}

TEST(SquadRules, AvatarColourIsTheMd5PresetOfTheName) {
    struct Case {
        const char* name;
        const char* md5_hex;
        const char* preset;
    };
    // Between them the names reach all seven presets, and two contain characters outside ASCII,
    // whose UTF-8 bytes are what gets hashed.
    const Case cases[] = {
        {"Alice", "64489c85dc2fe0787b85cd87214b3810", "#EC4899"},
        {"Bob Stone", "ae38216c3a7f59f6610246220e8bbb02", "#22C55E"},
        {"Demo Player", "02ae867d5e1f9f7b3deec7279d7e40d7", "#F97316"},
        {"ProGamer99", "bafcb87a10e21fd9b69c6d0c1766e5f6", "#8B6BFF"},
        {"Mira", "5b71afab36a1330707b85dc1db0da422", "#00D4C8"},
        {"Nyx", "e6fb33a62d0186781c452f704c8b05a0", "#3EA6FF"},
        {"\xE5\xBC\xA0\xE4\xBC\x9F", "305be7965375e114a6965c245e1ffc9e", "#EF4444"},  // 张伟
        {"Zo\xC3\xAB Kraft", "da508b27b3383f4c7fa32f294c09810c", "#EC4899"},
    };
    for (const Case& c : cases) {
        // Checks the table itself first, so a mistyped digest or colour is not mistaken for a
        // fault in avatar_color.
        ASSERT_EQ(preset_from_md5_hex(c.md5_hex), c.preset) << c.name;
        EXPECT_EQ(avatar_color(c.name), c.preset) << c.name;
    }
    // An empty name gets the dim text colour instead of a preset.
    EXPECT_EQ(avatar_color(""), std::string(TEXT_DIM));
}

TEST(SquadRules, Initials) {
    // The first characters of the first two words count, so "mary jane watson" gives MJ, and a
    // name with no words gives a question mark. The expected text for élodie is split into two
    // literals because the D would otherwise be read as part of the hex escape.
    const std::pair<const char*, const char*> cases[] = {
        {"alice", "A"},
        {"bob stone", "BS"},
        {"  mary   jane  watson ", "MJ"},
        {"", "?"},
        {"   \t ", "?"},
        {"\xC3\xA9lodie dupont",
         "\xC3\x89"
         "D"},  // élodie -> ÉD
        {"x\ty", "XY"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(initials(name), expected) << "'" << name << "'";
}

// 2026-03-05 23:30 UTC, and 2026-03-06 00:05 UTC just after midnight; the machine's zone is
// UTC+05:30, whose date has already moved on to March 6 in both.
constexpr std::time_t LATE_EVENING_UTC = 1772753400;
// 2100 seconds, or 35 minutes, after the constant above, which moves the UTC date from March 5 to
// March 6.
constexpr std::time_t JUST_AFTER_MIDNIGHT_UTC = 1772755500;
// Seconds east of UTC, 19800 in all. Local time is therefore 05:00 on March 6 at the first moment
// and 05:35 at the second.
constexpr long EAST_OFFSET = 5 * 3600 + 30 * 60;

TEST(SquadRules, DayLabels) {
    struct Case {
        std::time_t now;
        const char* stamp;
        std::optional<std::string> label;
    };
    // Today is taken in the stamp's own zone. For the stamp ending in -0500, 23:30 UTC is 18:30 on
    // March 5 there, so March 5 is Today. Dates other than today and yesterday, later ones
    // included, are written out. Impossible dates or hours, trailing text and bare numbers give no
    // label.
    const Case cases[] = {
        // A "Z" stamp is compared with today's date in UTC, not the local one.
        {LATE_EVENING_UTC, "2026-03-05T23:10:00Z", "Today"},
        {LATE_EVENING_UTC, "2026-03-05T23:10:00.123456Z", "Today"},
        {LATE_EVENING_UTC, " 2026-03-05T01:00:00+00:00 ", "Today"},
        {LATE_EVENING_UTC, "2026-03-04T12:00:00Z", "Yesterday"},
        // Without an offset: today's local date (March 6).
        {LATE_EVENING_UTC, "2026-03-05T23:10:00", "Yesterday"},
        {LATE_EVENING_UTC, "2026-03-06 01:00", "Today"},
        {LATE_EVENING_UTC, "2026-03-06", "Today"},
        // Its own offset: today's date there.
        {LATE_EVENING_UTC, "2026-03-06T05:00:00+05:30", "Today"},
        {LATE_EVENING_UTC, "2026-03-05T18:00:00-0500", "Today"},
        {LATE_EVENING_UTC, "2026-03-03", "March 03, 2026"},
        {LATE_EVENING_UTC, "2026-03-07T00:00:00Z", "March 07, 2026"},
        {LATE_EVENING_UTC, "2025-12-25T10:00:00Z", "December 25, 2025"},
        {JUST_AFTER_MIDNIGHT_UTC, "2026-03-05T23:59:00Z", "Yesterday"},
        {JUST_AFTER_MIDNIGHT_UTC, "2026-03-06T00:01:00Z", "Today"},
        {JUST_AFTER_MIDNIGHT_UTC, "2026-03-06T05:00:00", "Today"},
        // No label.
        {LATE_EVENING_UTC, "", std::nullopt},
        {LATE_EVENING_UTC, "   ", std::nullopt},
        {LATE_EVENING_UTC, "yesterday", std::nullopt},
        {LATE_EVENING_UTC, "2026-02-30", std::nullopt},
        {LATE_EVENING_UTC, "2026-03-05T25:00:00Z", std::nullopt},
        {LATE_EVENING_UTC, "2026-03-05T23:10:00Zjunk", std::nullopt},
        {LATE_EVENING_UTC, "1772753400", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(day_label(c.stamp, c.now, EAST_OFFSET), c.label) << "'" << c.stamp << "'";
}

TEST(SquadRules, ReplyPreviewCutsPast140Characters) {
    const std::string exactly_140(140, 'a');
    EXPECT_EQ(reply_preview(exactly_140), exactly_140);
    EXPECT_EQ(reply_preview(std::string(139, 'b')), std::string(139, 'b'));
    const std::string two_hundred(200, 'c');
    // A longer text keeps 139 characters and gains the ellipsis, so the result is 140 characters
    // at most.
    EXPECT_EQ(reply_preview(two_hundred), std::string(139, 'c') + "\u2026");
    // Trailing spaces of the cut go; characters, not bytes, are counted.
    std::string spaced = std::string(136, 'd') + "   " + std::string(61, 'e');
    // The cut at 139 keeps 136 letters and 3 spaces; the spaces are dropped before the ellipsis is
    // added.
    EXPECT_EQ(reply_preview(spaced), std::string(136, 'd') + "\u2026");
    std::string accents;
    // 141 characters is the shortest length that gets cut. Each takes two bytes, so counting bytes
    // would cut the text at about half the length.
    for (int i = 0; i < 141; ++i)
        accents += "\xC3\xA9";
    std::string cut;
    for (int i = 0; i < 139; ++i)
        cut += "\xC3\xA9";
    EXPECT_EQ(reply_preview(accents), cut + "\u2026");
    EXPECT_EQ(reply_preview(""), "");
}

TEST(SquadRules, GameMenuAndSelection) {
    // Only the first two entries supply a name, and the first needs trimming. Blank names, numbers
    // and entries that are not objects must be skipped without an error.
    const json codices = json::array({{{"game_name", "  Hades "}},
                                      {{"game_name", "Elden Ring"}},
                                      {{"game_name", "   "}},
                                      {{"game_name", 7}},
                                      "not an object"});
    // Exact duplicates are merged, but names that differ in case stay apart, and capitals sort
    // before small letters.
    EXPECT_EQ(game_menu_entries({"elden ring", "Elden Ring"}, codices, "Apex"),
              (std::vector<std::string>{"Apex", "Elden Ring", "Hades", "elden ring"}));
    EXPECT_EQ(game_menu_entries({}, json(), ""), std::vector<std::string>{});
    EXPECT_EQ(choose_notes_game({"A", "B"}, "B"), "B");
    // The match is case-sensitive, so "b" is not found and the first entry is used.
    EXPECT_EQ(choose_notes_game({"A", "B"}, "b"), "A");
    EXPECT_EQ(choose_notes_game({}, "B"), "");

    const json squads = json::array({{{"id", 4}, {"name", "One"}}, {{"id", 9}, {"name", "Two"}}});
    EXPECT_EQ(choose_squad(squads, std::string("9"))["name"], "Two");
    // An id that is not in the list falls back to the first squad; only an empty list gives null.
    EXPECT_EQ(choose_squad(squads, std::string("5"))["name"], "One");
    EXPECT_EQ(choose_squad(squads, std::nullopt)["name"], "One");
    EXPECT_TRUE(choose_squad(json::array(), std::nullopt).is_null());

    // Ignoring case here includes treating ß as ss, which lowercasing alone would not do. The
    // literal is split because the following e is a hex digit and would join the escape.
    EXPECT_TRUE(same_game("STRASSE Run",
                          "stra\xC3\x9F"
                          "e run"));
    EXPECT_FALSE(same_game("Hades", "Hades II"));
    // Takes the first two letters of the name, not the initials of its words, which would give NR.
    EXPECT_EQ(squad_badge("night raiders"), "NI");
    EXPECT_EQ(squad_badge(""), "SQ");
    EXPECT_EQ(squad_badge("x"), "X");
    EXPECT_EQ(count_text(1, "new message"), "1 new message");
    // Zero takes the plural; only 1 leaves the noun as it is.
    EXPECT_EQ(count_text(0, "squadmate"), "0 squadmates");
}

}  // namespace
}  // namespace corvale
