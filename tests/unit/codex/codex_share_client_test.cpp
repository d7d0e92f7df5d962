// Sharing wikis into a squad and the operator roster, against the development backend.
#include "core/codex/codex_share_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../services/client_fixture.h"
#include "core/codex/codex_model.h"
#include "core/codex/codex_topics.h"

namespace corvale::codex {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Script = nlohmann::json;

// Shared ground for tests that drive the client functions against the fixture's development
// server. They check two sides: the result handed back to the caller, and the server's request
// log, which shows what was really sent. `ctx_` acts for the same player as `token_`, so a squad
// made with `token_` is one that `ctx_` may share into.
class CodexShareTest : public DevServerTest {
  protected:
    // A squad of the signed-in player.
    std::int64_t make_squad(const std::string& token, const std::string& name = "Raid Night") {
        // The squad is created with a plain HTTP post, not through the client under test, and the
        // token is a parameter so that a test can also create a squad owned by another account.
        // EXPECT is used because gtest's fatal ASSERT macros need a function returning void; a
        // reply without `id` yields 0.
        const testing::HttpReply reply = server().post("/squad/create", {{"name", name}}, token);
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.json().value("id", std::int64_t{0});
    }

    // Two pages, of which only Margit is marked written, so the wiki starts with counts of 2 and
    // 1. The check mark in the notes makes the later whole-wiki comparison cover text outside
    // ASCII too.
    static json sample_wiki(const std::string& game) {
        json wiki = new_wiki(game);
        json page = new_page("Margit", "guide");
        page["written"] = true;
        page["sections"].push_back(new_mine_section("Notes", json::array({"Bell ✓"})));
        upsert_page(wiki, page);
        upsert_page(wiki, new_page("Godrick"));
        return wiki;
    }
};

TEST_F(CodexShareTest, ShareListGetAndUnshare) {
    const std::int64_t squad = make_squad(token_);
    const json wiki = sample_wiki("Elden Ring");
    CodexShareResult shared = share_codex(squad, wiki, ctx_);
    ASSERT_TRUE(shared.ok()) << *shared.error;
    EXPECT_TRUE(shared.data.has_value());

    // Sharing the same game again updates the squad's copy.
    json newer = wiki;
    // The third page is unwritten: a replaced copy must report 3 pages and still 1 written, while
    // a stale copy would report 2 pages.
    upsert_page(newer, new_page("Malenia"));
    ASSERT_TRUE(share_codex(squad, newer, ctx_).ok());

    const CodexShareResult listed = list_squad_codices(squad, ctx_);
    ASSERT_TRUE(listed.ok()) << *listed.error;
    ASSERT_TRUE(listed.data->is_array());
    // One entry after two shares shows that the second replaced the first and did not add another.
    ASSERT_EQ(listed.data->size(), 1u);
    const json& summary = (*listed.data)[0];
    EXPECT_EQ(summary["game_name"], "Elden Ring");
    EXPECT_EQ(summary["page_count"], 3);
    EXPECT_EQ(summary["written_count"], 1);
    // The listing carries counts only; the wiki itself comes from fetching one codex by its id.
    EXPECT_FALSE(summary.contains("wiki"));

    const std::int64_t codex_id = summary["id"].get<std::int64_t>();
    const CodexShareResult fetched = get_squad_codex(squad, codex_id, ctx_);
    ASSERT_TRUE(fetched.ok()) << *fetched.error;
    EXPECT_EQ((*fetched.data)["wiki"], newer);

    const Script posted = server().request_log("/squad/codices");
    // Both shares post to this path. Listing uses a path that contains the squad id, so it does
    // not add to the count.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0]["body"]["squad_id"], squad);
    EXPECT_TRUE(posted[0]["token_present"].get<bool>());

    ASSERT_TRUE(unshare_codex(squad, codex_id, ctx_).ok());
    EXPECT_EQ(list_squad_codices(squad, ctx_).data->size(), 0u);
    const CodexShareResult gone = get_squad_codex(squad, codex_id, ctx_);
    EXPECT_FALSE(gone.ok());
    // `error` is an optional, and an empty optional never equals a string, so this checks both
    // that an error is present and what it says.
    EXPECT_EQ(gone.error, "Shared Codex not found.");
    EXPECT_FALSE(gone.data.has_value());
}

TEST_F(CodexShareTest, ForbiddenSquadGivesTheServersDetail) {
    // The second account owns the squad, while `ctx_` still acts for the first player.
    const std::string other = server().create_account("other@example.com", "password-456");
    const std::int64_t foreign = make_squad(other, "Not Yours");
    const CodexShareResult result = share_codex(foreign, sample_wiki("Elden Ring"), ctx_);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error, "You are not a member of this squad.");
}

