// Sign-up, sign-in, the account document and the account operations against the development
// backend.
#include "core/services/auth_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client_fixture.h"
#include "core/app/json_store.h"

#include <fstream>

namespace corvale {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

// Adds the route to a scripted reply. Unlike the answer tests, these use several routes, so method
// and path are parameters.
json route(const char* method, const char* path, json fields) {
    fields["method"] = method;
    fields["path"] = path;
    return fields;
}

class AuthClientTest : public DevServerTest {};

// Goes through sign-up, account fetch, second sign-in and fetch with one context, then reads the
// server's log to see what was sent.
TEST_F(AuthClientTest, SignupAndLoginHoldTheTokenAndFetchTheAccount) {
    // Starts without a token, so being logged in below can come only from the sign-up.
    ApiContext fresh = signed_out();
    const ResultPair signed_up = auth_client::signup("new@example.com", "password-456", fresh);
    EXPECT_EQ(signed_up, ResultPair(true, ""));
    ASSERT_TRUE(auth_client::is_logged_in(fresh));
    const std::optional<corvale::json> doc = auth_client::fetch_entitlements(fresh);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ((*doc)["email"], "new@example.com");
    EXPECT_TRUE(doc->contains("memory_onboarding_completed"));
    // The fetch fills the cache as a side effect; this read returns the same document.
    EXPECT_EQ(auth_client::get_cached_entitlements(fresh), doc);

    // A new sign-in replaces the token and drops the cached document.
    EXPECT_EQ(auth_client::login(email_, "password-123", fresh), ResultPair(true, ""));
    // The cached document belonged to the new account. If it stayed, the user signed in now would
    // see another user's data until the next fetch.
    EXPECT_FALSE(auth_client::get_cached_entitlements(fresh).has_value());
    EXPECT_EQ((*auth_client::fetch_entitlements(fresh))["email"], email_);

    const json entries = log();
    // Only the first two entries are read: the sign-up and the fetch that followed it.
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0]["path"], "/auth/signup");
    EXPECT_FALSE(entries[0]["token_present"].get<bool>());
    // The server's log shows that a password was sent, never its value.
    EXPECT_EQ(entries[0]["body"], json({{"email", "new@example.com"}, {"password", "<redacted>"}}));
    EXPECT_FALSE(entries[0]["headers"].contains("Authorization"));
    EXPECT_EQ(entries[1]["path"], "/entitlements/me");
    EXPECT_EQ(entries[1]["headers"]["Authorization"], "Bearer <redacted>");
    EXPECT_FALSE(entries[1]["headers"].contains("User-Agent"));
}

// One failed sign-in and the text it must show. use_signup chooses the call, and prefix limits the
// comparison to the start of the text.
struct SignInCase {
    const char* name;
    json script;  // null: the real route answers
    bool use_signup;
    const char* expected;
    bool prefix = false;
};

// A failed sign-in must give a text to show and must leave the context without a token.
TEST_F(AuthClientTest, SignInFailuresShowTheServersTextOrTheFallback) {
    // The first two rows run against the real routes: a wrong password, and a sign-up with email_,
    // which already has an account. When the body has no usable detail, login falls back to a
    // fixed text and signup to one with the status, such as "Signup failed (HTTP 500).". A 200
    // that lacks the token is a failure too.
    const SignInCase cases[] = {
        {"wrong password", nullptr, false, "Incorrect email or password."},
        {"duplicate account", nullptr, true, "An account with this email already exists."},
        {"plain-text login failure",
         route("POST", "/auth/login", {{"status", 500}, {"body", "oops"}}), false,
         "Incorrect email or password."},
        {"plain-text signup failure",
         route("POST", "/auth/signup", {{"status", 500}, {"body", "oops"}}), true,
         "Signup failed (HTTP 500)."},
        {"validation messages joined",
         route(
             "POST", "/auth/signup",
             {{"status", 422},
              {"body",
               {{"detail", {{{"msg", "email is not valid"}}, {{"msg", "password too short"}}}}}}}),
         true, "email is not valid; password too short"},
        {"200 without access_token", route("POST", "/auth/login", {{"body", {{"ok", true}}}}),
         false, "Unexpected error: ", true},
        {"200 that is not JSON", route("POST", "/auth/signup", {{"body", "welcome"}}), true,
         "Unexpected error: ", true},
    };
    for (const SignInCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.script.is_null()) {
            ASSERT_TRUE(server().queue(c.script));
        }
        // A new context for each case, so a token from an earlier one cannot affect the check at
        // the end.
        ApiContext fresh = signed_out();
        const ResultPair result = c.use_signup
                                      ? auth_client::signup(email_, "password-123", fresh)
                                      : auth_client::login(email_, "wrong-password", fresh);
        EXPECT_FALSE(result.first);
        if (c.prefix) {
            EXPECT_THAT(result.second, StartsWith(c.expected));
        } else {
            EXPECT_EQ(result.second, c.expected);
        }
        EXPECT_FALSE(auth_client::is_logged_in(fresh));
    }
}

