// The linking clients against the development server's emulation and scripted replies.

#include "core/account/linked_accounts.h"

#include <gtest/gtest.h>

#include <memory>

#include "../../support/devserver_fixture.h"
#include "../../support/temp_dir.h"

namespace corvale {
namespace {

using testing::DevServer;
using testing::TempDir;

// Runs the Battle.net and Riot linking clients over HTTP against a local development server and
// checks the results, often through the views that turn them into status lines and buttons. Each
// test gets a fresh server, a new account and a signed-in session, which the API context hands to
// every client call. Replies come either from the server's own emulation, which remembers links
// between calls, or from scripted answers that must be queued before the call that is to receive
// them.
class LinkedAccountsTest : public ::testing::Test {
  protected:
    // A fatal failure in here makes the framework skip the test body, so the tests can rely on a
    // running server and a stored token.
    void SetUp() override {
        // Sign-ins outlive the 30-day Battle.net link, so its expiry can be seen.
        ASSERT_TRUE(server.start({"--token-ttl", "31536000"})) << server.last_error();
        const std::string token = server.create_account("ann@example.com", "correct horse battery");
        ASSERT_FALSE(token.empty());
        session = std::make_unique<AuthSession>(dir / "token.json");
        session->store_token(token);
        // The context keeps a plain pointer to the session, so the session has to outlive every
        // call made through it.
        api = ApiContext{server.base_url(), session.get()};
    }

    // The assertion needs a void function and ends only this helper, not the calling test. With
    // times left at 1 the answer serves a single request.
    void script(const std::string& method, const std::string& path, int status,
                const nlohmann::json& body, int times = 1) {
        ASSERT_TRUE(server.queue({{"method", method},
                                  {"path", path},
                                  {"status", status},
                                  {"body", body},
                                  {"times", times}}));
    }

