/*
 * Checks the library of saved builds: adding, listing, renaming, updating and removing entries in
 * one JSON array file, and what becomes of damaged files and failed writes. Changes go through the
 * store functions, and the file is then read with helpers that allow for saves still under way,
 * while list_builds is called directly and has to show a change at once. The file holds entries
 * oldest first and listings turn that order round. Changes that match nothing must not write at
 * all, which is checked by comparing both the content and the file's number on disk.
 */
#include "core/builds/saved_builds_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "../../support/file_io.h"
#include "../../support/store_writes.h"
#include "../../support/temp_dir.h"
#include "core/app/json_store.h"
#include "platform/files.h"

namespace corvale {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::TempDir;
namespace fs = std::filesystem;
using testing::write_file;

// Seconds since the epoch as a double, the same unit as the stored timestamps, so the two can be
// compared directly.
double now_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Goes through saved_build_title, so an entry without a usable title yields the placeholder
// instead of an exception from a JSON lookup.
std::vector<std::string> titles(const json& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries)
        out.push_back(saved_build_title(entry));
    return out;
}

std::vector<std::string> folder_entries(const fs::path& folder) {
    std::vector<std::string> names;
    // Waits first, since a save still under way could add or rename files while the folder is
    // being listed.
    EXPECT_TRUE(corvale::testing::saves_written());
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The file's own number on disk (inode, file index): a rewrite through rename gives a new one.
std::uint64_t inode_of(const fs::path& path) {
    const auto identity = platform::file_identity(path);
    // 0 stands for a file whose identity cannot be read, for instance because it does not exist.
    return identity ? identity->file_number : 0;
}

// Whether a folder whose write permission was taken away really refuses new files here: not for
// root, and not on Windows, where a folder's read-only attribute does not stop writes.
bool folder_refuses_new_files(const fs::path& folder) {
    // Tries a real file instead of looking at permission bits, which say nothing about root. The
    // probe is removed again so that it does not show up in later listings.
    const fs::path probe = folder / "write-probe";
    std::FILE* file = platform::create_new_file(probe);
    if (file == nullptr)
        return true;
    std::fclose(file);
    fs::remove(probe);
    return false;
}

// GoogleTest builds a new fixture for every test, so each one starts with its own folder and no
// library file.
class SavedBuilds : public ::testing::Test {
  protected:
    TempDir dir;
    // Must be declared after dir: members are initialised in order of declaration, and this path
    // is built from the folder.
    fs::path file = dir / "saved_builds.json";

    std::string add(const std::string& title, const std::string& game = "",
                    const std::optional<json>& loadout = std::nullopt,
                    const std::optional<json>& tree = std::nullopt) {
        // Question and answer are derived from the title, and no sources are given. The returned
        // id is what the rename, update and remove calls need.
        return add_build(title, "question of " + title, "answer of " + title, game, std::nullopt,
                         loadout, tree, file);
    }
    json stored() const {
        // The fallback is a string, so comparing it with an expected array fails with a visible
        // value when the file is missing or does not parse.
        return corvale::testing::written_json(file).value_or(json("unreadable"));
    }
};

TEST_F(SavedBuilds, AddStoresEveryFieldWithDefaultsForBlankTitleAndGame) {
    const double before = now_seconds();
    const std::string id =
        add_build("   ", "  How do I build a bleed katana?  ", "\nUse Rivers of Blood.\n", "",
                  std::nullopt, std::nullopt, std::nullopt, file);
    const double after = now_seconds();

    const json entries = stored();
    ASSERT_TRUE(entries.is_array());
    ASSERT_EQ(entries.size(), 1u);
    const json& entry = entries[0];
    std::vector<std::string> keys;
    // items() walks the keys in stored order, so this pins the order of the fields as well as
    // their names.
    for (const auto& item : entry.items())
        keys.push_back(item.key());
    EXPECT_THAT(keys,
                ::testing::ElementsAre("id", "title", "game_name", "question", "answer", "sources",
                                       "loadout_diagram", "talent_tree_diagram", "timestamp"));
    EXPECT_EQ(entry["id"], id);
    // A UUID in text form has 32 hex digits and 4 hyphens, 36 characters. Index 14 follows 8
    // digits, a hyphen, 4 digits and a hyphen, and holds the version, 4 for a random UUID.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4');
    EXPECT_EQ(entry["title"], "Untitled build");
    EXPECT_EQ(entry["game_name"], "General");
    // Question and answer keep their spacing on add.
    EXPECT_EQ(entry["question"], "  How do I build a bleed katana?  ");
    EXPECT_EQ(entry["answer"], "\nUse Rivers of Blood.\n");
    EXPECT_EQ(entry["sources"], json::array());
    EXPECT_TRUE(entry["loadout_diagram"].is_null());
    EXPECT_TRUE(entry["talent_tree_diagram"].is_null());
    ASSERT_TRUE(entry["timestamp"].is_number_float());
    // One second of slack on either side allows for small clock adjustments during the test.
    EXPECT_GE(entry["timestamp"].get<double>(), before - 1);
    EXPECT_LE(entry["timestamp"].get<double>(), after + 1);
    EXPECT_FALSE(entry.contains("edited_at"));

    // Compact: the entries follow each other without indentation.
    EXPECT_THAT(corvale::testing::written_file(file), StartsWith("[{\"id\":\""));
}

TEST_F(SavedBuilds, AddKeepsGivenSourcesAndDiagramsAndTrimsTitleAndGame) {
    const json sources = json::parse(R"([["Wiki", "2 days", "https://example.org/w"]])");
    const json loadout = json::parse(R"({"template": "ring", "slots": [1, 2]})");
    const json tree = json::parse(R"({"nodes": []})");
    add_build("  Frost mage  ", "q", "a", "\tWorld of Warcraft ", sources, loadout, tree, file);
    // Has to be a copy: stored() returns a temporary, and a reference into it would dangle after
    // this line.
    const json entry = stored()[0];
    EXPECT_EQ(entry["title"], "Frost mage");
    EXPECT_EQ(entry["game_name"], "World of Warcraft");
    EXPECT_EQ(entry["sources"], sources);
    EXPECT_EQ(entry["loadout_diagram"], loadout);
    EXPECT_EQ(entry["talent_tree_diagram"], tree);
}

TEST_F(SavedBuilds, ListIsNewestFirstAndFilterIsExact) {
    add("first", "General");
    add("second", "Elden Ring");
    // Added without a game, so it is stored under "General" and shows up in that filter below.
    add("third");
    // An empty filter selects everything. The listing is asked for without waiting for the saves,
    // so it must already include builds that were only just added.
    EXPECT_THAT(titles(list_builds("", file)), ::testing::ElementsAre("third", "second", "first"));
    EXPECT_THAT(titles(list_builds("General", file)), ::testing::ElementsAre("third", "first"));
    // The filter compares the whole name with case: neither "general" nor the partial "Elden"
    // finds anything.
    EXPECT_THAT(titles(list_builds("general", file)), ::testing::IsEmpty());
    EXPECT_THAT(titles(list_builds("Elden Ring", file)), ::testing::ElementsAre("second"));
    EXPECT_THAT(titles(list_builds("Elden", file)), ::testing::IsEmpty());
    // The file itself stays oldest first.
    EXPECT_EQ(stored()[0]["title"], "first");
}

TEST_F(SavedBuilds, EntriesWithoutGameCountAsGeneralAndWithoutTitleReadAsUntitled) {
    write_file(file, R"([{"id": "a", "title": "old one"}, {"id": "b", "title": ""},
                         {"id": "c", "game_name": "Dota 2"}])");
    // Entries "a" and "b" have no game and therefore match "General". Newest first puts "b" in
    // front, and its empty title reads as the placeholder.
    EXPECT_THAT(titles(list_builds("General", file)),
                ::testing::ElementsAre("Untitled build", "old one"));
    const json listed = list_builds("", file);
    ASSERT_EQ(listed.size(), 3u);
    // Index 2 is entry "a", the first in the file, because the listing is reversed; index 0 is
    // entry "c".
    EXPECT_EQ(saved_build_game_name(listed[2]), "General");
    EXPECT_EQ(saved_build_game_name(listed[0]), "Dota 2");
    // Listing never rewrites what it read.
    EXPECT_FALSE(listed[2].contains("game_name"));
}

TEST_F(SavedBuilds, RenameTrimsAndChangesOnlyTheFirstMatch) {
    write_file(file, R"([{"id": "x", "title": "one"}, {"id": "x", "title": "two"},
                         {"id": "y", "title": "three"}])");
    // Both of the first two entries have the id "x", and only the earlier one is renamed.
    // remove_build differs: it takes out every match.
    EXPECT_TRUE(rename_build("x", "  Renamed  ", file));
    EXPECT_THAT(titles(stored()), ::testing::ElementsAre("Renamed", "two", "three"));
    // A rename leaves no edit time; update_build is the call that sets edited_at.
    EXPECT_FALSE(stored()[0].contains("edited_at"));
}

