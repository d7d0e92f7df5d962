/*
 * Checks that the fullscreen hint is toasted once per game and that the game's profile remembers
 * it. Each test gives the hint callbacks into a Desk, which holds the screen state, the profiles
 * and the toasts, and then reads the Desk to see what happened. A Desk that outlives one hint acts
 * as the storage kept between runs.
 */
#include "ui/game/fullscreen_hint.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace corvale {
namespace {

struct Desk {
    bool exclusive = false;
    std::map<std::string, json> profiles;
    std::vector<QString> toasts;

    // The callbacks point back into this Desk, so it must outlive the hint and stay where it is.
    FullscreenHintContext context() {
        return {[this] { return exclusive; },
                [this](const std::string& game) {
                    // The count comes first because operator[] alone would create an entry, and
                    // the check for empty profiles would fail.
                    return profiles.count(game) ? profiles[game] : json::object();
                },
                [this](const std::string& game, const json& keys) { profiles[game].update(keys); },
                [this](const QString& text) { toasts.push_back(text); }};
    }
};

TEST(FullscreenHintTest, OncePerGameAndRememberedAcrossRuns) {
    Desk desk;
    desk.exclusive = true;
    {
        FullscreenHint hint(desk.context());
        EXPECT_TRUE(hint.foreground_exclusive());
        EXPECT_TRUE(hint.hint_once("Elden Ring"));
        EXPECT_FALSE(hint.hint_once("Elden Ring"));
        EXPECT_TRUE(hint.hint_once("Hades"));
    }
    ASSERT_EQ(desk.toasts.size(), 2u);
    EXPECT_EQ(desk.toasts[0], QString::fromUtf8("This game runs in exclusive fullscreen \u2014 "
                                                "switch it to borderless windowed to see Corvale "
                                                "over it."));
    EXPECT_EQ(desk.profiles["Elden Ring"][FULLSCREEN_HINT_KEY], true);
    // The next run reads the profiles.
    FullscreenHint later(desk.context());
    EXPECT_FALSE(later.hint_once("Elden Ring"));
    EXPECT_FALSE(later.hint_once("Hades"));
    EXPECT_EQ(desk.toasts.size(), 2u);
}

TEST(FullscreenHintTest, WithoutAGameOncePerRunAndNothingStored) {
    Desk desk;
    FullscreenHint hint(desk.context());
    // The hint is still given below although nothing is exclusive: hint_once leaves that check to
    // its caller.
    EXPECT_FALSE(hint.foreground_exclusive());
    EXPECT_TRUE(hint.hint_once(""));
    EXPECT_FALSE(hint.hint_once(""));
    EXPECT_TRUE(hint.hint_once("General"));
    EXPECT_TRUE(desk.profiles.empty());
    EXPECT_EQ(desk.toasts.size(), 2u);
}

}  // namespace
}  // namespace corvale
