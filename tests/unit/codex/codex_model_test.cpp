/*
 * Pins how a wiki kept as plain JSON is edited: slugs, categories, page order, link and citation
 * markup, summaries, page splits and the merging of revised sections. Edits change the document in
 * place and report refusal by returning false or an empty optional, so tests check both the return
 * value and the JSON left behind. Pages are addressed by slug and categories by id; a page joins a
 * category through its category_id key, and lacking that key means uncategorized. The two fixtures
 * build a fresh wiki for each test, and the last test runs the operations on malformed documents.
 */
#include "core/codex/codex_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "core/codex/codex_text.h"

namespace corvale::codex {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Titles of the wiki's pages, in array order.
std::vector<std::string> page_titles(const json& wiki) {
    // A missing title becomes an empty string, but a page that is not an object would throw here,
    // so use this on well-formed wikis only.
    std::vector<std::string> titles;
    for (const json& page : wiki["pages"])
        titles.push_back(page.value("title", ""));
    return titles;
}

// Without a category the key is left out altogether, which is how an uncategorized page is stored.
// The category is not checked against the wiki.
json page_in(std::string_view title, std::optional<std::string> category = {}) {
    json page = new_page(title);
    if (category)
        page["category_id"] = *category;
    return page;
}

// Fills in all six keys of a stored section, so that whole sections can be compared with ==.
json section(std::string heading, json paragraphs = json::array(), bool mine = false,
             json summary_of = nullptr) {
    return {{"heading", heading}, {"paragraphs", paragraphs}, {"grounded", false},
            {"mine", mine},       {"summary_of", summary_of}, {"outline", ""}};
}

TEST(Slugify, Table) {
    struct Case {
        std::string title;
        std::string slug;
    };
    // Each run of characters other than ASCII letters and digits becomes one hyphen, hyphens at
    // the ends go, and an empty result becomes "untitled". In "Pokémon Red" both the é and the
    // space turn into hyphens, giving "pok-mon-red", while a title wholly in another script leaves
    // nothing. The length passed for "a\0b" keeps the embedded null from ending the string early.
    const std::vector<Case> cases = {
        {"The Ashen Covenant", "the-ashen-covenant"},
        {"the  ashen covenant", "the-ashen-covenant"},
        {"  The Ashen   Covenant\t\n", "the-ashen-covenant"},
        {"Pokémon Red", "pok-mon-red"},
        {"!!!", "untitled"},
        {"", "untitled"},
        {"ファイナルファンタジー", "untitled"},
        {"Ведьмак", "untitled"},
        {"--Half--Life 2--", "half-life-2"},
        {"Counter-Strike: Global Offensive", "counter-strike-global-offensive"},
        {"../../etc/passwd", "etc-passwd"},
        {std::string("a\0b", 3), "a-b"},
        {"Elden Ring", "elden-ring"},
        {"ELDEN RING", "elden-ring"},
        // Non-ASCII letters whose lower case is ASCII still count as letters.
        {"\u212Aing", "king"},           // KELVIN SIGN
        {"\u0130stanbul", "i-stanbul"},  // dotted capital I lowers to i + combining dot
    };
    for (const Case& c : cases)
        EXPECT_EQ(slugify(std::string_view(c.title)), c.slug) << c.title;
}

TEST(Slugify, AbsentOrNonTextTitleIsUntitled) {
    EXPECT_EQ(slugify(json()), "untitled");
    EXPECT_EQ(slugify(json(42)), "untitled");
    EXPECT_EQ(slugify(json("Hub Page")), "hub-page");
    // The cast selects the form that takes a C string, since a bare nullptr could also become a
    // JSON null.
    EXPECT_EQ(slugify(static_cast<const char*>(nullptr)), "untitled");
}

TEST(NewPage, BuildsOutlinedPageFromMixedHeadings) {
    // Of seven entries three survive. The blank text, the number, the object whose heading is a
    // number and the object without a heading are skipped, not turned into empty sections.
    const json headings = json::array(
        {" Origins ", json{{"heading", " Rise "}, {"outline", " How. "}}, "   ", 7,
         json{{"heading", 3}, {"outline", "x"}}, json{{"outline", "no heading"}}, "Fall"});
    const json page = new_page("The Ashen Covenant", "villain", "A cult.", headings);
    EXPECT_EQ(page["slug"], "the-ashen-covenant");
    EXPECT_EQ(page["kind"], "lore");
    EXPECT_EQ(page["hatnote"], "A cult.");
    EXPECT_EQ(page["written"], false);
    EXPECT_TRUE(page["updated"].is_null());
    EXPECT_EQ(page["facts"], json::array());
    EXPECT_EQ(page["refs"], json::array());
    ASSERT_EQ(page["sections"].size(), 3u);
    EXPECT_EQ(page["sections"][0], section("Origins"));
    json rise = section("Rise");
    rise["outline"] = "How.";
    EXPECT_EQ(page["sections"][1], rise);
    EXPECT_EQ(page["sections"][2]["heading"], "Fall");
    // Planned sections alone do not make a page written.
    EXPECT_FALSE(is_written(page));
    EXPECT_EQ(new_page("x", "guide")["kind"], "guide");
}

TEST(NewWiki, HasEmptyPagesCategoriesAndTimes) {
    // Read before the wiki is made so that created_at has a lower bound. The check allows equality
    // because both readings may fall on the same clock tick.
    const double before = now_seconds();
    const json wiki = new_wiki("Elden Ring");
    EXPECT_EQ(wiki["game"], "Elden Ring");
    EXPECT_EQ(wiki["pages"], json::array());
    EXPECT_EQ(wiki["categories"], json::array());
    EXPECT_GE(wiki["created_at"].get<double>(), before);
    EXPECT_EQ(wiki["created_at"], wiki["updated_at"]);
}

TEST(Categories, CleanedNamesCaseFoldedUniquenessAndIds) {
    json wiki = new_wiki("g");
    wiki.erase("categories");  // an older file without the key
    const auto boss = add_category(wiki, "  Boss   Fights ");
    ASSERT_TRUE(boss.has_value());
    EXPECT_EQ((*boss)["name"], "Boss Fights");
    EXPECT_EQ((*boss)["id"], "boss-fights");
    EXPECT_EQ((*boss)["collapsed"], false);
    EXPECT_FALSE(add_category(wiki, "boss fights").has_value());
    EXPECT_FALSE(add_category(wiki, " \t ").has_value());
    // Names and ids are compared separately. "Boss-Fights!" is a new name, so it is accepted, but
    // its slug "boss-fights" is already taken as an id and gets the suffix -2; "Boss Fights?" then
    // gets -3.
    const auto second = add_category(wiki, "Boss-Fights!");
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ((*second)["id"], "boss-fights-2");
    EXPECT_EQ(add_category(wiki, "Boss Fights?")->at("id"), "boss-fights-3");
    EXPECT_EQ(wiki["categories"].size(), 3u);

    // Unicode case folding: "Straße" and "STRASSE" are the same name, as are Greek sigmas.
    ASSERT_TRUE(add_category(wiki, "Straße").has_value());
    // Lower-casing would not be enough here: ß has to fold to ss before the two names become
    // equal.
    EXPECT_FALSE(add_category(wiki, "STRASSE").has_value());
    ASSERT_TRUE(add_category(wiki, "ΟΔΟΣ").has_value());
    EXPECT_FALSE(add_category(wiki, "οδος").has_value());
}

TEST(Categories, RenameKeepsIdAndRefusesOtherNames) {
    json wiki = new_wiki("g");
    add_category(wiki, "Bosses");
    add_category(wiki, "Items");
    // A category may take its own name in another case, so the duplicate check has to leave out
    // the category being renamed.
    EXPECT_TRUE(rename_category(wiki, "bosses", "BOSSES"));
    EXPECT_EQ(wiki["categories"][0]["name"], "BOSSES");
    // The id does not follow the name. Pages refer to the id, so changing it would cut them off
    // from their category.
    EXPECT_EQ(wiki["categories"][0]["id"], "bosses");
    EXPECT_FALSE(rename_category(wiki, "bosses", "items"));
    EXPECT_FALSE(rename_category(wiki, "bosses", "   "));
    EXPECT_FALSE(rename_category(wiki, "missing", "Fresh"));
    EXPECT_TRUE(rename_category(wiki, "items", "  Loot   and Gear "));
    EXPECT_EQ(wiki["categories"][1]["name"], "Loot and Gear");
}

TEST(Categories, DeleteReturnsPagesToUncategorized) {
    json wiki = new_wiki("g");
    add_category(wiki, "Bosses");
    ASSERT_TRUE(insert_page(wiki, new_page("Margit"), "bosses"));
    ASSERT_TRUE(insert_page(wiki, new_page("Limgrave")));
    EXPECT_FALSE(delete_category(wiki, "nope"));
    EXPECT_TRUE(delete_category(wiki, "bosses"));
    EXPECT_EQ(wiki["categories"], json::array());
    // The key must be removed, not set to null or left pointing to the deleted id.
    for (const json& page : wiki["pages"])
        EXPECT_FALSE(page.contains("category_id"));
}

TEST(Categories, AssignChecksCategoryAndMatchesSluglessPages) {
    json wiki = new_wiki("g");
    add_category(wiki, "Bosses");
    wiki["pages"].push_back({{"title", "Old Page"}});  // stored without a slug
    // The category is checked first-hand against the wiki: an unknown id is refused, so no page
    // ends up with a category that does not exist.
    EXPECT_FALSE(assign_page_category(wiki, "old-page", "ghost"));
    EXPECT_TRUE(assign_page_category(wiki, "old-page", "bosses"));
    EXPECT_EQ(wiki["pages"][0]["category_id"], "bosses");
    // No category means uncategorized and removes the key. The page itself must still exist, as
    // the last check shows.
    EXPECT_TRUE(assign_page_category(wiki, "old-page", std::nullopt));
    EXPECT_FALSE(wiki["pages"][0].contains("category_id"));
    EXPECT_FALSE(assign_page_category(wiki, "missing", std::nullopt));
}

TEST(Categories, CollapseAllReportsChangeOnly) {
    json wiki = new_wiki("g");
    EXPECT_FALSE(collapse_all_categories(wiki));
    add_category(wiki, "A");
    add_category(wiki, "B");
    // One of the two is already collapsed; changing the other is enough for the call to report a
    // change.
    wiki["categories"][1]["collapsed"] = true;
    // A fixed old time is stored and copied in one statement, so that any later update of the
    // stamp would show.
    const json stamp = wiki["updated_at"] = 1.0;
    EXPECT_TRUE(collapse_all_categories(wiki));
    EXPECT_EQ(wiki["categories"][0]["collapsed"], true);
    EXPECT_FALSE(collapse_all_categories(wiki));
    // The stamp is unchanged even though one of the calls did collapse a category: folding the
    // list does not count as an edit of the wiki.
    EXPECT_EQ(wiki["updated_at"], stamp);
}

// A wiki with pages P1 (a), U1, P2 (a), Q1 (b), U2, P3 (a) in that array order.
class OrderingTest : public ::testing::Test {
  protected:
    // The pages are pushed straight into the array because insert_page would choose their places
    // itself, and the tests below depend on this exact interleaving.
    void SetUp() override {
        wiki = new_wiki("g");
        add_category(wiki, "a");
        add_category(wiki, "b");
        for (const auto& [title, category] :
             std::vector<std::pair<std::string, std::optional<std::string>>>{
                 {"P1", "a"}, {"U1", {}}, {"P2", "a"}, {"Q1", "b"}, {"U2", {}}, {"P3", "a"}})
            wiki["pages"].push_back(page_in(title, category));
    }
    json wiki;
};

TEST_F(OrderingTest, MoveSwapsWithinCategoryOnly) {
    // The neighbour is the nearest page of the same category, not the one next to it in the array.
    // P3 at index 5 trades places with P2 at index 2, and the pages between them stay put.
    EXPECT_TRUE(move_page(wiki, "p3", -1));
    EXPECT_THAT(page_titles(wiki), ElementsAre("P1", "U1", "P3", "Q1", "U2", "P2"));
    EXPECT_TRUE(move_page(wiki, "u2", -1));
    EXPECT_THAT(page_titles(wiki), ElementsAre("P1", "U2", "P3", "Q1", "U1", "P2"));
}

TEST_F(OrderingTest, MoveRefusesLeavingTheGroupOrBadDirection) {
    const json before = wiki["pages"];
    // P1 is first of its category; U1 is first of Uncategorized though P1 stands before it.
    EXPECT_FALSE(move_page(wiki, "u1", -1));
    EXPECT_FALSE(move_page(wiki, "p1", -1));
    EXPECT_FALSE(move_page(wiki, "p3", +1));
    EXPECT_FALSE(move_page(wiki, "q1", +1));
    // The direction has to be -1 or +1; larger steps and zero are refused rather than clamped.
    EXPECT_FALSE(move_page(wiki, "p2", 2));
    EXPECT_FALSE(move_page(wiki, "p2", 0));
    EXPECT_FALSE(move_page(wiki, "nope", 1));
    EXPECT_EQ(wiki["pages"], before);
}

TEST_F(OrderingTest, InsertPlacesPagesByCategoryOrAnchor) {
    // Without an anchor a page goes before the first page of its group: "New A" before P1, and
    // "New U" before U1. With an anchor it goes right after that page, even if the anchor is in
    // another category, as Q1 is here.
    EXPECT_TRUE(insert_page(wiki, new_page("New A"), "a"));
    EXPECT_TRUE(insert_page(wiki, new_page("New U")));
    EXPECT_TRUE(insert_page(wiki, new_page("After Q"), "a", "q1"));
    EXPECT_THAT(page_titles(wiki),
                ElementsAre("New A", "P1", "New U", "U1", "P2", "Q1", "After Q", "U2", "P3"));
    // The category comes from the argument, not from the anchor, which belongs to "b".
    EXPECT_EQ(wiki["pages"][6]["category_id"], "a");
    EXPECT_EQ(wiki["pages"][2].count("category_id"), 0u);
}

TEST_F(OrderingTest, InsertIntoEmptyCategoryAppends) {
    // There is no page of this category to stand before, so the new one goes to the end of the
    // array.
    add_category(wiki, "c");
    EXPECT_TRUE(insert_page(wiki, new_page("C1"), "c"));
    EXPECT_EQ(page_titles(wiki).back(), "C1");
}

TEST_F(OrderingTest, InsertRefusals) {
    const json before = wiki["pages"];
    EXPECT_FALSE(insert_page(wiki, new_page("p1")));           // duplicate slug, other case
    EXPECT_TRUE(insert_page(wiki, json{{"title", "P 2"}}));    // "p-2" differs from "p2" ...
    EXPECT_FALSE(insert_page(wiki, json{{"title", "p  2"}}));  // ... but only once
    EXPECT_FALSE(insert_page(wiki, new_page("X"), "ghost"));
    // An unknown anchor is a refusal; the page is not appended instead.
    EXPECT_FALSE(insert_page(wiki, new_page("Y"), std::nullopt, "ghost"));
    EXPECT_FALSE(insert_page(wiki, json::array()));
    EXPECT_EQ(wiki["pages"].size(), before.size() + 1);
}

TEST(Pages, SluglessDuplicateIsRefused) {
    json wiki = new_wiki("g");
    // The stored page has no slug, so the duplicate check must work one out from its title to
    // notice that "MARGIT" is the same page.
    wiki["pages"].push_back({{"title", "Margit"}});
    EXPECT_FALSE(insert_page(wiki, new_page("MARGIT")));
}

TEST(Pages, SluglessPageInsertedAfterAnchorGetsSlugStored) {
    json wiki = new_wiki("g");
    wiki["pages"].push_back({{"title", "Anchor Page"}});
    wiki["pages"].push_back(new_page("Last"));
    // The anchor is found through its title as well. The inserted page has no slug either, and
    // gets one stored on the way in.
    ASSERT_TRUE(insert_page(wiki, json{{"title", "Mid"}}, std::nullopt, "anchor-page"));
    EXPECT_THAT(page_titles(wiki), ElementsAre("Anchor Page", "Mid", "Last"));
    EXPECT_EQ(wiki["pages"][1]["slug"], "mid");
}

TEST(Pages, FindAndUpsertUseStoredSlugOnly) {
    json wiki = new_wiki("g");
    wiki["pages"].push_back({{"title", "No Slug"}});
    wiki["pages"].push_back(new_page("Margit"));
    wiki["pages"].push_back(new_page("Godrick"));
    // Unlike the insert and assign operations, find_page looks at the stored slug alone, so a page
    // without one is not found by its title.
    EXPECT_EQ(find_page(wiki, "no slug"), nullptr);
    // The argument is a title and is turned into a slug first: "  MARGIT " looks for "margit".
    ASSERT_NE(find_page(wiki, "  MARGIT "), nullptr);
    EXPECT_EQ((*find_page(wiki, "margit"))["title"], "Margit");

    json replacement = new_page("margit", "hub");
    // The replacement takes the old page's place in the array, so updating a page does not change
    // the order of the wiki.
    upsert_page(wiki, replacement);
    EXPECT_THAT(page_titles(wiki), ElementsAre("No Slug", "margit", "Godrick"));
    EXPECT_EQ(wiki["pages"][1]["kind"], "hub");
    // The first page has the same title but no stored slug, so it does not match and the wiki now
    // holds both.
    upsert_page(wiki, json{{"title", "No Slug"}});  // stored slug differs: appended
    EXPECT_EQ(wiki["pages"].size(), 4u);
    EXPECT_EQ(wiki["pages"][3]["slug"], "no-slug");
}

TEST(Pages, DeleteRemovesEveryMatch) {
    json wiki = new_wiki("g");
    // The second page has no slug and matches through its title "a", so both it and the first must
    // go in one call.
    wiki["pages"] = json::array({new_page("A"), json{{"title", "a"}}, new_page("B")});
    // Setting an old time makes the later comparison show that deleting updates the stamp.
    wiki["updated_at"] = 1.0;
    EXPECT_TRUE(delete_page(wiki, "a"));
    EXPECT_THAT(page_titles(wiki), ElementsAre("B"));
    EXPECT_GT(wiki["updated_at"].get<double>(), 1.0);
    EXPECT_FALSE(delete_page(wiki, "a"));
}

TEST(Pages, WrittenNeedsFlagAndSections) {
    json page = new_page("A", "lore", "", json::array({"One"}));
    EXPECT_FALSE(is_written(page));
    page["written"] = true;
    EXPECT_TRUE(is_written(page));
    page["sections"] = json::array();
    EXPECT_FALSE(is_written(page));
    EXPECT_FALSE(is_written(static_cast<const json*>(nullptr)));
    // The flag must be the boolean true; text such as "yes" does not count, even with sections
    // present.
    page["written"] = "yes";
    page["sections"] = json::array({section("x")});
    EXPECT_FALSE(is_written(page));
}

TEST(Markup, StripMarkup) {
    EXPECT_EQ(strip_markup("The [[Ashen Covenant]] rose in year 12.[1][12]"),
              "The Ashen Covenant rose in year 12.");
    // Only the brackets are removed; spaces inside a link are left as they are.
    EXPECT_EQ(strip_markup("[[ Spaced ]] stays"), " Spaced  stays");
    // None of these is valid markup: an empty link, citations that are not all digits, a link with
    // a bracket in its text and a citation that is never closed. They stay as ordinary text.
    EXPECT_EQ(strip_markup("[[]] [x] [1a] [[a[b]]] [12"), "[[]] [x] [1a] [[a[b]]] [12");
    // Links have to be stripped before citations. The inner [[7]] becomes 7, which leaves [7], and
    // that is then removed as a citation.
    EXPECT_EQ(strip_markup("[[[7]]]"), "");  // the link's text forms a citation
    EXPECT_EQ(strip_markup(""), "");
}

TEST(Markup, ScannersAgreeWithThePatterns) {
    // Random bracket soup compared against a regex engine running the published patterns.
    const std::regex link_re{std::string(LINK_RE)};
    const std::regex citation_re{std::string(CITATION_RE)};
    // The fixed seed makes each run produce the same texts, so a failure can be repeated.
    std::mt19937 rng(7);
    // Half of the ten characters are brackets, which makes nested, broken and adjacent markup
    // frequent in texts of at most 23 characters.
    const std::string alphabet = "[[]]]a1 2\n";
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int length = static_cast<int>(rng() % 24);
        for (int i = 0; i < length; ++i)
            text += alphabet[rng() % alphabet.size()];
        // Each match is written as its position and inner text, so "3:a1" means a match at offset
        // 3 around "a1". Comparing these lists catches a wrong offset, a wrong capture and a
        // missing or extra match alike.
        auto expect_same = [&](const std::regex& re, const std::vector<MarkupMatch>& found) {
            std::vector<std::string> expected;
            for (auto it = std::sregex_iterator(text.begin(), text.end(), re);
                 it != std::sregex_iterator(); ++it)
                expected.push_back(std::to_string(it->position()) + ":" + (*it)[1].str());
            std::vector<std::string> actual;
            for (const MarkupMatch& m : found)
                actual.push_back(std::to_string(m.begin) + ":" + std::string(m.inner));
            EXPECT_EQ(actual, expected) << text;
        };
        expect_same(link_re, find_links(text));
        expect_same(citation_re, find_citations(text));
    }
}

