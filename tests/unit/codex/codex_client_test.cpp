// The Codex generation client against the development backend: replies are scripted through
// test control, and the questions are read back from the server's request log.
#include "core/codex/codex_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../services/client_fixture.h"
#include "core/codex/codex_model.h"

namespace corvale::codex {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Script = nlohmann::json;

// Scripts the AI's reply on the server, lets a test make the client call, then hands back what the
// client sent. Queue the reply before the call, and use sent() only when exactly one /ai/ask
// request is in the log.
class CodexClientTest : public DevServerTest {
  protected:
    // The next /ai/ask call answers `answer` with these source titles.
    void reply_with(const std::string& answer, const std::vector<std::string>& sources = {}) {
        // Each source gets a fixed age and a url ending in its title, so tests can predict the
        // refs the client builds from it.
        Script list = Script::array();
        for (const std::string& title : sources)
            list.push_back({{"title", title}, {"age", "1 day"}, {"url", "https://s/" + title}});
        // ASSERT_TRUE leaves only this helper when it fails; the calling test carries on.
        ASSERT_TRUE(server().queue({{"method", "POST"},
                                    {"path", "/ai/ask"},
                                    {"body", {{"answer", answer}, {"sources", list}}}}));
    }
    // The answer travels as text inside the response body, so an object is serialised first and
    // the client has to parse it back, as it would a model's reply.
    void reply_with(const Script& object, const std::vector<std::string>& sources = {}) {
        reply_with(object.dump(), sources);
    }
    // The body of the one /ai/ask request the server received.
    Script sent() {
        Script requests = server().request_log("/ai/ask");
        // ASSERT macros cannot be used in a function that returns a value, so a wrong count is
        // only recorded here. The empty check below then keeps back() from being called on an
        // empty log.
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? Script() : requests.back()["body"];
    }