TEST_F(CodexShareTest, StatusWithoutDetailGivesHttpCode) {
    // The queued reply stands in for the server's own. Its HTML body holds no detail to quote, so
    // the message falls back to the status code.
    ASSERT_TRUE(server().queue({{"method", "GET"},
                                {"path", "/squad/7/codices"},
                                {"status", 502},
                                {"body", "<html>bad gateway</html>"}}));
    EXPECT_EQ(list_squad_codices(7, ctx_).error, "HTTP 502");
    // A valid JSON object without a detail takes the same fallback as a body that is not JSON.
    ASSERT_TRUE(server().queue({{"method", "DELETE"},
                                {"path", "/squad/7/codices/3"},
                                {"status", 409},
                                {"body", {{"x", 1}}}}));
    EXPECT_EQ(unshare_codex(7, 3, ctx_).error, "HTTP 409");
}

TEST_F(CodexShareTest, SignedOutSendsNothing) {
    ApiContext anonymous = signed_out();
    EXPECT_EQ(share_codex(1, sample_wiki("G"), anonymous).error, "Not logged in.");
    // The empty log proves that the refusal came from the client before any request was made.
    EXPECT_EQ(server().request_log("/squad/codices").size(), 0u);
}

TEST_F(CodexShareTest, ServerDownGivesCouldNotReachServer) {
    server().stop();
    const CodexShareResult result = share_codex(1, sample_wiki("Elden Ring"), ctx_);
    ASSERT_FALSE(result.ok());
    EXPECT_THAT(*result.error, StartsWith("Could not reach server: "));
    // Strictly longer than the prefix means that some reason follows it. The reason's wording is
    // left open.
    EXPECT_GT(result.error->size(), std::string("Could not reach server: ").size());
}

TEST_F(CodexShareTest, TopicsRosterForOperators) {
    const ai_client::CodexTopics topics =
        ai_client::codex_topics("rainbow six siege", "operators", ctx_);
    EXPECT_EQ(topics.error, "");
    EXPECT_EQ(topics.source, "Corvale devserver sample roster");
    ASSERT_TRUE(topics.items.is_array());
    ASSERT_GE(topics.items.size(), 2u);
    EXPECT_EQ(topics.items[0], json({{"title", "Sledge"}, {"side", "Attack"}}));
    const Script log = server().request_log("/ai/codex/topics");
    ASSERT_EQ(log.size(), 1u);
    // The space in the name must arrive decoded, as the caller wrote it.
    EXPECT_EQ(log[0]["query"]["game_name"], "rainbow six siege");
    EXPECT_EQ(log[0]["query"]["topic"], "operators");
}

TEST_F(CodexShareTest, TopicsFailures) {
    // An ampersand separates query parameters, so it has to be escaped when sent; left bare, it
    // would end the game name at "Elden Ring ". The error must carry the full name.
    ai_client::CodexTopics topics = ai_client::codex_topics("Elden Ring & Co", "operators", ctx_);
    EXPECT_EQ(topics.error, "No operators roster for Elden Ring & Co.");
    EXPECT_EQ(topics.items, json::array());
    EXPECT_EQ(topics.source, "");

    ASSERT_TRUE(server().queue({{"method", "GET"},
                                {"path", "/ai/codex/topics"},
                                {"status", 500},
                                {"body", "<html>oops</html>"}}));
    EXPECT_EQ(ai_client::codex_topics("G", "operators", ctx_).error, "Server error (HTTP 500).");

    // A reply without `source` gives an empty source; `items` that is not an array gives none.
    ASSERT_TRUE(server().queue({{"method", "GET"},
                                {"path", "/ai/codex/topics"},
                                {"body", {{"items", Script::array({{{"title", "X"}}})}}}}));
    topics = ai_client::codex_topics("G", "operators", ctx_);
    EXPECT_EQ(topics.error, "");
    EXPECT_EQ(topics.source, "");
    EXPECT_EQ(topics.items, json::array({{{"title", "X"}}}));
    ASSERT_TRUE(server().queue({{"method", "GET"},
                                {"path", "/ai/codex/topics"},
                                {"body", {{"items", {{"title", "X"}}}, {"source", 5}}}}));
    // Here `items` is an object and `source` a number. Neither counts as an error, and the caller
    // still receives an array to iterate.
    topics = ai_client::codex_topics("G", "operators", ctx_);
    EXPECT_EQ(topics.error, "");
    EXPECT_EQ(topics.items, json::array());

    ApiContext anonymous = signed_out();
    EXPECT_EQ(ai_client::codex_topics("G", "operators", anonymous).error, "Please log in again.");

    // Stopping comes last because the queued replies above need a running server.
    server().stop();
    topics = ai_client::codex_topics("G", "operators", ctx_);
    EXPECT_EQ(topics.error, "Could not reach the Companion server at " + ctx_.base_url + ".");
    EXPECT_EQ(topics.items, json::array());
}

}  // namespace
}  // namespace corvale::codex