TEST_F(SavedBuilds, RenameFailsForBlankTitleOrUnknownIdWithoutWriting) {
    const std::string id = add("keep");
    const std::string before = corvale::testing::written_file(file);
    // Comparing the content alone would miss a rewrite with identical text, so the file's number
    // is remembered too.
    const std::uint64_t inode = inode_of(file);
    // The bytes E3 80 80 are the ideographic space U+3000, so a title counts as blank with Unicode
    // white space too, not just ASCII.
    EXPECT_FALSE(rename_build(id, " \t\xE3\x80\x80 ", file));
    EXPECT_FALSE(rename_build("no-such-id", "New", file));
    EXPECT_FALSE(rename_build("", "New", file));
    EXPECT_EQ(corvale::testing::written_file(file), before);
    EXPECT_EQ(inode_of(file), inode);
}

TEST_F(SavedBuilds, UpdateSetsFieldsTrimmedAndKeepsTheRest) {
    const json loadout = json::parse(R"({"template": "ring"})");
    const json tree = json::parse(R"({"nodes": [1]})");
    const std::string id = add("Old", "Diablo IV", loadout, tree);
    // A copy taken before the update, used below to show which fields stay as they were.
    const json original = stored()[0];

    const double before = now_seconds();
    // All four texts are trimmed here, question and answer included, whereas add_build keeps the
    // spacing of those two.
    EXPECT_TRUE(update_build(id, " New title ", " Path of Exile ", "  new question ",
                             "\nnew answer\n", std::nullopt, file));
    const json entry = stored()[0];
    EXPECT_EQ(entry["title"], "New title");
    EXPECT_EQ(entry["game_name"], "Path of Exile");
    EXPECT_EQ(entry["question"], "new question");
    EXPECT_EQ(entry["answer"], "new answer");
    EXPECT_EQ(entry["loadout_diagram"], loadout);  // none given: the stored one stays
    ASSERT_TRUE(entry["edited_at"].is_number());
    EXPECT_GE(entry["edited_at"].get<double>(), before - 1);
    // The id, sources, talent tree and creation time are not parameters of update_build and have
    // to come through unchanged.
    for (const char* key : {"id", "sources", "talent_tree_diagram", "timestamp"})
        EXPECT_EQ(entry[key], original[key]) << key;

    const json replacement = json::parse(R"({"template": "grid"})");
    // A diagram that is given replaces the stored one as a whole.
    EXPECT_TRUE(update_build(id, "New title", "Path of Exile", "q", "a", replacement, file));
    EXPECT_EQ(stored()[0]["loadout_diagram"], replacement);
    // A null diagram counts as none given.
    EXPECT_TRUE(update_build(id, "New title", "Path of Exile", "q", "a", json(nullptr), file));
    EXPECT_EQ(stored()[0]["loadout_diagram"], replacement);
}

