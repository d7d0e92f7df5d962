// Stored settings read by the settings screens, the onboarding rules and the linked-account
// views, with the stored values and server replies they meet in the field.

#include <gtest/gtest.h>

#include <limits>

#include "core/account/linked_accounts.h"
#include "core/account/onboarding_rules.h"
#include "core/account/settings_values.h"

namespace corvale {
namespace {

// Table-driven checks of pure functions that turn loosely typed stored JSON and server replies
// into values and texts a screen can show. Each table row holds one input with its expected
// result, and a loop feeds the rows through the function with a trace naming the row. Damaged
// input must end in a default, a limit or a refusal and not in an exception. No state is shared
// between tests, so their order does not matter.
TEST(SettingsValues, AlphaIsClampedAndWrongTypesTakeTheDefault) {
    struct Case {
        json stored;
        double alpha;
        const char* shown;
    };
    // Numbers are pulled into 0.5 to 1.0, so 0.3 and -5 both give 0.5 and 1.7 gives 1.0. Anything
    // that is not a JSON number gives 0.93, including the text "0.7" and true, which must not
    // count as 1.
    const Case cases[] = {
        {0.3, 0.5, "50%"},    {1.7, 1.0, "100%"},     {0.93, 0.93, "93%"},
        {"0.7", 0.93, "93%"}, {nullptr, 0.93, "93%"}, {json::array({1}), 0.93, "93%"},
        {true, 0.93, "93%"},  {-5, 0.5, "50%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        const json settings = {{"alpha", c.stored}};
        EXPECT_DOUBLE_EQ(settings_alpha(settings), c.alpha);
        EXPECT_EQ(alpha_percent_text(settings_alpha(settings)), c.shown);
    }
    // Settings that are not an object at all must give the default too, since looking up a key in
    // a JSON array would throw.
    EXPECT_DOUBLE_EQ(settings_alpha(json::array()), 0.93);
    // Every comparison with NaN is false, so a plain range clamp would let it through. It needs
    // its own path to the default.
    EXPECT_DOUBLE_EQ(clamp_alpha(std::numeric_limits<double>::quiet_NaN()), 0.93);
}

TEST(SettingsValues, TextSizeRoundsHalvesToEvenAndIsClamped) {
    struct Case {
        json stored;
        int size;
    };
    // Halves go to the even neighbour: 12.5 gives 12 but 13.5 gives 14. Unlike alpha, a text that
    // is wholly a number is accepted, so "16" gives 16 while "16px" falls back to 13. 1e300 must
    // be limited to 18 before it becomes an int, because converting a double outside the int range
    // is undefined.
    const Case cases[] = {
        {24, 18},     {2, 10},  {12.5, 12},  {13.5, 14},    {15.49, 15}, {"16", 16},
        {"16px", 13}, {"", 13}, {false, 13}, {nullptr, 13}, {1e300, 18}, {-1e300, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        EXPECT_EQ(settings_font_size(json{{"font_size", c.stored}}), c.size);
    }
    // Infinity takes the default 13 and not the upper limit 18, unlike the huge but finite 1e300
    // above.
    EXPECT_EQ(clamp_font_size(std::numeric_limits<double>::infinity()), 13);
}

TEST(SettingsValues, CaptureMenuShowsAutoForAMissingMonitorWithoutChangingTheValue) {
    const std::vector<MonitorEntry> monitors = {make_monitor_entry(1, 0, 0, 1920, 1080),
                                                make_monitor_entry(2, 1920, 0, 1280, 1024)};
    // Monitor 3 is not among the two listed, as after unplugging it. The menu falls back to the
    // automatic choice, while the stored "3" is kept.
    const json gone = "3";
    EXPECT_EQ(capture_menu_selection(gone, monitors), AUTO_MONITOR_CHOICE);
    EXPECT_EQ(gone, "3");
    EXPECT_EQ(capture_menu_selection("2", monitors), "Monitor 2 (1280x1024)");
    // The number 2 selects the same entry as the text "2", so both stored forms must be
    // understood.
    EXPECT_EQ(capture_menu_selection(2, monitors), "Monitor 2 (1280x1024)");
    EXPECT_EQ(capture_menu_selection("auto", monitors), AUTO_MONITOR_CHOICE);
    EXPECT_EQ(capture_menu_selection(json::object(), monitors), AUTO_MONITOR_CHOICE);

    // The automatic choice comes first, then the monitors in the order given. The labels are also
    // the keys for the way back, so a change of their format must be made in both directions.
    EXPECT_EQ(capture_menu_entries(monitors),
              (std::vector<std::string>{std::string(AUTO_MONITOR_CHOICE), "Monitor 1 (1920x1080)",
                                        "Monitor 2 (1280x1024)"}));
    EXPECT_EQ(capture_value_for_entry(AUTO_MONITOR_CHOICE, monitors), "auto");
    EXPECT_EQ(capture_value_for_entry("Monitor 2 (1280x1024)", monitors), "2");
    // A label that matches no current monitor is stored as "auto" and not as a number taken from
    // its text.
    EXPECT_EQ(capture_value_for_entry("Monitor 9 (1x1)", monitors), "auto");
}

TEST(SettingsValues, OnlyACombinationOfModifiersAndAnotherKeyIsAHotkey) {
    struct Case {
        const char* combo;
        bool usable;
    };
    // A usable combination has at least one modifier and exactly one other key, which is a single
    // character or a known name in angle brackets. "kk" fails as two characters, "<blah>" as an
    // unknown name, "<ctrl>+" for its empty last part and "<ctrl>+<ctrl>+k" for the repeated
    // modifier.
    const Case cases[] = {
        {"<ctrl>+<shift>+k", true}, {"<ctrl>+<alt>+<f9>", true}, {"<ctrl>+<alt>+g", true},
        {"<ctrl>+<shift>", false},  {"<ctrl>", false},           {"k", false},
        {"<ctrl>+<blah>", false},   {"<ctrl>+", false},          {"", false},
        {"<ctrl>+kk", false},       {"<ctrl>+<ctrl>+k", false},  {"<cmd>+<space>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.combo);
        EXPECT_EQ(usable_hotkey(c.combo), c.usable);
    }
    // The offered presets must pass the same rule as typed combinations, or a user could pick one
    // that is then refused.
    for (const auto& preset : HOTKEY_PRESETS)
        EXPECT_TRUE(usable_hotkey(preset.value)) << preset.label;
}

TEST(OnboardingRules, OfferedOnlyToAnAccountThatHasNotDoneItAndAfterThePostponement) {
    // The time is passed in as seconds, so the limits below can be tested exactly without waiting
    // on a real clock.
    const double now = 1'800'000'000;
    struct Case {
        const char* name;
        json account;
        json settings;
        bool due;
    };
    // Only a literal false makes the onboarding due; a missing, null or text flag counts as
    // unknown and offers nothing. The postponement leans the other way: a text value is ignored,
    // so the offer appears. It holds while now is below the stored time, so now + 1 still blocks
    // and a value equal to now no longer does.
    const Case cases[] = {
        {"not done", {{"memory_onboarding_completed", false}}, json::object(), true},
        {"flag missing", json::object(), json::object(), false},
        {"flag null", {{"memory_onboarding_completed", nullptr}}, json::object(), false},
        {"flag as text", {{"memory_onboarding_completed", "false"}}, json::object(), false},
        {"done", {{"memory_onboarding_completed", true}}, json::object(), false},
        {"postponed",
         {{"memory_onboarding_completed", false}},
         {{"ondrel_onboarding_deferred_until", now + 1}},
         false},
        {"postponement over",
         {{"memory_onboarding_completed", false}},
         {{"ondrel_onboarding_deferred_until", now}},
         true},
        {"postponement as text",
         {{"memory_onboarding_completed", false}},
         {{"ondrel_onboarding_deferred_until", "9999999999"}},
         true},
        {"account not an object", json::array(), json::object(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(onboarding_due(c.account, c.settings, now), c.due);
    }
}

TEST(OnboardingRules, GamesAreSplitAtCommasTrimmedWithoutEmptyParts) {
    // The commas give four parts, " Apex Legends ", " ", "  Dota 2" and an empty one. Trimming
    // comes before the empty check, so the blank part is dropped as well, while the space inside a
    // name stays.
    EXPECT_EQ(parse_onboarding_games(" Apex Legends , ,  Dota 2,"),
              (std::vector<std::string>{"Apex Legends", "Dota 2"}));
    EXPECT_TRUE(parse_onboarding_games("").empty());
    EXPECT_TRUE(parse_onboarding_games(" , ,").empty());
    EXPECT_EQ(parse_onboarding_games("Hades"), std::vector<std::string>{"Hades"});
}

TEST(LinkedAccounts, RegionsSendTheirRoutes) {
    // LAS and LAN differ by one letter and their routes by one digit, so a swap would be easy to
    // miss: LAS is la2 and LAN is la1.
    EXPECT_EQ(riot_route_for("LAS"), "la2");
    EXPECT_EQ(riot_route_for("LAN"), "la1");
    EXPECT_EQ(riot_route_for("NA"), "na1");
    EXPECT_EQ(riot_route_for("TR"), "tr1");
    // Code that takes the first region as its starting choice depends on the table order, so NA
    // has to stay at index 0.
    EXPECT_EQ(RIOT_REGIONS[0].region, "NA");
}

TEST(LinkedAccounts, StatusLinesAndButtonsFollowTheStatus) {
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        ServiceResult status;
        std::string line;
        V buttons;
    };
    // A failed request shows its error and no buttons. Expiry is checked before the plain
    // connected case, since an expired link still reports connected as true. Without a battletag
    // the word "Connected" takes its place, which gives "Connected: Connected".
    const Case battlenet[] = {
        {"failed", ServiceResult::failure("HTTP 500"), "Error: HTTP 500", {}},
        {"not connected",
         ServiceResult::success({{"connected", false}}),
         "Not connected.",
         {"Connect Battle.net", "\u21bb Refresh"}},
        {"no battletag",
         ServiceResult::success({{"connected", true}}),
         "Connected: Connected",
         {"Disconnect", "\u21bb Refresh"}},
        {"connected",
         ServiceResult::success({{"connected", true}, {"battletag", "Ann#1234"}}),
         "Connected: Ann#1234",
         {"Disconnect", "\u21bb Refresh"}},
        {"expired",
         ServiceResult::success(
             {{"connected", true}, {"battletag", "Ann#1234"}, {"expired", true}}),
         "Ann#1234 - connection expired, reconnect to keep character info available.",
         {"Reconnect", "\u21bb Refresh"}},
        {"expired without battletag",
         ServiceResult::success({{"connected", true}, {"expired", true}}),
         "Connected - connection expired, reconnect to keep character info available.",
         {"Reconnect", "\u21bb Refresh"}},
    };
    for (const auto& c : battlenet) {
        SCOPED_TRACE(c.name);
        const LinkView v = battlenet_view(c.status);
        EXPECT_EQ(v.status, c.line);
        EXPECT_EQ(v.buttons, c.buttons);
    }
    // An empty riot_id is treated like a missing name and shows "Riot account". When not connected
    // there is only Connect, without the Refresh button that Battle.net offers in that state.
    const Case riot[] = {
        {"failed",
         ServiceResult::failure("Could not reach server: x"),
         "Error: Could not reach server: x",
         {}},
        {"connected",
         ServiceResult::success({{"connected", true}, {"riot_id", "Corvale#DEV"}}),
         "Connected: Corvale#DEV",
         {"Disconnect", "\u21bb Refresh"}},
        {"connected without id",
         ServiceResult::success({{"connected", true}, {"riot_id", ""}}),
         "Connected: Riot account",
         {"Disconnect", "\u21bb Refresh"}},
        {"not connected",
         ServiceResult::success({{"connected", false}}),
         "Not connected. Enter the Riot ID shown as GameName#TAG.",
         {"Connect"}},
    };
    for (const auto& c : riot) {
        SCOPED_TRACE(c.name);
        const LinkView v = riot_view(c.status);
        EXPECT_EQ(v.status, c.line);
        EXPECT_EQ(v.buttons, c.buttons);
        // The input row belongs to the not connected state alone. A failed status must hide it
        // too, because it does not tell whether an account is linked.
        EXPECT_EQ(v.entry_row, std::string(c.name) == "not connected");
    }
}

}  // namespace
}  // namespace corvale