    // Members are destroyed in reverse order, so the folder holding the token file goes last,
    // after the session that uses it.
    TempDir dir;
    DevServer server;
    std::unique_ptr<AuthSession> session;
    ApiContext api;
};

TEST_F(LinkedAccountsTest, BattleNetLinksThroughTheLoginAddressTheBackendPrepares) {
    BattleNetResult status = battlenet_client::get_status(api);
    ASSERT_TRUE(status.ok()) << *status.error;
    EXPECT_EQ(battlenet_view(status).status, "Not connected.");
    const BattleNetResult url = battlenet_client::get_connect_url(api);
    ASSERT_TRUE(url.ok()) << *url.error;
    const std::string address = url.data->get<std::string>();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The state value after it differs per request and is not compared.
    ASSERT_EQ(address.rfind(server.base_url() + "/battlenet/authorize?state=", 0), 0u) << address;
    // What the player's browser does with it.
    EXPECT_EQ(server.get(address.substr(server.base_url().size())).status, 200);
    // Visiting the address is what creates the link; the client learns of it only by asking for
    // the status again.
    status = battlenet_client::get_status(api);
    ASSERT_TRUE(status.ok());
    using V = std::vector<std::string>;
    EXPECT_EQ(battlenet_view(status).buttons, (V{"Disconnect", "\u21bb Refresh"}));
    // Links last 30 days.
    ASSERT_TRUE(server.advance_clock(31LL * 24 * 3600));
    // 31 days is past the 30-day link but well inside the 365-day sign-in, so the request is still
    // accepted and only the link shows as expired.
    EXPECT_EQ(battlenet_view(battlenet_client::get_status(api)).buttons,
              (V{"Reconnect", "\u21bb Refresh"}));
    // An expired link can still be removed, and afterwards the status is the same as before the
    // first connect.
    EXPECT_TRUE(battlenet_client::disconnect(api).ok());
    EXPECT_EQ(battlenet_view(battlenet_client::get_status(api)).status, "Not connected.");
}

TEST_F(LinkedAccountsTest, RiotConnectSendsTheRouteOfTheRegionAndTheTextsAsTyped) {
    // The region is turned into its route by the caller; the client sends the route it is given,
    // here la2 for LAS.
    RiotResult r = riot_client::connect("Corvale", "DEV", riot_route_for("LAS"), api);
    ASSERT_TRUE(r.ok()) << *r.error;
    const auto log = server.request_log("/riot/connect");
    ASSERT_EQ(log.size(), 1u);
    // The log may hold the body as raw text or as parsed JSON, so both forms are brought to JSON
    // before comparing.
    const nlohmann::json& sent = log[0]["body"];
    const nlohmann::json body =
        sent.is_string() ? nlohmann::json::parse(sent.get<std::string>()) : sent;
    // The whole object is compared, so an extra or renamed field fails as well as a wrong value.
    EXPECT_EQ(body, (nlohmann::json{
                        {"game_name", "Corvale"}, {"tag_line", "DEV"}, {"platform_route", "la2"}}));
    EXPECT_EQ(riot_view(riot_client::get_status(api)).status, "Connected: Corvale#DEV");
    EXPECT_TRUE(riot_client::disconnect(api).ok());
    EXPECT_EQ(riot_view(riot_client::get_status(api)).buttons, std::vector<std::string>{"Connect"});
}

TEST_F(LinkedAccountsTest, AnUnknownRiotIdShowsTheServersDetail) {
    const RiotResult r = riot_client::connect("Nobody", "NOPE", "na1", api);
    ASSERT_FALSE(r.ok());
    // The text has to come from the server's detail field and not from the status code.
    EXPECT_EQ(*r.error, "Riot ID Nobody#NOPE was not found.");
    // A Riot ID pasted whole into the name field, without a tag: the server's words again.
    const RiotResult whole = riot_client::connect("Corvale#DEV", "", "na1", api);
    ASSERT_FALSE(whole.ok());
    EXPECT_FALSE(whole.error->empty());
    // "HTTP" in the text would mean the client fell back to the bare status code and lost the
    // server's explanation.
    EXPECT_EQ(whole.error->find("HTTP"), std::string::npos) << *whole.error;
}

TEST_F(LinkedAccountsTest, Status201IsSuccessForRiotAndFailureForBattleNet) {
    script("GET", "/riot/status", 201, {{"connected", true}, {"riot_id", "A#B"}});
    const RiotResult riot = riot_client::get_status(api);
    ASSERT_TRUE(riot.ok()) << *riot.error;
    EXPECT_EQ(riot_view(riot).status, "Connected: A#B");
    // The body is plain text and not an object, so a successful connect must not depend on what
    // the reply contains.
    script("POST", "/riot/connect", 201, "created");
    EXPECT_TRUE(riot_client::connect("A", "B", "na1", api).ok());

    // The body is a valid status, so the status code alone causes the failure: this client does
    // not take 201 as success.
    script("GET", "/battlenet/status", 201, {{"connected", true}});
    const BattleNetResult bnet = battlenet_client::get_status(api);
    ASSERT_FALSE(bnet.ok());
    EXPECT_EQ(*bnet.error, "HTTP 201");
}

TEST_F(LinkedAccountsTest, ServerErrorsAndHtmlRepliesBecomeErrorTexts) {
    struct Case {
        const char* method;
        const char* path;
        int status;
        nlohmann::json body;
        // One signature without arguments lets calls with different parameters share the table;
        // each lambda captures the fixture to reach its context.
        std::function<ServiceResult()> call;
        std::string error;
    };
    // For an error status the server's detail wins, and without one the text is "HTTP" and the
    // code. With status 200 the body decides: an HTML page and the list [1,2] both give the
    // not-JSON text, while an object whose authorize_url is null gets a message of its own.
    const Case cases[] = {
        {"GET", "/battlenet/status", 500, "<html>oops</html>",
         [this] { return battlenet_client::get_status(api); }, "HTTP 500"},
        {"GET",
         "/battlenet/connect",
         500,
         {{"detail", "Battle.net is down"}},
         [this] { return battlenet_client::get_connect_url(api); },
         "Battle.net is down"},
        {"GET", "/battlenet/status", 200, "<html>portal</html>",
         [this] { return battlenet_client::get_status(api); }, std::string(LINKING_REPLY_NOT_JSON)},
        {"GET",
         "/battlenet/connect",
         200,
         {{"authorize_url", nullptr}},
         [this] { return battlenet_client::get_connect_url(api); },
         "The server sent no login address."},
        {"GET", "/riot/status", 500, "<html>oops</html>",
         [this] { return riot_client::get_status(api); }, "HTTP 500"},
        {"GET", "/riot/status", 200, "[1,2]", [this] { return riot_client::get_status(api); },
         std::string(LINKING_REPLY_NOT_JSON)},
        {"POST", "/riot/connect", 502, "<html>bad gateway</html>",
         [this] { return riot_client::connect("A", "B", "na1", api); }, "HTTP 502"},
        {"POST",
         "/riot/disconnect",
         500,
         {{"detail", "nope"}},
         [this] { return riot_client::disconnect(api); },
         "nope"},
    };
    for (const auto& c : cases) {
        // The path alone would not identify a row, since /battlenet/status appears with both 500
        // and 200.
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.status));
        // Queued just before its call, so two rows with the same path cannot take each other's
        // answer.
        script(c.method, c.path, c.status, c.body);
        const ServiceResult r = c.call();
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(*r.error, c.error);
    }
}

TEST_F(LinkedAccountsTest, TransportFailuresAndMissingSignIn) {
    // Nothing is expected to listen on this local port, so the connection itself fails and no HTTP
    // status exists.
    ApiContext nowhere{"http://127.0.0.1:9", session.get()};
    const RiotResult r = riot_client::get_status(nowhere);
    ASSERT_FALSE(r.ok());
    // Only the prefix is compared, because the reason after it comes from the network layer and
    // varies by system.
    EXPECT_EQ(r.error->rfind("Could not reach server: ", 0), 0u) << *r.error;
    // The token file does not exist, so this session has no sign-in. The server address is the
    // working one, which leaves the missing token as the only cause of the error.
    AuthSession signed_out(dir / "missing.json");
    ApiContext anonymous{server.base_url(), &signed_out};
    EXPECT_EQ(*battlenet_client::get_status(anonymous).error, NOT_LOGGED_IN);
}

}  // namespace
}  // namespace corvale