TEST_F(SavedBuilds, UpdateFailsForBlankTitleOrGameOrUnknownIdAndLeavesFileUntouched) {
    const std::string id = add("Keep", "Elden Ring");
    const std::string before = corvale::testing::written_file(file);
    const std::uint64_t inode = inode_of(file);
    // The id exists and a diagram is given, yet the blank game alone makes the whole update fail,
    // so no field is changed halfway.
    EXPECT_FALSE(update_build(id, "Title", "   ", "q", "a", json::object(), file));
    EXPECT_FALSE(update_build(id, "\n", "Elden Ring", "q", "a", std::nullopt, file));
    EXPECT_FALSE(update_build("missing", "Title", "Game", "q", "a", std::nullopt, file));
    EXPECT_EQ(corvale::testing::written_file(file), before);
    EXPECT_EQ(inode_of(file), inode);
}

TEST_F(SavedBuilds, RemoveDropsEveryMatchAndWritesNothingWhenNoneMatched) {
    // The id "x" occurs first and last, with "y" between them, so a removal that stopped at the
    // first match would leave two entries.
    write_file(file, R"([{"id":"x","title":"one"},{"id":"y","title":"two"},{"id":"x"}])");
    const std::string before = corvale::testing::written_file(file);
    const std::uint64_t inode = inode_of(file);
    EXPECT_FALSE(remove_build("z", file));
    EXPECT_EQ(corvale::testing::written_file(file), before);
    EXPECT_EQ(inode_of(file), inode);

    EXPECT_TRUE(remove_build("x", file));
    EXPECT_THAT(titles(stored()), ::testing::ElementsAre("two"));
    EXPECT_TRUE(remove_build("y", file));
    // Removing the last build leaves a file with an empty array; the file itself is not deleted.
    EXPECT_EQ(stored(), json::array());
    EXPECT_FALSE(remove_build("y", file));
}