// The calls word the same failure differently: login and signup name the server's address, while
// the rename gives the transport's reason after a colon.
TEST_F(AuthClientTest, UnreachableServerTexts) {
    const std::string base = server().base_url();
    server().stop();
    ApiContext fresh = signed_out();
    EXPECT_EQ(auth_client::login(email_, "x", fresh),
              ResultPair(false, "Could not reach the Companion server at " + base + "."));
    EXPECT_EQ(auth_client::signup(email_, "x", fresh).second,
              "Could not reach the Companion server at " + base + ".");
    const ResultPair renamed = auth_client::update_display_name("Nova", ctx_);
    EXPECT_FALSE(renamed.first);
    EXPECT_THAT(renamed.second, StartsWith("Could not reach the Companion server: "));
    // Longer than the bare prefix, so some reason really follows it.
    EXPECT_GT(renamed.second.size(), std::string("Could not reach the Companion server: ").size());
    // Without network the account document is absent but the sign-in stays.
    EXPECT_FALSE(auth_client::fetch_entitlements(ctx_).has_value());
    EXPECT_TRUE(auth_client::is_logged_in(ctx_));
}

// On success the second half of the pair carries a result instead of an error: the name now in
// force for the two name calls, and "" for the onboarding.
TEST_F(AuthClientTest, AccountOperations) {
    EXPECT_EQ(auth_client::update_display_name("Nova", ctx_), ResultPair(true, "Nova"));
    const ResultPair random = auth_client::randomize_display_name(ctx_);
    // The server picks this name, so only its presence can be checked.
    EXPECT_TRUE(random.first);
    EXPECT_FALSE(random.second.empty());
    EXPECT_EQ(auth_client::complete_memory_onboarding({"Hollow", "Rift"}, "casual", "short", ctx_),
              ResultPair(true, ""));
    // Read back with a new fetch, which shows that the server stored the onboarding and not just
    // that it accepted the call.
    EXPECT_TRUE(
        (*auth_client::fetch_entitlements(ctx_))["memory_onboarding_completed"].get<bool>());

    const json entries = log();
    // Rename, randomize, onboarding and the fetch: four requests, whose order gives the indexes
    // below.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0]["method"], "PATCH");
    EXPECT_EQ(entries[0]["body"], json({{"display_name", "Nova"}}));
    EXPECT_EQ(entries[1]["path"], "/auth/display-name/randomize");
    EXPECT_EQ(
        entries[2]["body"],
        json({{"games", {"Hollow", "Rift"}}, {"playstyle", "casual"}, {"answer_style", "short"}}));
    for (const json& entry : entries)
        EXPECT_EQ(entry["account_email"], email_);
}

TEST_F(AuthClientTest, AccountOperationFailures) {
    // Script and expected result stand side by side, but each row belongs to a different call, so
    // the calls are written out below and use the rows by index.
    const struct {
        json script;
        ResultPair expected;
    } cases[] = {
        {route("PATCH", "/auth/display-name", {{"status", 500}, {"body", "x"}}),
         {false, "Could not update name (HTTP 500)."}},
        {route("POST", "/auth/display-name/randomize", {{"status", 503}, {"body", "busy"}}),
         {false, "Could not generate a name (HTTP 503)."}},
        {route("POST", "/memory/onboarding",
               {{"status", 400}, {"body", {{"detail", "Too many games"}}}}),
         {false, "Too many games"}},
    };
    // All three can be queued at once because their routes differ: each reply waits for the
    // request to its own method and path. The order of the calls below therefore does not decide
    // who gets which.
    for (const auto& c : cases)
        ASSERT_TRUE(server().queue(c.script));
    EXPECT_EQ(auth_client::update_display_name("Nova", ctx_), cases[0].expected);
    EXPECT_EQ(auth_client::randomize_display_name(ctx_), cases[1].expected);
    EXPECT_EQ(auth_client::complete_memory_onboarding({}, "", "", ctx_), cases[2].expected);
    // A 401 outside the account document does not end the sign-in.
    ASSERT_TRUE(server().queue(route("PATCH", "/auth/display-name", {{"status", 401}})));
    EXPECT_FALSE(auth_client::update_display_name("Nova", ctx_).first);
    // Only the account document's 401 signs the user out; see the rejected-token tests below.
    EXPECT_TRUE(auth_client::is_logged_in(ctx_));
}

