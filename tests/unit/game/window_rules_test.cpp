/*
 * Checks how the window in front is judged to be a game and how one look at the desktop updates
 * the last known game. Two tables cover the process rule and the title rule separately, then
 * get_active_game_title is run through callbacks that bring both together. sight_foreground adds
 * who owned the front window before and after the title was read, and last_known_game_from turns
 * that into an answer. Several fakes count their calls, because skipping a read is part of the
 * tested behaviour. The last test covers the repair of malformed UTF-8 text.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "core/game/window_utils.h"
#include "core/text/text_fold.h"
#include "platform/x11/utf8_text.h"

namespace corvale {
namespace {

// The pointers refer to string literals, so the parameter copies that GoogleTest keeps stay valid
// for the whole run.
struct ProcessCase {
    const char* name;
    const char* path;
    bool game;
};

// Holds no state; TEST_P needs a fixture type that carries the parameter.
class ProcessRule : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(ProcessRule, Classifies) {
    const ProcessCase& c = GetParam();
    // The generated case names are only index numbers, so the inputs are added to the message.
    EXPECT_EQ(is_likely_game_process(c.name, c.path), c.game) << c.name << " @ " << c.path;
}

// The order of the rules matters. An excluded name wins over a library folder, as steam.exe below
// steamapps\common shows, and a known name needs no path at all. Only names that neither rule
// settles depend on the folder, such as hades.exe, which is listed with three different outcomes
// of its path. An empty name is refused even inside a library.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessRule,
    ::testing::Values(
        // Browsers, launchers and editors are never games, not even inside a game library.
        ProcessCase{"chrome.exe", "c:\\program files\\google\\chrome.exe", false},
        ProcessCase{"steam.exe", "c:\\steam\\steamapps\\common\\steam.exe", false},
        ProcessCase{"Code.exe", "d:\\steamlibrary\\code.exe", false},
        ProcessCase{"EpicGamesLauncher.exe", "c:\\epic games\\launcher.exe", false},
        ProcessCase{"", "c:\\steamapps\\common\\x\\game.exe", false},
        // Known names and engine suffixes count wherever they are installed.
        ProcessCase{"valorant-win64-shipping.exe", "", true},
        ProcessCase{"VALORANT-Win64-Shipping.exe", "c:\\temp\\v.exe", true},
        ProcessCase{"mygame-win64-shipping.exe", "", true},
        ProcessCase{"OldGame-Win32-Shipping.exe", "c:\\anywhere\\x.exe", true},
        ProcessCase{"cs2.exe", "", true}, ProcessCase{"diablo iv.exe", "", true},
        // The suffix has to end the name.
        ProcessCase{"mygame-win64-shipping.exe.bak", "", false},
        // Unknown executables only under a library folder, with either separator.
        ProcessCase{"hades.exe", "", false},
        ProcessCase{"hades.exe", "c:\\games\\hades\\hades.exe", false},
        ProcessCase{"hades.exe", "C:\\Program Files (x86)\\Steam\\steamapps\\common\\Hades\\h.exe",
                    true},
        ProcessCase{"factorio", "/home/p/.steam/steam/steamapps/common/Factorio/bin/factorio",
                    true},
        ProcessCase{"game.exe", "z:\\home\\p\\.local\\share\\steam\\steamapps\\common\\g\\game.exe",
                    true},
        ProcessCase{"x.exe", "d:/SteamLibrary/x/x.exe", true},
        ProcessCase{"x.exe", "c:\\gog galaxy\\games\\x\\x.exe", true},
        ProcessCase{"x.exe", "c:\\xboxgames\\x\\content\\x.exe", true},
        ProcessCase{"x.exe", "c:\\amazon games\\library\\x\\x.exe", true},
        // A fragment needs its separators: "steamapps\common" as a name part is not a folder.
        ProcessCase{"x.exe", "c:\\mysteamapps\\commonx\\x.exe", false}));

struct TitleCase {
    const char* title;
    bool non_game;
};

class TitleRule : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleRule, Classifies) {
    EXPECT_EQ(is_likely_non_game_window(GetParam().title), GetParam().non_game) << GetParam().title;
}

// Patterns match anywhere in the title, also inside a longer word, so STEAMWORLD DIG is marked as
// well. The rule accepts such misses on real games. An empty title is not marked.
INSTANTIATE_TEST_SUITE_P(
    Cases, TitleRule,
    ::testing::Values(TitleCase{"", false}, TitleCase{"Elden Ring", false},
                      TitleCase{"Steam", true}, TitleCase{"STEAMWORLD DIG", true},
                      TitleCase{"Mail Carrier Simulator", true}, TitleCase{"Game SETTINGS", true},
                      TitleCase{"New Tab - Google Chrome", true},
                      TitleCase{"Discord | #general", true}, TitleCase{"corvale", true},
                      TitleCase{"Corvale", true}, TitleCase{"Visual Studio Code", true},
                      TitleCase{"Hollow Knight", false}));

TEST(TitlePatterns, EveryPatternMarksATitleThatContainsItInAnyLetterCase) {
    // Walks the real table, so a pattern added later is covered without a change here.
    for (std::string_view pattern : NON_GAME_TITLE_PATTERNS) {
        std::string shouted(pattern);
        // toupper is undefined for negative values, which a plain char can hold; the cast to
        // unsigned char prevents that.
        for (char& c : shouted)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Text on both sides shows that the pattern need not start or end the title; the next
        // check uses the pattern alone.
        EXPECT_TRUE(is_likely_non_game_window("Window " + shouted + " 2")) << pattern;
        EXPECT_TRUE(is_likely_non_game_window(std::string(pattern))) << pattern;
    }
}

struct FakeDesktop {
    std::string title;
    std::string name;
    std::string path;
    int path_reads = 0;

    // The callbacks are given in the order title, process name, path, and read the fields at call
    // time. They hold the address of this object, so a test may assign new values to it but must
    // keep it alive.
    ForegroundQueries queries() {
        return {[this] { return title; }, [this] { return name; },
                [this] {
                    ++path_reads;
                    return path;
                }};
    }
};

TEST(ActiveGameTitle, NeedsBothRulesAndReadsThePathOnlyWhenTheNameDoesNotDecide) {
    // The name is in no list, so the folder has to decide, and the path is read exactly once.
    FakeDesktop d{"Some Game", "somegame", "/srv/steamapps/common/Some Game/somegame"};
    EXPECT_EQ(get_active_game_title(d.queries()), "Some Game");
    EXPECT_EQ(d.path_reads, 1);

    // A known game name settles the question, so the path is not needed.
    d.name = "cs2.exe";
    d.path_reads = 0;
    EXPECT_EQ(get_active_game_title(d.queries()), "Some Game");
    EXPECT_EQ(d.path_reads, 0);

    // An excluded name settles it too, the other way. The counter was not reset here and still has
    // to be 0.
    d.name = "firefox.exe";
    EXPECT_EQ(get_active_game_title(d.queries()), "");
    EXPECT_EQ(d.path_reads, 0);

    // A real game whose title holds a pattern still is not taken.
    d = FakeDesktop{"Steam Punk Tactics", "cs2.exe", ""};
    // The process passes with cs2.exe, but the title contains a pattern, and both rules have to
    // agree. Assigning the whole struct above also set path_reads back to 0.
    EXPECT_EQ(get_active_game_title(d.queries()), "");
    EXPECT_EQ(d.path_reads, 0);

    // A vanished process answers with empty values: no game.
    d = FakeDesktop{"Some Game", "", ""};
    EXPECT_EQ(get_active_game_title(d.queries()), "");
}

TEST(ForegroundSighting, OnlyAnotherApplicationInFrontThroughoutMeansTheGameLeft) {
    using platform::ForegroundOwner;
    constexpr auto other = ForegroundOwner::other_process;
    constexpr auto own = ForegroundOwner::own_process;
    constexpr auto nobody = ForegroundOwner::nobody;
    // A sighting lists the owner before, the title and the owner after. The expected value has
    // three meanings: a text is the game seen, an empty text says the game has left, and nullopt
    // says this look proves nothing.
    struct Case {
        const char* what;
        ForegroundSighting sighting;
        std::optional<std::string> expected;
    };
    // A title that was found counts whoever is in front afterwards. An empty title is weaker
    // evidence: it means the game left only if another process was in front both before and after,
    // since focus may have moved while the title was being read.
    const Case cases[] = {
        {"a game in front", {other, "Some Game", other}, "Some Game"},
        {"a game, then the panel came up", {other, "Some Game", own}, "Some Game"},
        {"another application in front", {other, "", other}, ""},
        {"nobody in front", {nobody, "", nobody}, std::nullopt},
        {"the overlay in front", {own, "", own}, std::nullopt},
        {"the game lost focus to nobody mid-look", {other, "", nobody}, std::nullopt},
        {"the panel came up mid-look", {other, "", own}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(last_known_game_from(c.sighting), c.expected) << c.what;
}

TEST(ForegroundSighting, ReadsTheTitleOnlyWhenAnotherApplicationIsInFront) {
    using platform::ForegroundOwner;
    std::vector<ForegroundOwner> owners;
    int title_reads = 0;
    // Runs one look with scripted owners. at() throws when more answers are asked for than were
    // given, so the lists with one entry also prove that the owner is not asked a second time.
    auto look = [&](std::vector<ForegroundOwner> answers) {
        owners = std::move(answers);
        title_reads = 0;
        std::size_t next = 0;
        return sight_foreground([&] { return owners.at(next++); },
                                [&] {
                                    ++title_reads;
                                    return std::string("Some Game");
                                });
    };
    // With nobody or this process in front, the look ends after the first question and the title
    // is left alone.
    ForegroundSighting s = look({ForegroundOwner::nobody});
    EXPECT_EQ(title_reads, 0);
    EXPECT_EQ(last_known_game_from(s), std::nullopt);
    s = look({ForegroundOwner::own_process});
    EXPECT_EQ(title_reads, 0);
    s = look({ForegroundOwner::other_process, ForegroundOwner::other_process});
    EXPECT_EQ(title_reads, 1);
    // The second answer is taken after the title was read and is kept in the sighting.
    EXPECT_EQ(s.after, ForegroundOwner::other_process);
    EXPECT_EQ(last_known_game_from(s), "Some Game");
}

TEST(Utf8Cleanup, ReplacesEveryMalformedSequenceAndKeepsGoodText) {
    using platform::sanitize_utf8;
    EXPECT_EQ(sanitize_utf8("Caf\xC3\xA9"), "Caf\xC3\xA9");
    EXPECT_EQ(sanitize_utf8("\xF0\x9F\x8E\xAE ok"), "\xF0\x9F\x8E\xAE ok");
    // The UTF-8 bytes of U+FFFD, the replacement character.
    const std::string bad = "\xEF\xBF\xBD";
    // The literal is split because a hex escape takes all hex digits that follow, and b is one.
    EXPECT_EQ(sanitize_utf8("a\xFF"
                            "b"),
              "a" + bad + "b");
    EXPECT_EQ(sanitize_utf8("\xC0\xAF"), bad + bad);            // overlong
    // One replacement stands for each bad byte and not for each sequence: three bytes here give
    // three, and the two bytes of the cut sequence below give two.
    EXPECT_EQ(sanitize_utf8("\xED\xA0\x80"), bad + bad + bad);  // surrogate
    EXPECT_EQ(sanitize_utf8("x\xE2\x82"), "x" + bad + bad);     // cut at the end
    // Only the ends are trimmed; the blank between the letters stays.
    EXPECT_EQ(platform::trim_ascii_whitespace("  \t a b \n"), "a b");
    // Long valid text has to come back whole, with no cut at some buffer size.
    const std::string huge(64 * 1024, 'x');
    EXPECT_EQ(sanitize_utf8(huge), huge);
}

}  // namespace
}  // namespace corvale