TEST_F(SavedBuilds, MissingFileIsAnEmptyLibraryAndIsNotCreatedByReadsOrFailedChanges) {
    EXPECT_EQ(list_builds("", file), json::array());
    EXPECT_FALSE(rename_build("x", "t", file));
    EXPECT_FALSE(update_build("x", "t", "g", "q", "a", std::nullopt, file));
    EXPECT_FALSE(remove_build("x", file));
    // Waits before looking for the file, as a write that was wrongly queued might otherwise not
    // have created it yet.
    EXPECT_TRUE(corvale::testing::saves_written());
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(SavedBuilds, AddCreatesTheDataFolder) {
    const fs::path nested = dir / "Corvale" / "sub" / "saved_builds.json";
    add_build("t", "q", "a", "", std::nullopt, std::nullopt, std::nullopt, nested);
    EXPECT_EQ(list_builds("", nested).size(), 1u);
}

// Unreadable libraries read as empty; the next save must not destroy what they held.
TEST_F(SavedBuilds, UnreadableFileReadsEmptyAndIsKeptAsideOnTheNextSave) {
    // Three of these are valid JSON of the wrong kind and one is an array cut off in the middle;
    // all four have to be treated alike.
    const std::string cases[] = {
        R"({"id": "a", "title": "an object, not an array"})",
        R"([{"id": "a", "title": "cut off)",
        "null",
        "\"text\"",
    };
    for (const std::string& content : cases) {
        // A folder for each case, so that the numbering of the copies kept aside starts afresh.
        TempDir case_dir;
        const fs::path path = case_dir / "saved_builds.json";
        write_file(path, content);
        EXPECT_EQ(list_builds("", path), json::array()) << content;
        // Fails although two of the contents mention the id "a": nothing is salvaged from a
        // library that cannot be read as an array.
        EXPECT_FALSE(rename_build("a", "t", path));
        EXPECT_FALSE(remove_build("a", path));
        EXPECT_EQ(corvale::testing::written_file(path), content)
            << "read-only operations changed the file";

        ::testing::internal::CaptureStdout();
        // This save replaces the library, so the old bytes must first be put aside, and a warning
        // has to say that something went wrong.
        add_build("fresh", "q", "a", "", std::nullopt, std::nullopt, std::nullopt, path);
        const std::string out = corvale::testing::captured_stdout_after_saves();
        EXPECT_THAT(out, HasSubstr("[WARNING]"));
        EXPECT_THAT(titles(list_builds("", path)), ::testing::ElementsAre("fresh"));
        // The copy has to match byte for byte, so that a user could still repair it by hand.
        EXPECT_EQ(corvale::testing::written_file(case_dir / "saved_builds.json.unreadable"),
                  content);

        // A second unreadable file does not overwrite the first copy.
        write_file(path, content);
        // The unreadable content was put back after the earlier save had been waited for, so that
        // save cannot overwrite it. The name ".unreadable" is now taken, and the next copy gets
        // "-2".
        add_build("again", "q", "a", "", std::nullopt, std::nullopt, std::nullopt, path);
        EXPECT_EQ(corvale::testing::written_file(case_dir / "saved_builds.json.unreadable-2"),
                  content);
    }
}

TEST_F(SavedBuilds, EmptyFileIsReplacedWithoutKeepingACopy) {
    // A file of zero bytes holds nothing worth keeping, so unlike other unreadable content it gets
    // no copy.
    write_file(file, "");
    add("first");
    EXPECT_THAT(folder_entries(dir.path()), ::testing::ElementsAre("saved_builds.json"));
    EXPECT_EQ(stored().size(), 1u);
}

