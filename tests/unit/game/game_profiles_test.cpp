/*
 * Checks how settings are kept per game name in one JSON file, and how a game name is matched to
 * its studio. Each profile test works on a file of its own in a temporary folder and passes that
 * path to every call, so the tests share no state. Saves merge into the entry for the exact name,
 * and reads fall back to the default profile. The studio lookup needs no file and ignores letter
 * case and extra spaces.
 */
#include "core/game/game_profiles.h"

#include <gtest/gtest.h>

#include <fstream>

#include "../../support/temp_dir.h"
#include "core/app/json_store.h"
#include "core/game/game_info.h"

namespace corvale {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

TEST(GameProfiles, EmptyNameNeverTouchesTheFile) {
    TempDir dir;
    const fs::path file = dir / "game_profiles.json";
    // Even a file that cannot be read is not looked at.
    fs::create_directory(file);
    EXPECT_EQ(get_profile("", file), DEFAULT_GAME_PROFILE());
    // Clears the folder that blocked the path. From here a save or forget with an empty name could
    // create the file, and must not.
    fs::remove(file);
    save_profile("", {{"default_include_screen", true}}, file);
    forget_profile("", file);
    EXPECT_FALSE(fs::exists(file));
}

TEST(GameProfiles, SaveMergesKeepsUnknownKeysAndNamesAreCaseExact) {
    TempDir dir;
    const fs::path file = dir / "game_profiles.json";
    // The write returns an error value, so false means success.
    ASSERT_FALSE(atomic_write_json(
        file, json{{"Valorant", {{"default_include_screen", false}, {"note", "kept"}}}}));
    save_profile("Valorant", {{"default_include_screen", true}}, file);
    save_profile("VALORANT", {{"default_include_screen", false}}, file);

    const json v = get_profile("Valorant", file);
    EXPECT_EQ(v["default_include_screen"], true);
    EXPECT_EQ(v["note"], "kept");
    EXPECT_EQ(get_profile("VALORANT", file)["default_include_screen"], false);
    // This spelling was never saved, so it gets the default and not the entry of a similar name.
    EXPECT_EQ(get_profile("valorant", file), DEFAULT_GAME_PROFILE());
    // Same studio whatever the case.
    EXPECT_EQ(studio_for("Valorant"), "Riot Games");
    EXPECT_EQ(studio_for("  VALORANT "), "Riot Games");

    // The result is a copy.
    json copy = get_profile("Valorant", file);
    copy["default_include_screen"] = false;
    EXPECT_EQ(get_profile("Valorant", file)["default_include_screen"], true);
}

TEST(GameProfiles, ListSortsByCodePointAndForgetRemoves) {
    TempDir dir;
    const fs::path file = dir / "game_profiles.json";
    for (const char* name : {"apex legends", "Zelda", "Valorant", "Ärger", "Baldur's Gate 3"})
        save_profile(name, {{"default_include_screen", true}}, file);
    // Capitals sort before small letters, and "Ä" comes after all ASCII letters, so "apex legends"
    // stands behind "Zelda".
    EXPECT_EQ(list_known_games(file), (std::vector<std::string>{"Baldur's Gate 3", "Valorant",
                                                                "Zelda", "apex legends", "Ärger"}));
    forget_profile("Zelda", file);
    // Forgetting an unknown name changes nothing: five names less Zelda leaves four.
    forget_profile("never saved", file);
    EXPECT_EQ(list_known_games(file).size(), 4u);
    EXPECT_EQ(get_profile("Zelda", file), DEFAULT_GAME_PROFILE());
}

TEST(GameProfiles, UnreadableFileBehavesAsEmptyAndTheNextSaveReplacesIt) {
    TempDir dir;
    const fs::path file = dir / "game_profiles.json";
    // Two of these are valid JSON but not an object, and they count as empty too. Opening the
    // stream truncates the file, so the save of the previous round is gone.
    for (const std::string garbage : {"{not json", "[1,2]", "\xFF\xFE", "\"text\""}) {
        std::ofstream(file, std::ios::binary) << garbage;
        EXPECT_TRUE(list_known_games(file).empty());
        EXPECT_EQ(get_profile("X", file), DEFAULT_GAME_PROFILE());
        save_profile("X", {{"default_include_screen", true}}, file);
        EXPECT_EQ(*read_json_file(file), (json{{"X", {{"default_include_screen", true}}}}));
    }
}

TEST(StudioTable, NormalisesCaseAndWhitespace) {
    EXPECT_EQ(studio_for("Rainbow   Six\tSiege"), "Ubisoft Montreal");
    EXPECT_EQ(studio_for("World of Warcraft"), "Blizzard Entertainment");
    EXPECT_EQ(studio_for("Apex Legends"), "Respawn Entertainment");
    // Only case and white space are evened out. The colon stays, so the name is not found and the
    // result is empty.
    EXPECT_EQ(studio_for("Rainbow Six: Siege"), "");
    EXPECT_EQ(studio_for(""), "");
}

}  // namespace
}  // namespace corvale
