/*
 * Exercises saving, loading, listing and deleting wikis as JSON files, one per game slug, in a
 * scratch folder. Names are reduced to slugs, so different spellings can reach the same file, and
 * what a file holds comes from the last save. Failures reach the caller as an empty result or
 * false, with a warning on stdout that many tests capture. Checks of the folder, file contents and
 * output go through the support helpers that account for saves first, so a new test should do the
 * same before looking at the disk. Damaged files are moved aside under another name, not
 * overwritten.
 */
#include "core/codex/codex_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "../../support/file_io.h"
#include "../../support/store_writes.h"
#include "../../support/temp_dir.h"
#include "core/codex/codex_model.h"

namespace corvale::codex {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
namespace fs = std::filesystem;
using testing::write_file;

// Lists every name in the folder, temporary and set-aside files included, so an exact match also
// proves that nothing extra was left behind. Outstanding saves are settled before the folder is
// read, and the names are sorted because directory iteration has no specified order.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    EXPECT_TRUE(corvale::testing::saves_written());
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The codex folder sits inside a scratch data folder so that a path escaping it would show.
class CodexStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(codex); }
    testing::TempDir data;
    // Must stay declared after `data`: members are initialised in declaration order, and this path
    // is built from `data.path()`.
    fs::path codex = data.path() / "codex";
};

TEST_F(CodexStoreTest, SaveThenLoadRoundTripsOneFilePerSlug) {
    json wiki = new_wiki("Pokémon Red");
    upsert_page(wiki, new_page("Pikachu", "lore", "Électrique"));
    save_wiki(wiki, codex);
    // The accented letter takes two bytes in UTF-8 but becomes a single hyphen, hence
    // "pok-mon-red".
    EXPECT_THAT(entries(codex), ElementsAre("pok-mon-red.json"));
    const std::string text = corvale::testing::written_file(codex / "pok-mon-red.json");
    EXPECT_THAT(text, HasSubstr("\n  \"game\": \"Pokémon Red\","));  // indented, UTF-8 as is
    EXPECT_THAT(text, HasSubstr("Électrique"));

    // The capital accented letter also turns into a hyphen and the trailing "!" is dropped, so
    // this spelling gives the same slug.
    const std::optional<json> loaded = load_wiki("POKÉMON red!", codex);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, wiki);
}

TEST_F(CodexStoreTest, MissingWikiLoadsAsNothingSilently) {
    ::testing::internal::CaptureStdout();
    // A wiki that does not exist is an ordinary answer, not a failure, so neither call may print a
    // warning.
    EXPECT_FALSE(load_wiki("Elden Ring", codex).has_value());
    EXPECT_FALSE(delete_wiki("Elden Ring", codex));
    EXPECT_EQ(corvale::testing::captured_stdout_after_saves(), "");
}

TEST_F(CodexStoreTest, SaveWithoutGameWritesNothing) {
    ::testing::internal::CaptureStdout();
    // An empty, absent or non-string game name, or a value that is not an object at all, stops the
    // save. None of them may fall back to "untitled.json".
    for (json wiki :
         {new_wiki(""), json{{"pages", json::array()}}, json{{"game", 7}}, json(3), json::array()})
        save_wiki(wiki, codex);
    EXPECT_EQ(corvale::testing::captured_stdout_after_saves(), "");
    EXPECT_THAT(entries(codex), IsEmpty());
}

TEST_F(CodexStoreTest, NamesWithSameSlugShareOneFileLastSaveWins) {
    save_wiki(new_wiki("Elden Ring"), codex);
    // The run of two spaces collapses into one hyphen, giving "elden-ring" again.
    save_wiki(new_wiki("elden  ring"), codex);
    EXPECT_THAT(entries(codex), ElementsAre("elden-ring.json"));
    EXPECT_THAT(list_wiki_games(codex), ElementsAre("elden  ring"));
    // The name returned is the one stored by the last save, not the spelling used to ask for it.
    EXPECT_EQ(load_wiki("ELDEN RING", codex)->at("game"), "elden  ring");
}

TEST_F(CodexStoreTest, HostileNamesStayInsideTheFolder) {
    // The NUL case passes its length of 8 explicitly, since a string built from the bare literal
    // would end at the NUL and test only "nul".
    const std::vector<std::string> names = {
        "../../escape", "/etc/passwd", "..", "a/b\\c", std::string("nul\0byte", 8),
        "ファイナル",   "Ведьмак",     "  ", "."};
    for (const std::string& name : names) {
        save_wiki(new_wiki(name), codex);
        const fs::path path = wiki_path(name, codex);
        EXPECT_EQ(path.parent_path(), codex) << name;
        EXPECT_TRUE(load_wiki(name, codex).has_value()) << name;
    }
    // The data folder holds only the codex folder; nothing escaped it.
    EXPECT_THAT(entries(data.path()), ElementsAre("codex"));
    // Leading dots and slashes vanish and inner runs become one hyphen: "../../escape" gives
    // "escape" and "a/b\c" gives "a-b-c". The other five names have nothing usable left and share
    // "untitled".
    EXPECT_THAT(entries(codex), ElementsAre("a-b-c.json", "escape.json", "etc-passwd.json",
                                            "nul-byte.json", "untitled.json"));
    // All names without ASCII letters or digits collide in one file; the last save is listed.
    EXPECT_EQ(load_wiki("Ведьмак", codex)->at("game"), ".");
    // "..." was never saved, but it also reduces to "untitled" and so deletes the shared file.
    EXPECT_TRUE(delete_wiki("...", codex));
    EXPECT_TRUE(corvale::testing::saves_written());
    EXPECT_FALSE(fs::exists(codex / "untitled.json"));
}

