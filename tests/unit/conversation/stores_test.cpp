/*
 * Checks the history and bookmark stores, which keep their entries as a JSON list in a file with
 * the newest last and list them newest first. Each test passes its own path in a temporary
 * directory, acts through the store functions, then looks at the listing or at the file itself.
 * Some tests write the file by hand to show how older, damaged or wrongly typed content is read.
 * Others make a write fail, which must print a warning and still return an id.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "../../support/file_io.h"
#include "../../support/store_writes.h"
#include "../../support/temp_dir.h"
#include "core/app/json_store.h"
#include "core/conversation/bookmarks_store.h"
#include "core/conversation/history_store.h"

namespace corvale {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testing::TempDir;
namespace fs = std::filesystem;
using testing::write_file;

// One question and answer with a single source, stored as a list of title, age and link.
json turn(const std::string& question, const std::string& answer,
          const std::string& mode = "general") {
    return json{{"question", question},
                {"answer", answer},
                {"mode", mode},
                {"sources", json::array({json::array({"Wiki", "2 days ago", "https://w"})})}};
}

// Accepts lower case only. The fixed 4 is the UUID version for random ids, and the fourth group
// must begin with 8, 9, a or b, the standard variant.
bool is_uuid4(const std::string& id) {
    static const std::regex pattern(
        "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    return std::regex_match(id, pattern);
}

class HistoryStore : public ::testing::Test {
  protected:
    TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in order of
    // declaration.
    fs::path file = dir / "history.json";
};

// The entry to update sits between two others. Had it been removed and appended again it would
// move from index 1 to 2, which the checks on after[1] would catch.
TEST_F(HistoryStore, SecondAnswerReplacesTheSameEntryInPlace) {
    history_store::save_conversation("", json::array({turn("first?", "a")}), "", file);
    // An empty id asks for a new entry, and the id made for it is returned; passing that id back
    // later updates the same entry.
    const std::string id =
        history_store::save_conversation("", json::array({turn("q1", "a1")}), "Elden Ring", file);
    EXPECT_TRUE(is_uuid4(id)) << id;
    history_store::save_conversation("", json::array({turn("later?", "b")}), "", file);
    const json before = *corvale::testing::written_json(file);
    // ASSERT stops the test here, since indexing a shorter list below would be invalid.
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before[1]["turns"].size(), 1u);

    const std::string again = history_store::save_conversation(
        id, json::array({turn("q1", "a1"), turn("q2", "a2")}), "Elden Ring", file);
    EXPECT_EQ(again, id);
    const json after = *corvale::testing::written_json(file);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1]["id"], id);
    EXPECT_EQ(after[1]["kind"], "conversation");
    EXPECT_EQ(after[1]["turns"].size(), 2u);
    EXPECT_EQ(after[1]["game_name"], "Elden Ring");
    // Strictly greater, so the stamp has to be finer than whole seconds: the two saves follow each
    // other at once.
    EXPECT_GT(after[1]["timestamp"].get<double>(), before[1]["timestamp"].get<double>());
    // Compact: the entries follow each other without indentation.
    EXPECT_THAT(corvale::testing::written_file(file), StartsWith("[{\"id\":"));
    EXPECT_THAT(corvale::testing::written_file(file), Not(HasSubstr("\n")));
}

// Starts exactly at the limit to tell an update, which must drop nothing, from an addition, which
// must drop the oldest.
TEST_F(HistoryStore, CapKeepsTheLatestThreeHundred) {
    json entries = json::array();
    for (int i = 0; i < 300; ++i)
        entries.push_back({{"id", "id-" + std::to_string(i)},
                           {"kind", "conversation"},
                           {"turns", json::array({turn("q", "a")})}});
    // Seeds the file directly in place of 300 separate saves. The function returns a value only on
    // failure.
    ASSERT_FALSE(atomic_write_json(file, entries).has_value());

    // Updating an existing one keeps all 300.
    history_store::save_conversation("id-0", json::array({turn("q", "b")}), "", file);
    EXPECT_EQ(corvale::testing::written_json(file)->size(), 300u);
    const std::string id =
        history_store::save_conversation("", json::array({turn("new", "n")}), "", file);
    const json stored = *corvale::testing::written_json(file);
    ASSERT_EQ(stored.size(), 300u);
    // The new entry makes 301, so id-0 at the front goes. This also shows that the earlier update
    // left id-0 in place: had it moved to the back, id-1 would have been dropped and id-2 would be
    // first.
    EXPECT_EQ(stored.front()["id"], "id-1");
    EXPECT_EQ(stored.back()["id"], id);
}

// The word dragon occurs only in the second turn's answer of the middle entry, so finding it
// proves that the search goes past the first turn and past the questions.
TEST_F(HistoryStore, ListsNewestFirstFilteredAndSearchedOverEveryTurn) {
    history_store::save_conversation("", json::array({turn("Old question", "plain")}), "Hades",
                                     file);
    const std::string dragon = history_store::save_conversation(
        "", json::array({turn("Where to go?", "north"), turn("And then?", "Fight the dragon")}),
        "Skyrim", file);
    history_store::save_conversation("", json::array({turn("STRASSE", "x")}), "", file);

    const json all = history_store::list_entries("", "", file);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1]["id"], dragon);
    EXPECT_EQ(all[0]["turns"][0]["question"], "STRASSE");

    const json found = history_store::list_entries("", "DRAGON", file);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["id"], dragon);
    EXPECT_EQ(history_store::list_entries("Hades", "", file).size(), 1u);
    EXPECT_EQ(history_store::list_entries("hades", "", file).size(), 0u);  // exact game match
    // Both filters must hold: the entry with the dragon belongs to Skyrim.
    EXPECT_EQ(history_store::list_entries("Hades", "dragon", file).size(), 0u);
    // Query and text are both case folded, so ß meets the SS in STRASSE.
    EXPECT_EQ(history_store::list_entries("", "straße", file).size(), 1u);
    EXPECT_EQ(history_store::list_entries("", "ragon", file).size(), 1u);  // a substring search
}

// An entry without a turns list is read as a single turn made of its own question and answer, and
// searched the same way. It needs neither an id nor a kind to be listed.
TEST_F(HistoryStore, EarlierVersionEntriesReadAsOneTurn) {
    write_file(file, R"([
      {"question": "How old is the Ancient One?", "answer": "Very", "game_name": "Doctor"},
      {"id": "c1", "kind": "conversation", "turns": [{"question": "q", "answer": "a"}],
       "game_name": ""}
    ])");
    const json found = history_store::list_entries("", "ancient", file);
    ASSERT_EQ(found.size(), 1u);
    const json turns = history_store::entry_turns(found[0]);
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0]["answer"], "Very");
    EXPECT_EQ(history_store::list_entries("", "", file).size(), 2u);
}

// By code point Z comes before b, and Ä after both; a language-aware order would place them
// differently. Empty, missing and non-string names, and the entry that is no object, are passed
// over without spoiling the rest.
TEST_F(HistoryStore, KnownGamesAreDistinctNonEmptyAndSortedByCodePoint) {
    write_file(file, R"([{"game_name": "beta"}, {"game_name": "Zelda"}, {"game_name": ""},
                         {"kind": "conversation"}, {"game_name": "Ärger"}, {"game_name": "beta"},
                         {"game_name": 7}, 42])");
    EXPECT_THAT(history_store::list_known_games(file),
                ::testing::ElementsAre("Zelda", "beta", "Ärger"));
}

// The game name and answer must come back unchanged, and folding has to work beyond ASCII for "ÇA
// VA" to find "Ça va?".
TEST_F(HistoryStore, NonAsciiTextSurvivesWriteAndRead) {
    const std::string answer = "Café — “quoted” ‘text’ naïve 日本語 🐉";
    history_store::save_conversation("", json::array({turn("Ça va?", answer)}), "Ōkami", file);
    const json entries = history_store::list_entries("", "", file);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["turns"][0]["answer"], answer);
    EXPECT_EQ(entries[0]["game_name"], "Ōkami");
    EXPECT_EQ(history_store::list_entries("", "ÇA VA", file).size(), 1u);
}

// name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct DamagedCase {
    const char* name;
    const char* content;
};

class DamagedHistory : public HistoryStore, public ::testing::WithParamInterface<DamagedCase> {};

// Reading a damaged file gives empty results, not an error. The next save starts a fresh list and
// keeps the old content under a second name, so nothing is overwritten for good.
TEST_P(DamagedHistory, ReadsEmptyAndIsKeptAsideOnTheNextWrite) {
    write_file(file, GetParam().content);
    EXPECT_TRUE(history_store::list_entries("", "x", file).empty());
    EXPECT_TRUE(history_store::list_entries("", "", file).empty());
    EXPECT_TRUE(history_store::list_known_games(file).empty());
    history_store::save_conversation("", json::array({turn("q", "a")}), "", file);
    EXPECT_EQ(history_store::list_entries("", "", file).size(), 1u);
    EXPECT_EQ(corvale::testing::written_file(dir / "history.json.unreadable"), GetParam().content);
}

// The Object row is valid JSON but not a list at the top level, and counts as damaged too.
INSTANTIATE_TEST_SUITE_P(Files, DamagedHistory,
                         ::testing::Values(DamagedCase{"Corrupt", "[{\"id\": "},
                                           DamagedCase{"Object", R"({"entries": []})"},
                                           DamagedCase{"Binary", "\x00\x01\xff"}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// Of the five stored values only the two objects are listed. The save must carry the other three
// along, which gives 6 with the new entry.
TEST_F(HistoryStore, EntriesOfWrongTypesAreSkippedNotLost) {
    write_file(file, R"([1, "text", null, {"turns": "not a list", "question": "old", "answer": 5},
                         {"kind": "conversation", "turns": [3, {"question": "keep", "answer": "me"}]}])");
    const json listed = history_store::list_entries("", "", file);
    ASSERT_EQ(listed.size(), 2u);
    // listed[0] is the conversation, the later one in the file. Its stray 3 is skipped, leaving
    // one turn.
    EXPECT_EQ(history_store::entry_turns(listed[0]).size(), 1u);
    EXPECT_EQ(history_store::list_entries("", "keep", file).size(), 1u);
    // Its turns value is not a list, so the entry falls back to its own question, and the number
    // given as its answer does not break the search.
    EXPECT_EQ(history_store::list_entries("", "old", file).size(), 1u);
    history_store::save_conversation("", json::array({turn("q", "a")}), "", file);
    EXPECT_EQ(corvale::testing::written_json(file)->size(), 6u);
}

TEST_F(HistoryStore, FailedWriteWarnsAndStillReturnsTheId) {
    // A regular file stands where the folder should be, so the write fails whatever rights the
    // user running the test has.
    const fs::path blocked = dir / "not-a-folder";
    write_file(blocked, "file");
    const fs::path target = blocked / "history.json";
    ::testing::internal::CaptureStdout();
    const std::string id =
        history_store::save_conversation("", json::array({turn("q", "a")}), "", target);
    // The output is collected once the saves are through, because the warning comes from the
    // write.
    const std::string out = corvale::testing::captured_stdout_after_saves();
    EXPECT_TRUE(is_uuid4(id));
    EXPECT_THAT(out, HasSubstr("[WARNING] Could not save history: "));
    // An id that was passed in comes back as it is, even when the write fails and there are no
    // turns.
    EXPECT_EQ(history_store::save_conversation("keep-me", json::array(), "", target), "keep-me");
}

// Clearing leaves a file holding an empty list; it does not delete the file.
TEST_F(HistoryStore, ClearAllStoresAnEmptyList) {
    history_store::save_conversation("", json::array({turn("q", "a")}), "", file);
    history_store::clear_all(file);
    EXPECT_EQ(*corvale::testing::written_json(file), json::array());
}

class BookmarksStore : public ::testing::Test {
  protected:
    TempDir dir;
    // Depends on dir being declared, and so built, before it.
    fs::path file = dir / "bookmarks.json";
};

// A bookmark is found by question and answer together, compared exactly: one trailing space or a
// different capital is enough to miss it.
TEST_F(BookmarksStore, AddFindAndRemoveByExactTexts) {
    // The sources come in both accepted forms, a list and an object. The object is stored as a
    // list in the order title, age, link, as checked below.
    const std::string id = bookmarks_store::add_bookmark(
        "Best sword?", "The Moonveil.", "Elden Ring", "build_loadout",
        json::array({json::array({"Guide", "", "https://g"}),
                     json{{"title", "Obj"}, {"age", "1 day"}, {"url", "u"}}}),
        file);
    EXPECT_TRUE(is_uuid4(id));
    EXPECT_EQ(bookmarks_store::is_bookmarked("Best sword?", "The Moonveil.", file), id);
    EXPECT_EQ(bookmarks_store::is_bookmarked("Best sword?", "The Moonveil. ", file), std::nullopt);
    EXPECT_EQ(bookmarks_store::is_bookmarked("best sword?", "The Moonveil.", file), std::nullopt);

    const json stored = *corvale::testing::written_json(file);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["mode"], "build_loadout");
    EXPECT_EQ(stored[0]["sources"][1], json::array({"Obj", "1 day", "u"}));
    EXPECT_TRUE(stored[0]["timestamp"].is_number());

    bookmarks_store::remove_bookmark(id, file);
    EXPECT_EQ(bookmarks_store::is_bookmarked("Best sword?", "The Moonveil.", file), std::nullopt);
    EXPECT_EQ(*corvale::testing::written_json(file), json::array());
}

// The first two entries share their texts and the first and third share an id, so lookup and
// removal are each tested against duplicates.
TEST_F(BookmarksStore, FirstMatchInFileOrderAndRemoveTakesEveryCopyOfAnId) {
    write_file(file, R"([{"id": "x", "question": "q", "answer": "a", "game_name": "G"},
                         {"id": "y", "question": "q", "answer": "a"},
                         {"id": "x", "question": "other", "answer": "b", "game_name": "H"}])");
    // x and y both match, and the one nearer the start of the file wins.
    EXPECT_EQ(bookmarks_store::is_bookmarked("q", "a", file), "x");
    const json listed = bookmarks_store::list_bookmarks("", file);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0]["question"], "other");  // newest first
    EXPECT_EQ(bookmarks_store::list_bookmarks("G", file).size(), 1u);
    EXPECT_THAT(bookmarks_store::list_known_games(file), ::testing::ElementsAre("G", "H"));
    // Removal goes by id alone, so both x entries disappear although their questions differ, and y
    // stays despite having the same texts as the first.
    bookmarks_store::remove_bookmark("x", file);
    const json left = *corvale::testing::written_json(file);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["id"], "y");
}

// An empty mode is stored as general, and sources that are not a list become an empty one.
TEST_F(BookmarksStore, DefaultsAndUnknownIdWriteNothing) {
    bookmarks_store::add_bookmark("q", "a", "", "", json("not a list"), file);
    const json stored = *corvale::testing::written_json(file);
    EXPECT_EQ(stored[0]["mode"], "general");
    EXPECT_EQ(stored[0]["game_name"], "");
    EXPECT_EQ(stored[0]["sources"], json::array());
    // Taken after the added bookmark has been read from the file, so that its save cannot change
    // the time later. Equal text alone would not rule out a rewrite with the same content.
    const auto before = fs::last_write_time(file);
    const std::string text = corvale::testing::written_file(file);
    bookmarks_store::remove_bookmark("no-such-id", file);
    EXPECT_EQ(corvale::testing::written_file(file), text);
    EXPECT_EQ(fs::last_write_time(file), before);
}

// An unreadable file means no bookmarks, not an error.
TEST_F(BookmarksStore, CorruptFileReadsEmptyAndFailedWriteWarns) {
    write_file(file, "{oops");
    EXPECT_TRUE(bookmarks_store::list_bookmarks("", file).empty());
    EXPECT_EQ(bookmarks_store::is_bookmarked("q", "a", file), std::nullopt);
    // A regular file used as the parent folder makes the save fail.
    const fs::path blocked = dir / "blocker";
    write_file(blocked, "");
    ::testing::internal::CaptureStdout();
    const std::string id = bookmarks_store::add_bookmark("q", "a", "", "general", json::array(),
                                                         blocked / "bookmarks.json");
    EXPECT_THAT(corvale::testing::captured_stdout_after_saves(),
                HasSubstr("[WARNING] Could not save bookmarks: "));
    // The caller gets an id although nothing was stored; the printed warning is the sign of the
    // failure.
    EXPECT_TRUE(is_uuid4(id));
}

}  // namespace
}  // namespace corvale