TEST_F(SavedBuilds, EntriesOfWrongTypesAreNotListedButSurviveChanges) {
    write_file(file, R"([1, "text", null, [1, 2],
        {"id": 5, "title": 7, "game_name": ["x"]},
        {"id": "good", "title": "Good", "game_name": "Elden Ring"}])");
    const json listed = list_builds("", file);
    // Of the six elements only the two objects are listed. The others stay in the file, so
    // positions in a listing do not match positions in the array.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["id"], "good");
    EXPECT_EQ(saved_build_title(listed[1]), "Untitled build");
    EXPECT_EQ(saved_build_game_name(listed[1]), "General");
    // The entry whose game is an array falls back to "General", while "Good" belongs to Elden
    // Ring, which leaves one match.
    EXPECT_EQ(list_builds("General", file).size(), 1u);
    // An id of another type never matches its text form.
    EXPECT_FALSE(remove_build("5", file));

    EXPECT_TRUE(rename_build("good", "Better", file));
    add("new");
    EXPECT_TRUE(remove_build("good", file));
    const json entries = stored();
    // Six entries, one more, one less: "good" leaves index 5 and "new" moves there from 6. The
    // elements of other types keep their places 0 to 4 with their values unchanged.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0], 1);
    EXPECT_EQ(entries[1], "text");
    EXPECT_TRUE(entries[2].is_null());
    EXPECT_EQ(entries[4]["title"], 7);
    EXPECT_EQ(entries[5]["title"], "new");
}

TEST_F(SavedBuilds, LargeAndNonLatinTextRoundTripsUnescaped) {
    // One MiB, used for title, question, answer and game alike, so this single entry takes more
    // than 4 MiB in the file.
    const std::string huge(1024 * 1024, 'x');
    const std::string emoji = "\xF0\x9F\x94\xA5 Feuer \xF0\x9F\x97\xA1\xEF\xB8\x8F";
    const std::string rtl = "\xD7\x9E\xD7\xA9\xD7\x97\xD7\xA7 \xD8\xA8\xD9\x86\xD8\xA7\xD8\xA1";
    const std::string huge_id =
        add_build(huge, huge, huge, huge, std::nullopt, std::nullopt, std::nullopt, file);
    const std::string emoji_id = add(emoji, rtl);
    const json listed = list_builds(rtl, file);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["title"], emoji);
    // The huge text also serves as the filter, so names of that length are compared in full.
    EXPECT_EQ(list_builds(huge, file)[0]["answer"].get<std::string>().size(), huge.size());
    // Non-ASCII text is written as it is, not as \u escapes.
    EXPECT_THAT(corvale::testing::written_file(file), HasSubstr(emoji));
    EXPECT_THAT(corvale::testing::written_file(file), HasSubstr(rtl));

    EXPECT_TRUE(rename_build(huge_id, rtl + " " + emoji, file));
    EXPECT_TRUE(update_build(emoji_id, huge, rtl, emoji, huge, std::nullopt, file));
    // The rename put this text into the title of the huge entry, not into its game, so only the
    // updated entry matches the filter.
    EXPECT_EQ(list_builds(rtl, file).size(), 1u);
}

TEST_F(SavedBuilds, FailedSaveWarnsCarriesOnAndLeavesThePreviousLibrary) {
    // The parent of the target is a plain file, so neither folder nor file can be created.
    write_file(dir / "blocker", "x");
    const fs::path blocked = dir / "blocker" / "saved_builds.json";
    ::testing::internal::CaptureStdout();
    // The id is returned even though the save fails; the caller learns of the failure only from
    // the warning.
    const std::string id =
        add_build("t", "q", "a", "", std::nullopt, std::nullopt, std::nullopt, blocked);
    EXPECT_THAT(corvale::testing::captured_stdout_after_saves(),
                HasSubstr("[WARNING] Could not save builds: "));
    EXPECT_EQ(id.size(), 36u);
    // Once the failed save is over the new build is not listed either, since nothing reached the
    // disk.
    EXPECT_EQ(list_builds("", blocked), json::array());

    // A failing write over an existing library keeps the old content.
    const std::string kept = add("kept");
    const std::string before = corvale::testing::written_file(file);
    // Takes away the folder's write permission but not the file's: a save that goes through a
    // temporary file and a rename needs to create a file in the folder.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    ::testing::internal::CaptureStdout();
    const bool renamed = rename_build(kept, "changed", file);
    const std::string out = corvale::testing::captured_stdout_after_saves();
    // The probe has to run before the permissions are restored below, or it would report that new
    // files are accepted.
    const bool refused = folder_refuses_new_files(dir.path());
    fs::permissions(dir.path(), fs::perms::owner_all);
    // True means that the build was found and changed, not that the change reached the disk.
    EXPECT_TRUE(renamed);
    // Where the folder still accepts files, as for root or on Windows, the save succeeds and there
    // is no warning to look for.
    if (refused) {
        EXPECT_THAT(out, HasSubstr("[WARNING] Could not save builds: "));
        EXPECT_EQ(corvale::testing::written_file(file), before);
    }
}

}  // namespace
}  // namespace corvale
