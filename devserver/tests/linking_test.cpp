// The emulated Battle.net and Riot link flows.
#include "server_test_base.h"

namespace devserver_test {
namespace {

// Walks a signed-in account through linking and unlinking a Battle.net and a Riot account against
// the emulated services. Battle.net links in two steps: the connect route hands out a login
// address, and opening it completes the link for the account that asked. Riot links in one call
// that looks the name up in a roster. Both tests read the status route after each change.
class LinkingTest : public ServerTest {};

TEST_F(LinkingTest, BattleNetLinksWhenTheLoginPageIsOpened) {
    std::string token = account("bnet");
    EXPECT_EQ(server().get("/battlenet/status", token).json(), (json{{"connected", false}}));
    std::string url = server().get("/battlenet/connect", token).json()["authorize_url"];
    ASSERT_EQ(url.rfind(server().base_url() + "/battlenet/authorize?state=", 0), 0u) << url;
    // The request helpers take a path, so the server's base address is cut off.
    std::string path = url.substr(server().base_url().size());

    auto page = server().get(path);  // the browser carries no token
    EXPECT_EQ(page.status, 200);
    auto status = server().get("/battlenet/status", token).json();
    EXPECT_EQ(status["connected"], true);
    EXPECT_FALSE(status["battletag"].get<std::string>().empty());
    EXPECT_EQ(status["expired"], false);
    // The first visit used up the state value in the address, so the same path now gets 400.
    EXPECT_EQ(server().get(path).status, 400) << "a login link works once";

    // 31 days is 2,678,400 seconds.
    ASSERT_TRUE(server().advance_clock(31LL * 24 * 3600));
    // The token outlives the clock jump only when issued afterwards.
    std::string fresh =
        server()
            .post("/auth/login", {{"email", "bnet@example.com"}, {"password", "password-bnet"}})
            .json()["access_token"];
    // An expired link is still reported until the user disconnects.
    EXPECT_EQ(server().get("/battlenet/status", fresh).json()["expired"], true);
    EXPECT_EQ(server().request("POST", "/battlenet/disconnect", "", fresh).status, 200);
    EXPECT_EQ(server().get("/battlenet/status", fresh).json()["connected"], false);
}

TEST_F(LinkingTest, RiotConnectChecksTheRoster) {
    std::string token = account("riot");
    auto unknown =
        call("POST", "/riot/connect",
             {{"game_name", "Nobody"}, {"tag_line", "0000"}, {"platform_route", "na1"}}, token);
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.json()["detail"], "Riot ID Nobody#0000 was not found.");
    // An unknown platform is invalid input (422), unlike a well-formed Riot ID that is not in the
    // roster (404).
    EXPECT_EQ(
        call("POST", "/riot/connect",
             {{"game_name", "Corvale"}, {"tag_line", "DEV"}, {"platform_route", "mars1"}}, token)
            .status,
        422);
    auto ok =
        call("POST", "/riot/connect",
             {{"game_name", "corvale"}, {"tag_line", "dev"}, {"platform_route", "la2"}}, token);
    ASSERT_EQ(ok.status, 200) << ok.body;
    auto status = server().get("/riot/status", token).json();
    EXPECT_EQ(status["connected"], true);
    // The lookup ignores case, and the status shows the roster's spelling instead of what was
    // typed.
    EXPECT_EQ(status["riot_id"], "Corvale#DEV");
    EXPECT_EQ(server().request("POST", "/riot/disconnect", "", token).status, 200);
    EXPECT_EQ(server().get("/riot/status", token).json()["connected"], false);
}

}  // namespace
}  // namespace devserver_test
