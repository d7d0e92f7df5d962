// The account flow as the program drives it, over real HTTP.
#include "server_test_base.h"

namespace devserver_test {
namespace {

class AccountsTest : public ServerTest {};

// The second sign-in spells the address in capitals and must reach the same account, whose
// document shows the lowercase form. Each sign-in gives a token of its own, and the loop checks
// that the newer one does not cancel the older.
TEST_F(AccountsTest, SignUpSignInAndAccountDocument) {
    auto up =
        server().post("/auth/signup", {{"email", "ana@example.com"}, {"password", "hunter2222"}});
    ASSERT_EQ(up.status, 200) << up.body;
    std::string first = up.json()["access_token"];
    EXPECT_FALSE(first.empty());

    auto in =
        server().post("/auth/login", {{"email", "ANA@example.com"}, {"password", "hunter2222"}});
    ASSERT_EQ(in.status, 200) << in.body;
    std::string second = in.json()["access_token"];
    EXPECT_NE(first, second);

    for (const auto& token : {first, second}) {
        auto me = server().get("/entitlements/me", token);
        ASSERT_EQ(me.status, 200);
        auto doc = me.json();
        EXPECT_EQ(doc["email"], "ana@example.com");
        EXPECT_FALSE(doc["display_name"].get<std::string>().empty());
        EXPECT_EQ(doc["memory_onboarding_completed"], false);
    }
}

TEST_F(AccountsTest, SignInFailuresAndDuplicates) {
    account("bo");
    auto wrong =
        server().post("/auth/login", {{"email", "bo@example.com"}, {"password", "nope-nope-nope"}});
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(wrong.json()["detail"], "Incorrect email or password.");
    // An unknown address gets the same status as a wrong password.
    auto unknown =
        server().post("/auth/login", {{"email", "who@example.com"}, {"password", "whatever1"}});
    EXPECT_EQ(unknown.status, 401);
    auto again =
        server().post("/auth/signup", {{"email", "bo@example.com"}, {"password", "password-x"}});
    EXPECT_EQ(again.status, 409);
    EXPECT_TRUE(again.json()["detail"].is_string());
}

// Both fields are wrong, so two messages are expected: validation reports all problems together
// rather than stopping at the first. Other failures carry detail as a plain string, so a client
// has to handle both forms.
TEST_F(AccountsTest, ValidationDetailIsAnArrayOfMessages) {
    auto reply = server().post("/auth/signup", {{"email", "no-at-sign"}, {"password", "short"}});
    ASSERT_EQ(reply.status, 422);
    auto detail = reply.json()["detail"];
    ASSERT_TRUE(detail.is_array());
    ASSERT_EQ(detail.size(), 2u);
    for (const auto& d : detail)
        EXPECT_TRUE(d["msg"].is_string());

    struct Case {
        const char* body;
        const char* why;
    };
    for (const Case& c :
         {Case{"{not json", "malformed"}, Case{"[1,2]", "not an object"},
          Case{R"({"email": 5, "password": true})", "wrong types"}, Case{"{}", "missing keys"}}) {
        // The body is sent as raw text, which is what lets the malformed case through; a JSON
        // helper could not produce it. All four must end in the same 422 form.
        auto r = server().request("POST", "/auth/signup", c.body);
        EXPECT_EQ(r.status, 422) << c.why;
        EXPECT_TRUE(r.json()["detail"].is_array()) << c.why;
        EXPECT_TRUE(r.json()["detail"][0]["msg"].is_string()) << c.why;
    }
}

TEST_F(AccountsTest, TokensAreRejectedWhenMissingWrongRevokedOrExpired) {
    std::string token = account("cy");
    EXPECT_EQ(server().get("/entitlements/me").status, 401);
    EXPECT_EQ(server().get("/entitlements/me", token + "x").status, 401);

    // A second token for the same account, so that signing out with it can be shown to leave the
    // first one working.
    std::string other =
        server()
            .post("/auth/login", {{"email", "cy@example.com"}, {"password", "password-cy"}})
            .json()["access_token"];
    EXPECT_EQ(server().request("POST", "/auth/logout", "", other).status, 200);
    EXPECT_EQ(server().get("/entitlements/me", other).status, 401);
    EXPECT_EQ(server().get("/entitlements/me", token).status, 200)
        << "only the used token is revoked";

    // Moves the server's clock 31 days, or 2678400 seconds. This comes last because the token that
    // worked just above is expired from here on, and the message must differ from a plain
    // rejection.
    ASSERT_TRUE(server().advance_clock(31LL * 24 * 3600));
    auto expired = server().get("/entitlements/me", token);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.json()["detail"], "Token expired");
}

TEST_F(AccountsTest, DisplayNameChangesAndRandomNames) {
    std::string token = account("di");
    // Surrounding spaces are trimmed before the name is stored, and the second request checks the
    // stored value, not just the reply.
    auto set = call("PATCH", "/auth/display-name", {{"display_name", "  Night Owl  "}}, token);
    ASSERT_EQ(set.status, 200) << set.body;
    EXPECT_EQ(set.json()["display_name"], "Night Owl");
    EXPECT_EQ(server().get("/entitlements/me", token).json()["display_name"], "Night Owl");

    // Blank after trimming, 33 characters long, a number, and a missing key: each must be refused
    // with 422.
    for (const json& bad :
         {json{{"display_name", "   "}}, json{{"display_name", std::string(33, 'a')}},
          json{{"display_name", 12}}, json::object()}) {
        auto r = call("PATCH", "/auth/display-name", bad, token);
        EXPECT_EQ(r.status, 422) << bad.dump();
    }

    auto random = server().request("POST", "/auth/display-name/randomize", "", token);
    ASSERT_EQ(random.status, 200);
    std::string name = random.json()["display_name"];
    EXPECT_FALSE(name.empty());
    // Reads the account again to show that the random name was saved and not merely returned.
    EXPECT_EQ(server().get("/entitlements/me", token).json()["display_name"], name);
}

TEST_F(AccountsTest, MemoryOnboardingSetsTheFlag) {
    std::string token = account("ed");
    // Here games is a single string instead of a list, which must be refused; the same call with a
    // list then succeeds and sets the flag.
    auto bad = call("POST", "/memory/onboarding",
                    {{"games", "Elden Ring"}, {"playstyle", "x"}, {"answer_style", "y"}}, token);
    EXPECT_EQ(bad.status, 422);
    auto ok = call(
        "POST", "/memory/onboarding",
        {{"games", {"Elden Ring", "Hades"}}, {"playstyle", "casual"}, {"answer_style", "short"}},
        token);
    ASSERT_EQ(ok.status, 200) << ok.body;
    EXPECT_EQ(server().get("/entitlements/me", token).json()["memory_onboarding_completed"], true);
}

TEST_F(AccountsTest, SqlMetacharactersAreJustText) {
    // Quotes, semicolons and comment marks in the address must be stored and returned unchanged.
    // The sign-in below uses an always-true condition in both fields and must fail like any
    // unknown account.
    std::string email = "x');DROP/**/TABLE/**/users;--@example.com";
    auto up = server().post("/auth/signup", {{"email", email}, {"password", "' OR '1'='1"}});
    ASSERT_EQ(up.status, 200) << up.body;
    auto in = server().post("/auth/login",
                            {{"email", "a@example.com' OR '1'='1"}, {"password", "' OR '1'='1"}});
    EXPECT_EQ(in.status, 401);
    auto me = server().get("/entitlements/me", up.json()["access_token"].get<std::string>());
    EXPECT_EQ(me.json()["email"], email);
}

}  // namespace
}  // namespace devserver_test
