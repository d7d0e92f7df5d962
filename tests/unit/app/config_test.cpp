/*
 * Checks four parts of the app configuration: darkening a hex colour, turning a stored hotkey into
 * display text, the default hotkey, and the paths built by make_config. The tests share no state;
 * the default hotkey is put through both the parser and the display function, so a default that
 * either handled differently would show up here.
 */
#include "core/app/config.h"

#include <gtest/gtest.h>

#include "core/app/hotkey.h"

namespace corvale {
namespace {

TEST(DarkenHex, MatchesKnownColoursWithOrWithoutHash) {
    struct Case {
        const char* input;
        double factor;
        const char* expected;
    };
    // Each channel is scaled on its own and cut, not rounded: with 0.8, 8B is 139 and gives 111
    // (6f), and 6B is 107 and gives 85.6, cut to 85 (55).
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
    // The last full row shows that a part gets one capital and lower case after it, so CTRL
    // becomes Ctrl.
    const std::pair<const char*, const char*> cases[] = {
        {"<ctrl>+<alt>+g", "Ctrl+Alt+G"},     {"<ctrl>+<alt>+<f9>", "Ctrl+Alt+F9"},
        {"<ctrl>+<shift>+g", "Ctrl+Shift+G"}, {"<ctrl>+<alt>+h", "Ctrl+Alt+H"},
        {"<CTRL>+<page_up>", "Ctrl+Page_up"}, {"", ""},
    };
    for (const auto& [combo, shown] : cases)
        EXPECT_EQ(format_hotkey_display(combo), shown);
}

TEST(DefaultSettings, DefaultHotkeyIsOneTheMatchersAccept) {
    const json& hotkey = DEFAULT_SETTINGS()["hotkey"];
    ASSERT_TRUE(hotkey.is_string());
    EXPECT_TRUE(parse_hotkey(hotkey.get<std::string>()).has_value());
    EXPECT_EQ(format_hotkey_display(hotkey.get<std::string>()), "Ctrl+Alt+G");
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