TEST_F(CodexStoreTest, ListSkipsJunkAndTemporaryFilesAndSortsByCodePoint) {
    for (const char* game : {"zelda", "Zelda", "Ärger", "apex", "Elden Ring"})
        save_wiki(new_wiki(game), codex);
    write_file(codex / "array.json", "[1, 2]");
    write_file(codex / "broken.json", "{\"game\": \"Broken\",");
    write_file(codex / "nogame.json", "{\"pages\": []}");
    write_file(codex / "blank.json", "{\"game\": \"\"}");
    write_file(codex / "number.json", "{\"game\": 12}");
    // This file and the temporary one below hold valid wikis, so only their names can keep them
    // out of the list.
    write_file(codex / "notes.txt", "{\"game\": \"Text\"}");
    write_file(codex / ".hidden.json.abc123.tmp", "{\"game\": \"Temp\"}");
    fs::create_directories(codex / "folder.json");
    ::testing::internal::CaptureStdout();
    // "zelda" and "Zelda" share a file; capitals sort before small letters.
    EXPECT_THAT(list_wiki_games(codex), ElementsAre("Elden Ring", "Zelda", "apex", "Ärger"));
    EXPECT_EQ(corvale::testing::captured_stdout_after_saves(), "");
}

TEST_F(CodexStoreTest, UnreadableFilesLoadAsNothingAndAreKeptAsideFromTheNextSave) {
    struct Case {
        std::string file;
        std::string bytes;
        std::string reason;
    };
    // The deep case is well-formed JSON, 100000 arrays inside each other, so it is the nesting
    // limit that rejects it and not a syntax error.
    const std::vector<Case> cases = {
        {"array.json", "[1, 2]", "the file does not hold a JSON object"},
        {"broken.json", "{\"game\": ", "parse error"},
        {"empty.json", "", "parse error"},
        {"deep.json", std::string(100000, '[') + std::string(100000, ']'), "nested more than 512"},
    };
    for (const Case& c : cases) {
        write_file(codex / c.file, c.bytes);
        // Cuts the five characters of ".json", so "array.json" gives the game "array", whose slug
        // leads back to the same file.
        const std::string game = c.file.substr(0, c.file.size() - 5);
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(load_wiki(game, codex).has_value()) << c.file;
        const std::string out = corvale::testing::captured_stdout_after_saves();
        EXPECT_THAT(out, HasSubstr("[WARNING] Could not load Codex wiki for '" + game + "': "));
        EXPECT_THAT(out, HasSubstr(c.reason));
        EXPECT_THAT(out, HasSubstr("[WARNING] The Codex wiki file was unreadable; kept it as"));
        // The game's next save writes a fresh file beside what the damaged one held.
        save_wiki(new_wiki(game), codex);
        // The set-aside copy must match byte for byte, so that whatever the damaged file held can
        // still be recovered after the game is saved again.
        EXPECT_EQ(corvale::testing::written_file(codex / (c.file + ".unreadable")), c.bytes)
            << c.file;
        EXPECT_EQ(load_wiki(game, codex)->at("game"), game);
    }
    EXPECT_THAT(list_wiki_games(codex), ElementsAre("array", "broken", "deep", "empty"));
}

TEST_F(CodexStoreTest, AFileThatCannotBeReadNowIsLeftInPlace) {
    // Not damaged: a folder where the file should be says nothing about what a file held.
    fs::create_directories(codex / "folder.json");
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(load_wiki("folder", codex).has_value());
    // Only content that was read and found bad justifies moving a file; a failed read must leave
    // the path alone.
    EXPECT_THAT(corvale::testing::captured_stdout_after_saves(), Not(HasSubstr("kept it as")));
    EXPECT_TRUE(fs::is_directory(codex / "folder.json"));
}

TEST_F(CodexStoreTest, OversizedFileIsRefusedWithoutReadingIt) {
    const fs::path path = codex / "huge.json";
    write_file(path, "{}");
    // Grows the file to one megabyte over the limit without writing that much data from the test.
    fs::resize_file(path, 65ull * 1024 * 1024);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(load_wiki("Huge", codex).has_value());
    EXPECT_THAT(corvale::testing::captured_stdout_after_saves(), HasSubstr("larger than 64 MB"));
    // The refused file is moved aside at its full size, not truncated.
    EXPECT_EQ(fs::file_size(codex / "huge.json.unreadable"), 65ull * 1024 * 1024);
}