// Each call must notice the missing token itself, before it contacts the server. The fetch has no
// message to return, so it gives an empty optional.
TEST_F(AuthClientTest, WithoutATokenNothingIsSent) {
    ApiContext none = signed_out();
    EXPECT_EQ(auth_client::update_display_name("Nova", none), ResultPair(false, "Not logged in."));
    EXPECT_EQ(auth_client::randomize_display_name(none), ResultPair(false, "Not logged in."));
    EXPECT_EQ(auth_client::complete_memory_onboarding({"x"}, "a", "b", none),
              ResultPair(false, "Not logged in."));
    EXPECT_FALSE(auth_client::fetch_entitlements(none).has_value());
    EXPECT_TRUE(log().empty());
}

// A reversible stand-in so a protected token file exists on every OS.
TokenProtector file_keeping_protector() {
    TokenProtector p;
    p.available = [] { return true; };
    // "abc" is kept as "Pabc". The mark makes the stored form differ from the token and lets
    // unprotect recognise it.
    p.protect = [](const std::string& s) -> std::optional<std::string> { return "P" + s; };
    // Anything without the mark, the empty string included, is refused rather than returned as a
    // token.
    p.unprotect = [](const std::string& s) -> std::optional<std::string> {
        if (s.empty() || s[0] != 'P')
            return std::nullopt;
        return s.substr(1);
    };
    return p;
}

// Follows a rejected token through all places that hold it: the session, the cached document, the
// file, and a session opened later on the same file.
TEST_F(AuthClientTest, RejectedTokenOnTheAccountDocumentDeletesTheTokenFile) {
    const fs::path file = dir_ / "saved" / "auth_token.json";
    fs::create_directories(file.parent_path());
    AuthSession saved(file, file_keeping_protector());
    ApiContext ctx{server().base_url(), &saved};
    ASSERT_EQ(auth_client::login(email_, "password-123", ctx), ResultPair(true, ""));
    // The file must exist first, or finding it gone at the end would show nothing.
    ASSERT_TRUE(fs::exists(file));
    // Also fills the cache, so the check for an empty cache below means something.
    ASSERT_TRUE(auth_client::fetch_entitlements(ctx).has_value());

    // The server forgets every token (as after a revocation).
    ASSERT_TRUE(server().reset());
    // The session still sends its old token here. The server refuses it, and that refusal triggers
    // the clean-up checked next.
    EXPECT_FALSE(auth_client::fetch_entitlements(ctx).has_value());
    EXPECT_FALSE(auth_client::is_logged_in(ctx));
    EXPECT_FALSE(auth_client::get_cached_entitlements(ctx).has_value());
    EXPECT_FALSE(fs::exists(file));
    // The next launch finds no sign-in.
    AuthSession next_launch(file, file_keeping_protector());
    // A separate object with the same path knows only what is on disk, as a newly started program
    // would.
    EXPECT_FALSE(next_launch.get_token().has_value());
}

TEST_F(AuthClientTest, RejectedTokenWithThisOsProtectionSignsOut) {
    // This OS's own path (memory only without protection): a scripted 401 ends the sign-in.
    ASSERT_TRUE(server().queue(route("GET", "/entitlements/me", {{"status", 401}})));
    EXPECT_FALSE(auth_client::fetch_entitlements(ctx_).has_value());
    // The signed-out state is local: the fixture's token_ itself remains known to the test, which
    // stores it again below for the second half.
    EXPECT_FALSE(auth_client::is_logged_in(ctx_));
    // Any other failing status leaves it alone.
    session_->store_token(token_);
    ASSERT_TRUE(server().queue(route("GET", "/entitlements/me", {{"status", 500}})));
    EXPECT_FALSE(auth_client::fetch_entitlements(ctx_).has_value());
    // A 500 says nothing about the token, so a server fault must not cost the user the sign-in.
    EXPECT_TRUE(auth_client::is_logged_in(ctx_));
}