TEST(Markup, WordCountAndLinkTitles) {
    json page = new_page("P");
    // Besides real paragraphs there are a number, a blank, a section that is plain text and a
    // paragraphs value that is not a list; all of these are passed over.
    page["sections"] = json::array(
        {section("A", json::array({"See [[ Margit ]] and [[Godrick]].[1]", 5, "  "})),
         section("B", json::array({"Also [[Margit]], [[margit]] and [[   ]] [[Godrick]]"})),
         json("not a section"), json{{"paragraphs", "wrong"}}});
    // Titles are trimmed and listed once, in order of first use. Case matters, so "margit" counts
    // apart from "Margit", and the blank link gives no title.
    EXPECT_THAT(extract_link_titles(page), ElementsAre("Margit", "Godrick", "margit"));
    // "See  Margit  and Godrick." and "Also Margit, margit and     Godrick"
    EXPECT_EQ(page_word_count(page), 4 + 5);
}

TEST(Markup, AllTitlesSkipsBlankAndMissing) {
    json wiki = new_wiki("g");
    // Titles that are empty, missing or not text are skipped, so the result can be shorter than
    // the page list.
    wiki["pages"] = json::array({new_page("A"), json{{"title", ""}}, json{{"slug", "x"}},
                                 json{{"title", 3}}, new_page("B")});
    EXPECT_THAT(all_titles(wiki), ElementsAre("A", "B"));
}

