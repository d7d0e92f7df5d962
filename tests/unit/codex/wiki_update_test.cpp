// Load-modify-save of a stored wiki under its lock, the merge of one editor's changes into the
// stored wiki, and where hostile game names are filed.
#include "core/codex/wiki_update.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "../../support/store_writes.h"
#include "../../support/temp_dir.h"
#include "core/codex/codex_model.h"
#include "core/codex/codex_store.h"

namespace corvale::codex {
namespace {

namespace fs = std::filesystem;

// Starts from new_page and adds only what is given. Text becomes the first paragraph of a single
// section and sets written, which is where summary looks for it; an empty text or cat leaves the
// page as new_page made it.
json page(const std::string& title, const std::string& text = "", const std::string& cat = "") {
    json p = new_page(title);
    if (!text.empty()) {
        p["written"] = true;
        // The braces around text make a one-element array, so it reads back as paragraphs[0].
        p["sections"] = json::array({{{"heading", "A"}, {"paragraphs", {text}}}});
    }
    if (!cat.empty())
        p["category_id"] = cat;
    return p;
}

// Pages keep the order they are given in, which matters because the merge cases compare order as
// well as content.
json wiki_with(const std::vector<json>& pages) {
    json w = new_wiki("Hades");
    for (const json& p : pages)
        w["pages"].push_back(p);
    return w;
}

// Flattens each page to one string, so a single vector comparison checks which pages survived,
// their order and whose text won. Page A with the text mine and category t reads "A=mine@t".
std::vector<std::string> summary(const json& wiki) {
    std::vector<std::string> out;
    for (const json& p : wiki["pages"]) {
        std::string s = p["title"].get<std::string>();
        // sections is read only behind the written flag, since an unwritten page may have nothing
        // at index 0 to read.
        if (p.value("written", false))
            s += "=" + p["sections"][0]["paragraphs"][0].get<std::string>();
        if (p.contains("category_id"))
            s += "@" + p["category_id"].get<std::string>();
        out.push_back(s);
    }
    return out;
}

// Each case: the editor's base and result, what others saved meanwhile, the merge.
TEST(MergeWikiChanges, KeepsOthersChangesBesideMine) {
    struct Case {
        const char* what;
        std::vector<json> base, mine, stored;
        std::vector<std::string> merged;
    };
    const std::vector<Case> cases = {
        {"my edit and their write of another page",
         {page("A"), page("B")},
         {page("A", "mine"), page("B")},
         {page("A"), page("B", "theirs")},
         {"A=mine", "B=theirs"}},
        {"my new page after its predecessor, their new page kept",
         {page("A"), page("B")},
         {page("A"), page("N"), page("B")},
         {page("A"), page("B"), page("T")},
         {"A", "N", "B", "T"}},
        {"my removal",
         {page("A"), page("B")},
         {page("B")},
         {page("A", "theirs"), page("B")},
         {"B"}},
        {"their removal of a page I did not touch",
         {page("A"), page("B")},
         {page("A"), page("B", "mine")},
         {page("B")},
         {"B=mine"}},
        {"my reorder keeps my order, their page after its predecessor",
         {page("A"), page("B"), page("C")},
         {page("C"), page("A"), page("B")},
         {page("A"), page("T"), page("B"), page("C", "theirs")},
         {"C=theirs", "A", "T", "B"}},
        {"the same page changed by both: mine wins",
         {page("A")},
         {page("A", "mine")},
         {page("A", "theirs")},
         {"A=mine"}},
    };
    for (const Case& c : cases) {
        const json merged =
            merge_wiki_changes(wiki_with(c.base), wiki_with(c.mine), wiki_with(c.stored));
        EXPECT_EQ(summary(merged), c.merged) << c.what;
    }
}

TEST(MergeWikiChanges, TakesMyCategoriesOnlyWhenIChangedThem) {
    json base = wiki_with({page("A")});
    json stored = base;
    stored["categories"] = json::array({{{"id", "t"}, {"name", "Theirs"}}});
    EXPECT_EQ(merge_wiki_changes(base, base, stored)["categories"], stored["categories"]);
    json mine = base;
    mine["categories"] = json::array({{{"id", "m"}, {"name", "Mine"}}});
    EXPECT_EQ(merge_wiki_changes(base, mine, stored)["categories"], mine["categories"]);
}

// Gives each test its own directory. codex() only names a folder inside it and does not create it.
class WikiUpdateTest : public ::testing::Test {
  protected:
    testing::TempDir dir;
    fs::path codex() const { return dir.path() / "codex"; }
};

// Writers on several threads each add their own page through update_wiki: none is lost.
TEST_F(WikiUpdateTest, ConcurrentUpdatesOfOneWikiLoseNoChange) {
    // The wiki has to exist first, because the callback below dereferences w without checking it.
    save_wiki(wiki_with({}), codex());
    std::vector<std::thread> writers;
    // Four threads adding 25 pages each make the 100 expected below. t is captured by value
    // because the loop moves on while the thread runs.
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([this, t] {
            for (int i = 0; i < 25; ++i)
                update_wiki("Hades", codex(), [&](std::optional<json>& w) {
                    // Thread and round number make each title distinct, so no page replaces
                    // another. If two load-modify-save rounds overlapped, the later save would
                    // drop the other's page and the count would fall short.
                    upsert_page(*w, page("P" + std::to_string(t) + "-" + std::to_string(i)));
                    return true;
                });
        });
    for (std::thread& w : writers)
        w.join();
    ASSERT_TRUE(corvale::testing::saves_written());
    EXPECT_EQ(load_wiki("Hades", codex())->at("pages").size(), 100u);
}

// The rename leaves a file at Doom's path whose content belongs to Quake. An update must then
// return nothing and never run the callback, or it would change another game's wiki.
TEST_F(WikiUpdateTest, AFileOfAnotherGameIsLeftAlone) {
    fs::create_directories(codex());
    save_wiki(new_wiki("Quake"), codex());
    // The file must be on disk before the rename, which would otherwise find nothing to move.
    ASSERT_TRUE(corvale::testing::saves_written());
    fs::rename(wiki_path("Quake", codex()), wiki_path("Doom", codex()));
    bool called = false;
    EXPECT_FALSE(update_wiki("Doom", codex(), [&](std::optional<json>&) {
                     called = true;
                     return true;
                 }).has_value());
    EXPECT_FALSE(called);
    EXPECT_NE(load_wiki_checked("Doom", codex()).problem.find("Quake"), std::string::npos);
}

// Windows reserves CON and LPT1 as device names even with an extension, so these get a suffix.
// Console only begins with one and keeps its plain name.
TEST(WikiPath, ReservedAndLongNamesGetSafeFileNames) {
    const fs::path folder = "/data/codex";
    EXPECT_EQ(wiki_path("CON", folder).filename(), "con-codex.json");
    EXPECT_EQ(wiki_path("Lpt1", folder).filename(), "lpt1-codex.json");
    EXPECT_EQ(wiki_path("Console", folder).filename(), "console.json");
    // The two names differ only in their last character. Simply cutting them short would file two
    // games under one name.
    const std::string a(300, 'a');
    const std::string b = std::string(299, 'a') + "b";
    const std::string fa = wiki_path(a, folder).filename().string();
    // The 5 is the length of ".json".
    EXPECT_LE(fa.size(), MAX_WIKI_SLUG_BYTES + 5);
    EXPECT_NE(fa, wiki_path(b, folder).filename().string());
    // The name must come out the same each time, or a saved wiki could not be found again.
    EXPECT_EQ(fa, wiki_path(a, folder).filename().string());
    EXPECT_EQ(wiki_path(a, folder).parent_path(), folder);
}

}  // namespace
}  // namespace corvale::codex