// A token file in the "user-profile-v1" form, with the token in plain text, must still sign the
// user in and must not stay in that form.
TEST_F(AuthClientTest, EarlierVersionTokenFileSignsInWithoutTheDialog) {
    const fs::path file = dir_ / "legacy" / "auth_token.json";
    fs::create_directories(file.parent_path());
    {
        // The block closes the stream, so the text is on disk before the session reads the file.
        std::ofstream out(file);
        out << R"({"format": "user-profile-v1", "access_token": ")" << token_ << "\"}";
    }
    AuthSession legacy(file);
    ApiContext ctx{server().base_url(), &legacy};
    ::testing::internal::CaptureStdout();
    const std::optional<corvale::json> doc = auth_client::fetch_entitlements(ctx);
    // Standard output is captured around the fetch, to check below that the token was not printed.
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ((*doc)["email"], email_);
    EXPECT_THAT(out, ::testing::Not(HasSubstr(token_)));
    // Never left on disk in the clear: rewritten protected where that exists, else removed.
    if (fs::exists(file)) {
        const std::optional<corvale::json> stored = read_json_file(file);
        ASSERT_TRUE(stored.has_value());
        // Checks the key and not only the format name: a rewritten file that still had
        // access_token would hold the plain token.
        EXPECT_FALSE(stored->contains("access_token"));
        EXPECT_EQ((*stored)["format"], platform_token_protector().format);
    }
}

}  // namespace
}  // namespace corvale

namespace corvale {
namespace {

// A redirect never takes a password or a token to another host, and a loop says so.
TEST_F(AuthClientTest, RedirectsKeepSecretsAtHome) {
    const std::string base = server().base_url();
    // The same server by another name is another host.
    std::string elsewhere = base;
    elsewhere.replace(elsewhere.find("127.0.0.1"), 9, "localhost");
    struct Case {
        const char* name;
        std::string location;
        const char* expected;
    };
    // The first row points to the same server under a different host name, the second back to the
    // very URL that was asked. Both must end in an error text of their own.
    const Case cases[] = {
        {"another host", elsewhere + "/auth/login",
         "Could not reach the Companion server: redirected to another host"},
        {"a loop", base + "/auth/login", "Could not reach the Companion server: redirect loop"},
    };
    for (const Case& c : cases) {
        // Empties the log so that the count below covers this case alone.
        ASSERT_TRUE(server().clear_request_log());
        // A 307 asks the client to repeat the same method and body, so following it would send the
        // password again. The reply is set for 20 uses, so a client that did follow would keep
        // meeting the redirect instead of a normal sign-in.
        ASSERT_TRUE(server().queue(route("POST", "/auth/login",
                                         {{"status", 307},
                                          {"headers", {{"Location", c.location}}},
                                          {"body", {{"detail", "moved"}}},
                                          {"times", 20}})));
        ApiContext fresh = signed_out();
        EXPECT_EQ(auth_client::login(email_, "password-123", fresh), ResultPair(false, c.expected))
            << c.name;
        // One entry is the original request. A second would mean that the redirect was followed,
        // and because both names lead to this server, it would show up in this log.
        EXPECT_EQ(log("/auth/login").size(), 1u) << c.name << ": the password went out again";
        // Most of the 20 uses are still left, so the server is reset between cases. The data is
        // kept because email_ and the token in ctx_ are needed again below.
        ASSERT_TRUE(server().reset(/*keep_data=*/true));
    }

    // Within the same origin a redirect is followed, the token with it.
    ASSERT_TRUE(server().queue(
        route("GET", "/entitlements/me",
              {{"status", 302}, {"headers", {{"Location", base + "/entitlements/me?again=1"}}}})));
    const std::optional<corvale::json> doc = auth_client::fetch_entitlements(ctx_);
    ASSERT_TRUE(doc.has_value());
    // The document belongs to the signed-in account, so the token must have reached the second
    // address as well.
    EXPECT_EQ((*doc)["email"], email_);
}

}  // namespace
}  // namespace corvale