TEST(Summary, SentencesTable) {
    struct Case {
        json paragraphs;
        int max;
        std::string summary;
    };
    // A stop followed by white space ends a sentence, so "Dr." counts as one, and with a limit of
    // two the first case ends at "arrived.". Paragraphs are joined before the cut: "no stop here"
    // runs on into "next one." as one sentence, which leaves room for "last". Markup is removed,
    // and gaps become single spaces.
    const std::vector<Case> cases = {
        {json::array({"Dr. Smith arrived. He left!"}), 2, "Dr. Smith arrived."},
        {json::array({"One.  Two?\n\nThree.", "", "Four [[Five]].[3]"}), 3, "One. Two? Three."},
        {json::array({"  ", json(3), "no stop here", "next one. last"}), 2,
         "no stop here next one. last"},
        {json::array({"A. B. C. D."}), 1, "A."},
        {json::array({"[1]"}), 2, ""},
        {json::array(), 2, ""},
        {json("not a list"), 2, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(summarize_paragraphs(c.paragraphs, c.max), c.summary) << c.paragraphs.dump();
}

TEST(Split, OfferNeedsWrittenLongPage) {
    json page = new_page("Long");
    std::string paragraph;
    // Each round adds one word, as the citation is stripped before counting, so the paragraph
    // holds exactly the threshold number of words.
    for (int i = 0; i < SPLIT_WORD_THRESHOLD; ++i)
        paragraph += "word[1] ";
    page["sections"] = json::array({section("A", json::array({paragraph}))});
    EXPECT_FALSE(needs_split_offer(page));
    page["written"] = true;
    // Reaching the threshold is enough; it need not be passed.
    EXPECT_TRUE(needs_split_offer(page));
    // "word[1] " is eight characters long, so cutting eight leaves the page one word below the
    // limit.
    page["sections"][0]["paragraphs"][0] = paragraph.substr(8);  // one word fewer
    EXPECT_FALSE(needs_split_offer(page));
    page["sections"] = json::array();
    EXPECT_FALSE(needs_split_offer(page));
}

class SplitTest : public ::testing::Test {
  protected:
    // The section to be split cites both refs, is grounded and has more sentences than a summary
    // takes, so the tests can tell what is copied, what is cut and what is stripped.
    void SetUp() override {
        wiki = new_wiki("g");
        json page = new_page("Margit", "guide");
        page["written"] = true;
        page["refs"] = json::array({{{"title", "S1"}, {"age", ""}, {"url", "u1"}},
                                    {{"title", "S2"}, {"age", "2d"}, {"url", ""}}});
        json phases = section("Phases", json::array({"He has two phases.[2] The second hurts. "
                                                     "Use [[Spirit Ash]].",
                                                     "Dodge late.[1]"}));
        phases["grounded"] = true;
        page["sections"] = json::array({section("Intro", json::array({"Hi."})), phases});
        upsert_page(wiki, page);
    }
    json wiki;
};

TEST_F(SplitTest, MovesSectionKeepsRefsAndLeavesStub) {
    json& source = wiki["pages"][0];
    const auto made = split_page(wiki, source, 1, "  Margit Phases ");
    ASSERT_TRUE(made.has_value());
    ASSERT_EQ(wiki["pages"].size(), 2u);
    // The split appends to the array that source points into, which may move its elements, so the
    // old reference must not be used after the call. The page is looked up again.
    const json& source_after = wiki["pages"][0];
    const json& added = wiki["pages"][1];
    EXPECT_EQ(added, *made);
    EXPECT_EQ(added["title"], "Margit Phases");
    EXPECT_EQ(added["slug"], "margit-phases");
    EXPECT_EQ(added["kind"], "guide");
    EXPECT_EQ(added["written"], true);
    EXPECT_TRUE(added["updated"].is_number());
    // The full list is copied, not just the refs that are cited; otherwise [1] and [2] in the
    // moved text would point to other entries.
    EXPECT_EQ(added["refs"], source_after["refs"]);
    ASSERT_EQ(added["sections"].size(), 1u);
    EXPECT_EQ(added["sections"][0]["heading"], "Phases");
    EXPECT_EQ(added["sections"][0]["grounded"], true);
    EXPECT_EQ(added["sections"][0]["paragraphs"][1], "Dodge late.[1]");

    const json& stub = source_after["sections"][1];
    EXPECT_EQ(stub["heading"], "Phases");
    EXPECT_EQ(stub["summary_of"], "margit-phases");
    EXPECT_EQ(stub["grounded"], true);
    // The stub holds the first two sentences without their citations, then a link to the new page.
    // The third sentence, about Spirit Ash, is cut.
    EXPECT_EQ(stub["paragraphs"], json::array({"He has two phases. The second hurts.",
                                               "Main article: [[Margit Phases]]"}));
    EXPECT_TRUE(source_after["updated"].is_number());
    // The stub is kept out of revisions.
    EXPECT_EQ(revisable_sections(source_after["sections"]).size(), 1u);
}

TEST_F(SplitTest, TitleFallsBackToHeadingThenUntitled) {
    json& source = wiki["pages"][0];
    source["sections"].push_back(json{{"paragraphs", json::array()}});  // no heading, no text
    // Without a title argument the section's heading is used. The page is looked up anew for each
    // call because a split adds to the array.
    const auto from_heading = split_page(wiki, wiki["pages"][0], 0);
    ASSERT_TRUE(from_heading.has_value());
    EXPECT_EQ((*from_heading)["title"], "Intro");

    const auto untitled = split_page(wiki, wiki["pages"][0], 2, "");
    ASSERT_TRUE(untitled.has_value());
    EXPECT_EQ((*untitled)["title"], "Untitled");
    EXPECT_EQ((*untitled)["sections"][0]["heading"], "Untitled");
    EXPECT_EQ((*untitled)["sections"][0]["paragraphs"], json::array());
    // The section had no text to summarise, so the stub has just the link line and no empty
    // paragraph before it.
    EXPECT_EQ(wiki["pages"][0]["sections"][2]["paragraphs"],
              json::array({"Main article: [[Untitled]]"}));
}

TEST_F(SplitTest, RefusesExistingSlugOrBadIndex) {
    upsert_page(wiki, new_page("Spirit Ash"));
    // The whole wiki is compared, so a refused split may not touch even a time stamp. The refusals
    // are a slug in use by another page, the source page's own slug and an index past the last
    // section.
    const json before = wiki;
    EXPECT_FALSE(split_page(wiki, wiki["pages"][0], 1, "spirit ash").has_value());
    EXPECT_FALSE(split_page(wiki, wiki["pages"][0], 1, "MARGIT").has_value());
    EXPECT_FALSE(split_page(wiki, wiki["pages"][0], 9, "Fresh").has_value());
    EXPECT_EQ(wiki, before);
}

TEST(Revision, MergePutsPreservedSectionsBack) {
    // A and B may be revised; M1 is kept because it is the user's own, and M2 because it is a stub
    // for another page.
    const json a = section("A"), b = section("B");
    const json m1 = section("M1", json::array({"mine"}), true);
    const json m2 = section("M2", json::array(), false, "other-page");
    const json full = json::array({a, m1, b, m2});
    EXPECT_EQ(revisable_sections(full), json::array({a, b}));
    const json a2 = section("A'"), b2 = section("B'"), c2 = section("C'");
    // The revised sections fill the places of A and B in turn while M1 and M2 stay put. The
    // surplus C' goes to the end.
    EXPECT_EQ(merge_revised_sections(full, json::array({a2, b2, c2})),
              json::array({a2, m1, b2, m2, c2}));
    // Fewer revised sections: the preserved ones keep their relative order at the end.
    EXPECT_EQ(merge_revised_sections(full, json::array({a2})), json::array({a2, m1, m2}));
    // With nothing revised, A is dropped and only the preserved sections are left.
    EXPECT_EQ(merge_revised_sections(json::array({m1, m2, a}), json::array()),
              json::array({m1, m2}));
    EXPECT_EQ(merge_revised_sections(json::array({m1, a}), json::array({a2, b2})),
              json::array({m1, a2, b2}));
    // Values that are not lists count as empty on both sides.
    EXPECT_EQ(merge_revised_sections(json("bad"), json(5)), json::array());
}

TEST(Revision, MineSectionIsPreserved) {
    const json mine = new_mine_section("Notes", json::array({"my text"}));
    EXPECT_EQ(mine, section("Notes", json::array({"my text"}), true));
    EXPECT_THAT(revisable_sections(json::array({mine})), IsEmpty());
}

// Operations on documents with the wrong shape never throw and refuse what they cannot do.
TEST(WrongShapes, OperationsStayDefensive) {
    // From a document that is no object at all, through keys of the wrong type, to proper lists
    // with unusable entries, each going one level deeper into the code.
    const std::vector<json> wikis = {
        json(nullptr),
        json(5),
        json::array({1, 2}),
        json{{"pages", "x"}, {"categories", 3}},
        json{{"pages", json::array({1, "two", nullptr, json::array()})},
             {"categories", json::array({1, json{{"id", 2}, {"name", 3}}})}},
    };
    // Taken by value because the operations change the document. They run in sequence on the same
    // copy, so later calls also meet what earlier ones left behind.
    for (json wiki : wikis) {
        SCOPED_TRACE(wiki.dump());
        // Wrapped in a lambda so that the whole sequence is one expression for EXPECT_NO_THROW.
        // The return values are ignored; only exceptions matter here.
        auto run_all = [&] {
            add_category(wiki, "Bosses");
            assign_page_category(wiki, "untitled", "bosses");
            rename_category(wiki, "bosses", "Other");
            delete_category(wiki, "bosses");
            move_page(wiki, "untitled", 1);
            insert_page(wiki, new_page("P"));
            find_page(wiki, "P");
            upsert_page(wiki, new_page("Q"));
            collapse_all_categories(wiki);
            all_titles(wiki);
            delete_page(wiki, "untitled");
            // This page is not part of the wiki. Its sections are a number and an object whose
            // paragraphs are not a list, and the two splits below try one each.
            json odd_page = json{{"sections", json::array({1, json{{"paragraphs", 2}}})}};
            split_page(wiki, odd_page, 0, "S");
            split_page(wiki, odd_page, 1, "T");
            page_word_count(odd_page);
            extract_link_titles(odd_page);
            needs_split_offer(odd_page);
        };
        EXPECT_NO_THROW(run_all());
    }
}

}  // namespace
}  // namespace corvale::codex