TEST_F(CodexStoreTest, WrongTypesAndDeepNestingLoadOperateAndSaveAgain) {
    json nested = "bottom";
    // Each pass adds an object and an array, so 100 passes give 200 levels: deep, but below the
    // limit of 512 even with the levels of the wiki around them.
    for (int i = 0; i < 100; ++i)
        nested = json{{"n", json::array({nested})}};
    const json wiki = {
        {"game", "Weird"},
        {"pages", json::array({5, "x", json{{"title", 3}, {"sections", "no"}},
                               json{{"title", "Deep"}, {"written", "yes"}, {"sections", nested}},
                               json{{"title", "Odd"},
                                    {"slug", json::array()},
                                    {"sections", json::array({json{{"paragraphs", nested}}})}}})},
        {"categories", json{{"id", 1}}},
        {"created_at", "yesterday"},
        {"updated_at", nested}};
    save_wiki(wiki, codex);
    std::optional<json> loaded = load_wiki("weird", codex);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, wiki);

    EXPECT_TRUE(add_category(*loaded, "Bosses").has_value());
    EXPECT_EQ(find_page(*loaded, "Deep"), nullptr);  // no stored slug
    EXPECT_TRUE(move_page(*loaded, "odd", -1));      // the non-object pages are not siblings
    EXPECT_EQ((*loaded)["pages"][4]["title"], "Deep");
    // The string "yes" does not count as written; the flag has to be a real boolean.
    EXPECT_FALSE(is_written((*loaded)["pages"][4]));
    // `sections` is an object here, not an array, so there is nothing to count and the result is
    // 0.
    EXPECT_EQ(page_word_count((*loaded)["pages"][4]), 0);
    // "Untitled" would collide with the page titled 3, whose slug is "untitled".
    EXPECT_FALSE(split_page(*loaded, (*loaded)["pages"][3], 0).has_value());
    EXPECT_TRUE(split_page(*loaded, (*loaded)["pages"][3], 0, "Odd Part").has_value());
    upsert_page(*loaded, new_page("Small"));
    save_wiki(*loaded, codex);
    // The five original entries, the number and the string among them, plus "Odd Part" and "Small"
    // make 7. Malformed entries are kept, not dropped on save.
    EXPECT_EQ(load_wiki("Weird", codex)->at("pages").size(), 7u);
    EXPECT_THAT(list_wiki_games(codex), ElementsAre("Weird"));
}

TEST_F(CodexStoreTest, FiftyMegabyteWikiLoads) {
    // Written directly: one 50 MB paragraph in an otherwise ordinary page.
    const std::string paragraph(50u << 20, 'w');
    write_file(codex / "big.json",
               "{\"game\": \"Big\", \"pages\": [{\"title\": \"P\", "
               "\"written\": true, \"sections\": [{\"heading\": \"H\", "
               "\"paragraphs\": [\"" +
                   paragraph + "\"]}]}]}");
    std::optional<json> loaded = load_wiki("Big", codex);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(is_written((*loaded)["pages"][0]));
    // `get_ref` compares the stored string in place, without another 50 MB copy.
    EXPECT_EQ((*loaded)["pages"][0]["sections"][0]["paragraphs"][0].get_ref<const std::string&>(),
              paragraph);
}

TEST_F(CodexStoreTest, DeleteFailureIsLoggedAndReportsFalse) {
    // A non-empty folder where the file should be cannot be removed, even by root.
    fs::create_directories(codex / "stuck.json" / "inside");
    ::testing::internal::CaptureStdout();
    // Unlike deleting a wiki that does not exist, which is silent, a removal that fails has to
    // leave a warning as well as return false.
    EXPECT_FALSE(delete_wiki("Stuck", codex));
    EXPECT_THAT(corvale::testing::captured_stdout_after_saves(),
                HasSubstr("[WARNING] Could not delete Codex wiki for 'Stuck': "));
}

TEST_F(CodexStoreTest, SaveFailureIsLoggedAndKeepsOldFile) {
    save_wiki(new_wiki("Stuck"), codex);
    const std::string before = corvale::testing::written_file(codex / "stuck.json");
    // Replace the folder with a file so the atomic write cannot create its temporary file.
    const fs::path blocked = data.path() / "blocked";
    write_file(blocked, "not a folder");
    ::testing::internal::CaptureStdout();
    save_wiki(new_wiki("Stuck"), blocked);
    EXPECT_THAT(corvale::testing::captured_stdout_after_saves(),
                HasSubstr("[WARNING] Could not save Codex wiki for 'Stuck': "));
    EXPECT_EQ(corvale::testing::written_file(codex / "stuck.json"), before);
}

TEST_F(CodexStoreTest, MissingFolderListsNothingWithWarning) {
    ::testing::internal::CaptureStdout();
    // An absent folder gives an empty list and does not throw, but the warning sets it apart from
    // a folder that simply holds no wikis.
    EXPECT_THAT(list_wiki_games(codex / "absent"), IsEmpty());
    EXPECT_THAT(corvale::testing::captured_stdout_after_saves(),
                HasSubstr("[WARNING] Could not list Codex wikis: "));
}

}  // namespace
}  // namespace corvale::codex
