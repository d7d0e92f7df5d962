#include "core/app/config.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

TEST(DarkenHex, MatchesKnownColoursWithOrWithoutHash) {
    struct Case {
        const char* input;
        double factor;
        const char* expected;
    };
    const Case cases[] = {
        {"#8B6BFF", 0.8, "#6f55cc"},  // hover colour of the default accent
        {"8B6BFF", 0.8, "#6f55cc"},  {"#8B6BFF", 0.42, "#3a2c6b"},  // user bubble fill
        {"#ffffff", 0.5, "#7f7f7f"},                                // 127.5 is cut towards zero
        {"#000000", 0.8, "#000000"}, {"#FFFFFF", 1.0, "#ffffff"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_darken_hex(c.input, c.factor), c.expected) << c.input << " x " << c.factor;
    }
}

TEST(DarkenHex, MalformedInputGivesAColourNotACrash) {
    for (const char* bad : {"", "#", "zzzzzz", "#12", "#1234567890"}) {
        const std::string out = _darken_hex(bad);
        EXPECT_EQ(out.size(), 7u) << bad;
        EXPECT_EQ(out[0], '#') << bad;
    }
}

TEST(FormatHotkeyDisplay, Table) {
    const std::pair<const char*, const char*> cases[] = {
        {"<ctrl>+<alt>+g", "Ctrl+Alt+G"},     {"<ctrl>+<alt>+<f9>", "Ctrl+Alt+F9"},
        {"<ctrl>+<shift>+g", "Ctrl+Shift+G"}, {"<ctrl>+<alt>+h", "Ctrl+Alt+H"},
        {"<CTRL>+<page_up>", "Ctrl+Page_up"}, {"", ""},
    };
    for (const auto& [combo, shown] : cases)
        EXPECT_EQ(format_hotkey_display(combo), shown);
}

TEST(DefaultSettings, HasTheTwentySixKeysInOrder) {
    const char* keys[] = {"accent",
                          "alpha",
                          "font_size",
                          "default_include_screen",
                          "hotkey",
                          "tts_enabled",
                          "voice_wake_enabled",
                          "voice_wake_phrase",
                          "system_overlay_enabled",
                          "auto_detect_game_enabled",
                          "default_panel_view",
                          "expanded_sidebar_collapsed",
                          "expanded_context_collapsed",
                          "capture_monitor",
                          "has_seen_welcome",
                          "has_completed_product_tour",
                          "product_tour_version",
                          "ondrel_onboarding_deferred_until",
                          "has_created_shortcut_corvale",
                          "preferred_browser",
                          "floating_pill_enabled",
                          "pill_x",
                          "pill_y",
                          "pill_style",
                          "pill_anchor",
                          "pill_monitor"};
    const json& defaults = DEFAULT_SETTINGS();
    ASSERT_EQ(defaults.size(), std::size(keys));
    size_t i = 0;
    for (const auto& item : defaults.items())
        EXPECT_EQ(item.key(), keys[i++]);
    EXPECT_EQ(defaults["hotkey"], std::string(DEFAULT_HOTKEY));
    EXPECT_DOUBLE_EQ(defaults["alpha"].get<double>(), 0.93);
    EXPECT_TRUE(defaults["pill_anchor"].is_null());
}

TEST(MakeConfig, EveryPathLivesInTheDataFolder) {
    const Config c = make_config("http://127.0.0.1:1", "", "", "/data/Corvale");
    EXPECT_EQ(c.SETTINGS_FILE, std::filesystem::path("/data/Corvale/companion_settings.json"));
    EXPECT_EQ(c.AUTH_TOKEN_FILE.filename(), "auth_token.json");
    EXPECT_EQ(c.CODEX_DIR.filename(), "codex");
    EXPECT_EQ(c.GAME_ART_CACHE_DIR.filename(), "game-art");
    EXPECT_EQ(c.LOG_FILE.filename(), "companion.log");
}

}  // namespace
}  // namespace corvale