    // A finished page that mixes three revisable sections (Intro, Phases, Drops) with two that a
    // revision must leave alone: the player's own "My notes" and the stub "Lore", marked by
    // summary_of. They alternate so that a merge that loses positions shows up.
    static json written_page() {
        json page = new_page("Margit", "guide", "A gatekeeper.");
        page["written"] = true;
        page["refs"] = json::array({{{"title", "Old"}, {"age", ""}, {"url", "u"}}});
        page["facts"] = json::array({{{"label", "Region"}, {"value", "Limgrave"}}});
        page["validation"] = {
            {"status", "api_grounded"}, {"sources", {"Old"}}, {"checked_at", 1.0}};
        // The sections added as plain literals leave out keys such as mine and outline, so the
        // code under test has to cope with their absence.
        auto add = [&](json section) { page["sections"].push_back(std::move(section)); };
        add({{"heading", "Intro"}, {"paragraphs", {"He waits.[1]", "At the gate."}}});
        add(new_mine_section("My notes", json::array({"Use the bell."})));
        add({{"heading", "Phases"}, {"paragraphs", {"Two [[Phases]]."}}});
        add({{"heading", "Lore"}, {"paragraphs", {"Short."}}, {"summary_of", "margit-lore"}});
        add({{"heading", "Drops"}, {"paragraphs", {"A talisman."}}});
        return page;
    }
};

// Four entries of which two are usable. The first needs trimming, has an unknown kind and gives
// its headings both as text and as an object; the bare string and the blank title must be dropped.
const Script PLAN_REPLY = {
    {"pages",
     {{{"title", "  The Ashen Covenant "},
       {"kind", "villain"},
       {"hatnote", " A cult. "},
       {"headings", {"Origins", {{"heading", "Rise"}, {"outline", "How it grew."}}}}},
      {{"title", "Margit"}, {"kind", "guide"}},
      "not a page",
      {{"title", "   "}}}}};

TEST_F(CodexClientTest, PlanSendsTheQuestionAndReadsAFencedReply) {
    // The reply is wrapped in a Markdown code fence with trailing spaces, which the client has to
    // strip before parsing.
    reply_with("```json\n" + PLAN_REPLY.dump(2) + "\n```  ", {"Wiki A", "Wiki B"});
    const CodexResult result = plan_wiki("Elden Ring", "lore", "  the cults  ", ctx_);
    ASSERT_TRUE(result.ok()) << *result.error;
    ASSERT_EQ(result.value->size(), 2u);
    const json& first = (*result.value)[0];
    EXPECT_EQ(first["title"], "The Ashen Covenant");
    EXPECT_EQ(first["slug"], "the-ashen-covenant");
    // "villain" is not a known kind, so the page falls back to lore.
    EXPECT_EQ(first["kind"], "lore");
    EXPECT_EQ(first["hatnote"], "A cult.");
    EXPECT_EQ(first["written"], false);
    ASSERT_EQ(first["sections"].size(), 2u);
    EXPECT_EQ(first["sections"][1]["outline"], "How it grew.");
    // Planning with sources gives "sources_checked"; "api_grounded" is the status of a page
    // written from sources.
    EXPECT_EQ(first["validation"]["status"], "sources_checked");
    EXPECT_EQ(first["validation"]["sources"], json::array({"Wiki A", "Wiki B"}));
    EXPECT_TRUE(first["validation"]["checked_at"].is_number());
    EXPECT_EQ((*result.value)[1]["kind"], "guide");

    const Script body = sent();
    EXPECT_EQ(body["mode"], "codex_plan");
    EXPECT_EQ(body["game_name"], "Elden Ring");
    EXPECT_EQ(body["use_search"], true);
    // A plan has no picture, history or local time, yet the keys are still sent, as null, an empty
    // array and an empty string.
    EXPECT_TRUE(body["image_b64"].is_null());
    EXPECT_EQ(body["history"], Script::array());
    EXPECT_EQ(body["local_time"], "");
    // The whole text is compared because the wording and line order are what the model sees. The
    // player's "  the cults  " goes in trimmed.
    EXPECT_EQ(body["question"],
              "Plan an initial batch of Codex wiki pages for the game \"Elden Ring\".\n"
              "Focus on lore: world-building, characters, factions, locations and story events.\n"
              "The player also asked to angle this batch toward: the cults\n"
              "Propose 5 to 9 real, specific pages that would naturally link to each other.");
}

TEST_F(CodexClientTest, PlanFocusLines) {
    EXPECT_THAT(plan_question("G", "guides", ""),
                HasSubstr("\nFocus on how-tos: mechanics, systems and strategy guides"));
    // The pattern runs on to "\nPropose" to show that a blank instruction adds no line of its own
    // between the focus and the page count.
    EXPECT_THAT(plan_question("G", "both", "  "),
                HasSubstr("\nCover both lore (world-building, characters, factions, story) and "
                          "how-tos (mechanics, systems, strategy) across the set.\nPropose"));
    // An unknown focus is not an error; it gets a general line instead.
    EXPECT_THAT(plan_question("G", "weird", ""),
                HasSubstr("\nCover whatever mix of lore and how-to topics best represents"));
}

TEST_F(CodexClientTest, ReplyFailuresTable) {
    struct Case {
        std::string answer;
        std::string error_start;
    };
    const std::string wasnt_valid = "The AI's response wasn't valid (";
    const std::string no_pages =
        "Couldn't come up with real pages for that game/focus - try a "
        "more specific game name.";
    // Three kinds of failure, each with its own message: text that does not parse, including valid
    // JSON with words before or after it; a blank answer; and JSON that parses but yields no page
    // with a usable title, whether the list is full of blanks, not a list, or not inside an
    // object.
    const std::vector<Case> cases = {
        {"Here are your pages: " + PLAN_REPLY.dump(), wasnt_valid},
        {PLAN_REPLY.dump() + " Enjoy!", wasnt_valid},
        {"```\n{\"pages\": [\n```", wasnt_valid},
        {"   \n ", "The AI returned an empty response."},
        {R"({"pages": [{"title": ""}, {"title": "  "}, {"kind": "lore"}]})", no_pages},
        {R"({"pages": {"title": "Margit"}})", no_pages},
        {R"([{"title": "Margit"}])", no_pages},
        {R"("just text")", no_pages},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // One reply is queued for each call, so every case gets its own answer.
        reply_with(c.answer);
        const CodexResult result = plan_wiki("Elden Ring", "both", "", ctx_);
        ASSERT_FALSE(result.ok());
        EXPECT_THAT(*result.error, StartsWith(c.error_start));
        if (c.error_start == wasnt_valid) {
            // Only the two ends of the message are checked; the parse detail in the brackets is
            // left open.
            EXPECT_THAT(*result.error, EndsWith(") - try again."));
        }
    }
}

// Unscripted, the development backend's offline engine answers every Codex mode with documents
// the client reads as real pages.
TEST_F(CodexClientTest, OfflineEngineAnswersReadAsPages) {
    const CodexResult plan = plan_wiki("Elden Ring", "both", "", ctx_);
    ASSERT_TRUE(plan.ok()) << *plan.error;
    ASSERT_EQ(plan.value->size(), 3u);
    const CodexResult more = expand_wiki("Elden Ring", {"Elden Ring Overview"}, "add places", ctx_);
    ASSERT_TRUE(more.ok()) << *more.error;
    // The calls form a chain: the first planned page is the outline for writing, and the written
    // page is then the input for revising, so a document that one step cannot read from the step
    // before fails here.
    const json outline = (*plan.value)[0];
    const CodexResult written = write_page("Elden Ring", outline, {"Elden Ring Bosses"}, ctx_);
    ASSERT_TRUE(written.ok()) << *written.error;
    EXPECT_TRUE(is_written(*written.value));
    // Refs and the "api_grounded" status go together, so the offline answer must have brought
    // sources with it.
    EXPECT_FALSE((*written.value)["refs"].empty());
    EXPECT_EQ((*written.value)["validation"]["status"], "api_grounded");
    EXPECT_FALSE(extract_link_titles(*written.value).empty());
    const CodexResult revised = revise_page("Elden Ring", *written.value, "more", {}, ctx_);
    ASSERT_TRUE(revised.ok()) << *revised.error;
    EXPECT_TRUE(is_written(*revised.value));
}

TEST_F(CodexClientTest, AskFailuresPassThrough) {
    // One failure for each of planning, writing and revising. Here the server's own detail text
    // becomes the error, unchanged.
    ASSERT_TRUE(server().queue({{"method", "POST"},
                                {"path", "/ai/ask"},
                                {"status", 503},
                                {"body", {{"detail", "No model here."}}}}));
    CodexResult result = plan_wiki("Elden Ring", "both", "", ctx_);
    EXPECT_EQ(result.error, "No model here.");

    // Without a signed-in user the call ends with the login message instead of a page.
    ApiContext anonymous = signed_out();
    result = write_page("Elden Ring", new_page("Margit"), {}, anonymous);
    EXPECT_EQ(result.error, "Not logged in.");

    // The 401 is scripted without a body, so the message about the expired session cannot come
    // from the reply.
    ASSERT_TRUE(server().queue({{"method", "POST"}, {"path", "/ai/ask"}, {"status", 401}}));
    result = revise_page("Elden Ring", written_page(), "shorter", {}, ctx_);
    EXPECT_EQ(result.error, "Your session expired - please log in again.");
}

TEST_F(CodexClientTest, ExpandSkipsExistingAndRepeatedTitles) {
    // Titles are compared without regard to case or spacing. The first entry matches an existing
    // page and the third repeats the second, so two of the four remain.
    reply_with(Script{{"pages",
                       {{{"title", "the ashen covenant"}},
                        {{"title", "Stormveil Castle"}},
                        {{"title", "STORMVEIL  castle"}},
                        {{"title", "Godrick"}, {"kind", "hub"}}}}});
    const CodexResult result =
        expand_wiki("Elden Ring", {"The Ashen Covenant", " ", "Margit"}, "  add castles ", ctx_);
    ASSERT_TRUE(result.ok()) << *result.error;
    ASSERT_EQ(result.value->size(), 2u);
    EXPECT_EQ((*result.value)[0]["title"], "Stormveil Castle");
    EXPECT_EQ((*result.value)[1]["kind"], "hub");
    // No sources were scripted, so the pages are marked as having no match.
    EXPECT_EQ((*result.value)[0]["validation"]["status"], "no_api_match");
    // The blank title among the existing ones is left out of the list, and the player's request is
    // trimmed.
    EXPECT_EQ(sent()["question"],
              "Expand the existing Codex wiki for the game \"Elden Ring\".\n"
              "What the player wants: add castles\n"
              "Pages already in the Codex: The Ashen Covenant, Margit\n"
              "Propose 1 to 6 new, specific pages that satisfy the request. Do not return, "
              "rename or replace any existing page title.");
}

TEST_F(CodexClientTest, ExpandFailures) {
    // The reply is valid and holds a page, but filtering removes it. That has a message of its
    // own, distinct from a reply with no pages at all.
    reply_with(Script{{"pages", {{{"title", "the ashen covenant"}}}}});
    CodexResult result = expand_wiki("Elden Ring", {"The Ashen Covenant"}, "more", ctx_);
    EXPECT_EQ(result.error, "Ondrel didn't find any new pages that aren't already in this Codex.");
    EXPECT_THAT(expand_question("G", {}, "x"), HasSubstr("\nPages already in the Codex: (none)\n"));

    // The call above has already logged a request. Clearing it makes the zero below prove that a
    // blank request is refused before anything is sent.
    ASSERT_TRUE(server().clear_request_log());
    result = expand_wiki("Elden Ring", {}, "  \n ", ctx_);
    EXPECT_EQ(result.error, "Tell Ondrel what you want added to this Codex.");
    EXPECT_EQ(server().request_log("/ai/ask").size(), 0u);
}

TEST_F(CodexClientTest, WriteFillsThePageFromReplyAndSources) {
    json page = new_page("Margit", "guide", "  A gatekeeper. ", json::array({"Phases", "Drops"}));
    const json before = page;
    // A blank hatnote in the reply does not erase the planned one; the plan's text is kept and
    // comes out trimmed.
    reply_with(Script{{"hatnote", "   "},
                      {"facts",
                       {{{"label", "Level"}, {"value", 30}},
                        {{"label", " HP "}, {"value", " 4,174 "}},
                        {{"label", ""}, {"value", "x"}},
                        {{"label", "Weak to"}},
                        "junk"}},
                      {"sections",
                       {{{"heading", " Phases "},
                         {"paragraphs", {" He has two.[1] ", 5, "  ", "See [[Godrick]].[2]"}},
                         {"grounded", 1}},
                        {{"heading", "Empty"}, {"paragraphs", {"  "}}},
                        {{"heading", ""}, {"paragraphs", {"orphan"}}},
                        {{"heading", "Drops"}, {"paragraphs", {"A talisman."}}}}}},
               {"Fextralife", "Reddit"});
    // The blank link title must not reach the question, where only Godrick and Limgrave are
    // offered as links.
    const CodexResult result = write_page("Elden Ring", page, {"Godrick", "  ", "Limgrave"}, ctx_);
    ASSERT_TRUE(result.ok()) << *result.error;
    EXPECT_EQ(page, before);  // the input is never changed
    const json& written = *result.value;
    EXPECT_EQ(written["hatnote"], "A gatekeeper.");
    // The number 30 is kept as the text "30". The fact with an empty label, the one without a
    // value and the plain string are dropped.
    EXPECT_EQ(written["facts"], json::array({{{"label", "Level"}, {"value", "30"}},
                                             {{"label", "HP"}, {"value", "4,174"}}}));
    // "Empty" has only blank paragraphs and "orphan" has no heading, so neither survives.
    ASSERT_EQ(written["sections"].size(), 2u);
    // The whole object is compared to pin the full set of keys a stored section has. Grounded 1
    // becomes true, the number 5 and the blank paragraph disappear, and fields the reply did not
    // give take their defaults.
    EXPECT_EQ(written["sections"][0],
              json({{"heading", "Phases"},
                    {"paragraphs", {"He has two.[1]", "See [[Godrick]].[2]"}},
                    {"grounded", true},
                    {"mine", false},
                    {"summary_of", nullptr},
                    {"outline", ""}}));
    EXPECT_EQ(written["sections"][1]["grounded"], false);
    // Refs keep the order of the sources, because citations count from 1: [2] in the prose means
    // refs[1], which is Reddit.
    EXPECT_EQ(written["refs"][1],
              json({{"title", "Reddit"}, {"age", "1 day"}, {"url", "https://s/Reddit"}}));
    EXPECT_EQ(written["validation"]["status"], "api_grounded");
    EXPECT_EQ(written["validation"]["sources"], json::array({"Fextralife", "Reddit"}));
    EXPECT_EQ(written["written"], true);
    EXPECT_TRUE(written["updated"].is_number());
    EXPECT_TRUE(is_written(written));

    const Script body = sent();
    EXPECT_EQ(body["mode"], "codex_write");
    EXPECT_EQ(body["use_search"], true);
    EXPECT_EQ(body["question"],
              "Write the Codex wiki page \"Margit\" (Guide page) for the game \"Elden Ring\".\n"
              "Write these sections in this order: Phases, Drops\n"
              "Planned one-line summary: A gatekeeper.\n"
              "Link to these other existing pages by their exact name with [[double square "
              "brackets]] wherever the prose genuinely mentions them, and never invent a link "
              "to any other title: Godrick, Limgrave\n"
              "Cite web search snippets by their position number, like [1], where a sentence "
              "actually draws from one.");
}

TEST_F(CodexClientTest, WriteWithoutSourcesHasNoRefsAndNoApiMatch) {
    reply_with(Script{{"hatnote", "Fresh."},
                      {"sections", {{{"heading", "A"}, {"paragraphs", {"B.[1]"}}}}}});
    // The unknown kind becomes lore, which is why the question below says "Lore page".
    const json page = new_page("Margit", "nonsense");
    const CodexResult result = write_page("Elden Ring", page, {}, ctx_);
    ASSERT_TRUE(result.ok()) << *result.error;
    EXPECT_EQ((*result.value)["refs"], json::array());
    EXPECT_EQ((*result.value)["validation"]["status"], "no_api_match");
    EXPECT_EQ((*result.value)["hatnote"], "Fresh.");
    // With no planned sections the model is asked to invent some, and with no other titles it is
    // told not to link, as a link would have no page to lead to.
    EXPECT_EQ(sent()["question"],
              "Write the Codex wiki page \"Margit\" (Lore page) for the game \"Elden Ring\".\n"
              "No sections have been planned yet; invent 3 to 6 sensible ones for this topic.\n"
              "No other pages exist yet, so do not add any [[links]].\n"
              "Cite web search snippets by their position number, like [1], where a sentence "
              "actually draws from one.");
}

TEST_F(CodexClientTest, WriteWithEmptySectionsFailsAndLeavesPageOutlined) {
    // Three ways for a section to hold nothing: an empty list, only blank paragraphs, and no
    // paragraphs key. If none has content, the write fails rather than storing an empty page.
    reply_with(Script{{"sections",
                       {{{"heading", "A"}, {"paragraphs", Script::array()}},
                        {{"heading", "B"}, {"paragraphs", {"", "  "}}},
                        {{"heading", "C"}}}}});
    const json page = new_page("Margit", "lore", "", json::array({"A"}));
    const CodexResult result = write_page("Elden Ring", page, {}, ctx_);
    EXPECT_EQ(result.error,
              "The AI didn't return any real section content for this page - try again.");
    // The page still has its planned section "A" but not the written flag, so it can be written
    // again.
    EXPECT_FALSE(is_written(page));
}

TEST_F(CodexClientTest, ReviseMergesSectionsAndKeepsExistingFacts) {
    const json page = written_page();
    // Two sections come back for three revisable ones. They fill the revisable places in order,
    // whatever their headings: "Intro 2" takes the place of Intro and "Phases 2" that of Phases.
    reply_with(Script{{"hatnote", " Sharper. "},
                      {"facts",
                       {{{"label", "Region"}, {"value", "Caelid"}},
                        {{"label", "Runes"}, {"value", "12000"}}}},
                      {"sections",
                       {{{"heading", "Intro 2"}, {"paragraphs", {"New intro.[1]"}}},
                        {{"heading", "Phases 2"}, {"paragraphs", {"New phases."}}}}}},
               {"Ignored"});
    const CodexResult result =
        revise_page("Elden Ring", page, " make it shorter ", {"Godrick"}, ctx_);
    ASSERT_TRUE(result.ok()) << *result.error;
    const json& revised = *result.value;
    std::vector<std::string> headings;
    for (const json& section : revised["sections"])
        headings.push_back(section["heading"]);
    // "Drops" was not returned and is dropped; the user's section and the stub keep their places.
    EXPECT_THAT(headings, ElementsAre("Intro 2", "My notes", "Phases 2", "Lore"));
    EXPECT_EQ(revised["hatnote"], "Sharper.");
    // A fact whose label the page already has keeps its old value, so Region stays Limgrave; the
    // new label Runes is appended.
    EXPECT_EQ(revised["facts"], json::array({{{"label", "Region"}, {"value", "Limgrave"}},
                                             {{"label", "Runes"}, {"value", "12000"}}}));
    // A revision does no search, so the scripted source is ignored. Keeping the old refs lets the
    // citation numbers in the text go on pointing to the right entries.
    EXPECT_EQ(revised["refs"], page["refs"]);
    EXPECT_EQ(revised["validation"], page["validation"]);
    EXPECT_EQ(revised["written"], true);

    const Script body = sent();
    EXPECT_EQ(body["mode"], "codex_revise");
    EXPECT_EQ(body["use_search"], false);
    // Only the revisable sections are shown to the model; "My notes" and "Lore" are absent.
    // Paragraphs are joined with a space, and links and citations stay in so that the model can
    // keep them.
    EXPECT_EQ(body["question"],
              "Revise the Codex wiki page \"Margit\" (Guide page) for the game \"Elden Ring\" "
              "according to the player's request: \"make it shorter\"\n"
              "\n"
              "The page's current sections:\n"
              "- \"Intro\": He waits.[1] At the gate.\n"
              "- \"Phases\": Two [[Phases]].\n"
              "- \"Drops\": A talisman.\n"
              "Link to these other existing pages by their exact name with [[double square "
              "brackets]] wherever the prose genuinely mentions them, and never invent a link "
              "to any other title: Godrick");
}

TEST_F(CodexClientTest, ReviseWithoutContentFailsAndKeepsHatnoteWhenBlank) {
    reply_with(Script{{"sections", Script::array()}});
    CodexResult result = revise_page("Elden Ring", written_page(), "x", {}, ctx_);
    EXPECT_EQ(result.error,
              "Ondrel didn't return any content for that request - try rephrasing it.");

    // The page does have a section, but it is the player's own and is never offered for revision,
    // so the question says there are none.
    json only_mine = new_page("Notes");
    only_mine["sections"] = json::array({new_mine_section("Mine", json::array({"text"}))});
    EXPECT_THAT(revise_question("G", only_mine, "add more", {}),
                HasSubstr("\n\nThe page has no sections yet; write new ones for the request.\n"
                          "No other pages exist yet"));

    reply_with(
        Script{{"hatnote", ""}, {"sections", {{{"heading", "New"}, {"paragraphs", {"P."}}}}}});
    result = revise_page("Elden Ring", only_mine, "add more", {}, ctx_);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ((*result.value)["hatnote"], "");
    // With no revisable place to fill, the new section goes after the player's, which stays first.
    EXPECT_EQ((*result.value)["sections"].size(), 2u);
    EXPECT_EQ((*result.value)["sections"][0]["heading"], "Mine");
}

}  // namespace
}  // namespace corvale::codex
