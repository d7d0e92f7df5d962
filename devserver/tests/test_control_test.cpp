// Every scripted fault is seen by a client exactly as scripted, and the request log records
// what was sent without the token.
#include <chrono>

#include "server_test_base.h"

namespace devserver_test {
namespace {

class TestControlTest : public ServerTest {};

TEST_F(TestControlTest, ScriptedStatusHeadersAndBody) {
    // Queued scripts are matched on method and path and answer before the route's own token check:
    // this POST carries no token, yet it gets the scripted 429 rather than a 401.
    ASSERT_TRUE(server().queue({{"method", "POST"},
                                {"path", "/ai/ask"},
                                {"status", 429},
                                {"headers", {{"Retry-After", "7"}}},
                                {"body", {{"detail", "Slow down"}}}}));
    auto first = server().post("/ai/ask", {{"question", "q"}});
    EXPECT_EQ(first.status, 429);
    // The script spells the name "Retry-After", while the client's header map is read with
    // lower-case names.
    EXPECT_EQ(first.headers["retry-after"], "7");
    EXPECT_EQ(first.json()["detail"], "Slow down");
    // Used once: the real route answers next (401 without a token).
    EXPECT_EQ(server().post("/ai/ask", {{"question", "q"}}).status, 401);

    // A string body goes out as it stands with the given content type, whereas the object body
    // above came back as JSON. "times" sets how many requests the script answers, so it has to
    // agree with the loop count below.
    ASSERT_TRUE(server().queue({{"method", "GET"},
                                {"path", "/entitlements/me"},
                                {"status", 503},
                                {"body", "<html>down</html>"},
                                {"content_type", "text/html"},
                                {"times", 2}}));
    for (int i = 0; i < 2; ++i) {
        auto r = server().get("/entitlements/me");
        EXPECT_EQ(r.status, 503);
        EXPECT_EQ(r.body, "<html>down</html>");
    }
}

TEST_F(TestControlTest, ScriptedStreamsPiecesErrorsAndMissingDone) {
    // `script` holds only what differs between cases; `expected` lists the parsed stream events in
    // the order the client must see them.
    struct Case {
        json script;
        std::vector<json> expected;
    };
    // By default a stream closes with {"done": true}. A "done" object is merged into that event,
    // "end": "error" puts an error event in its place, and "end": "none" closes with no final
    // event. In the last case the comment line and the unparsable data line reach the wire but
    // yield no parsed event, leaving delta "x" and done. json::array() is spelled out there
    // because plain braces would not make an empty array.
    std::vector<Case> cases = {
        {{{"pieces", {"He", "ll", "o"}}, {"piece_delay_ms", 5}},
         {{{"delta", "He"}}, {{"delta", "ll"}}, {{"delta", "o"}}, {{"done", true}}}},
        {{{"pieces", {"He"}}, {"done", {{"answer", "Hello!"}}}},
         {{{"delta", "He"}}, {{"done", true}, {"answer", "Hello!"}}}},
        {{{"pieces", {"a", "b"}}, {"end", "error"}, {"error", "Model overloaded"}},
         {{{"delta", "a"}}, {{"delta", "b"}}, {{"error", "Model overloaded"}}}},
        {{{"pieces", {"a"}}, {"end", "none"}}, {{{"delta", "a"}}}},
        {{{"events",
           {{{"raw", ": keep-alive"}}, {{"raw", "data: not-json"}}, {{"data", {{"delta", "x"}}}}}},
          {"pieces", json::array()}},
         {{{"delta", "x"}}, {{"done", true}}}},
    };
    for (auto& c : cases) {
        json script = c.script;
        script["method"] = "POST";
        script["path"] = "/ai/ask/stream";
        ASSERT_TRUE(server().queue(script));
        auto r = server().post("/ai/ask/stream", {{"question", "q"}});
        EXPECT_EQ(r.status, 200);
        // This holds for the "error" and "none" endings too: the HTTP transfer itself completes,
        // and the failure shows only in the events.
        EXPECT_TRUE(r.error.empty()) << r.error;
        EXPECT_EQ(sse_events(r.body), c.expected) << script.dump();
    }
}

TEST_F(TestControlTest, DroppedConnectionsCutTheBody) {
    // The cut falls exactly between two events. The first one is 6 bytes of "data: ", 17 of
    // {"delta":"Hello"} and 2 newlines, 25 in all, so "World" never arrives.
    ASSERT_TRUE(server().queue({{"method", "POST"},
                                {"path", "/ai/ask/stream"},
                                {"pieces", {"Hello", "World"}},
                                {"drop_after_bytes", 25}}));
    auto stream = server().post("/ai/ask/stream", {{"question", "q"}});
    EXPECT_FALSE(stream.error.empty()) << "the client must see a broken transfer";
    EXPECT_EQ(stream.body, std::string("data: {\"delta\":\"Hello\"}\n\n").substr(0, 25));

    // The same cut works on a reply that is not a stream: of 100 bytes the client keeps the first
    // 10 and reports an error.
    ASSERT_TRUE(server().queue({{"method", "GET"},
                                {"path", "/squad/mine"},
                                {"body", std::string(100, 'x')},
                                {"drop_after_bytes", 10}}));
    auto plain = server().get("/squad/mine");
    EXPECT_FALSE(plain.error.empty());
    EXPECT_EQ(plain.body, std::string(10, 'x'));
}

TEST_F(TestControlTest, StallDelaysTheWholeReply) {
    ASSERT_TRUE(server().queue(
        {{"method", "GET"}, {"path", "/squad/mine"}, {"stall_ms", 3000}, {"body", "[]"}}));
    auto started = std::chrono::steady_clock::now();
    // The last argument is the client's time limit, well under the 3000 ms stall. Status 0 shows
    // that not even the status line came in time, so the stall holds back the headers as well as
    // the body.
    auto timed_out = server().request("GET", "/squad/mine", "", "", 1);
    EXPECT_EQ(timed_out.status, 0);
    EXPECT_FALSE(timed_out.error.empty());
    // The bound sits 100 ms below the stall, so passing it means the client gave up by itself and
    // did not wait for the reply.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2900));
}

TEST_F(TestControlTest, RequestLogRecordsBodiesAndRedactsTokens) {
    std::string token = account("lo");
    // Drops whatever was logged before this point, so that the exact count of 2 below covers just
    // the next two requests.
    ASSERT_TRUE(server().clear_request_log());
    auto r = server().request("GET", "/squad/mine?x=1", "", token);
    ASSERT_EQ(r.status, 200);
    server().post("/ai/feedback", {{"question", "q"}, {"rating", "up"}}, token);
    auto log = server().request_log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["method"], "GET");
    // The path is logged without its query string, which is parsed into its own object:
    // "/squad/mine?x=1" becomes path "/squad/mine" and x = "1".
    EXPECT_EQ(log[0]["path"], "/squad/mine");
    EXPECT_EQ(log[0]["query"]["x"], "1");
    EXPECT_EQ(log[0]["headers"]["Authorization"], "Bearer <redacted>");
    EXPECT_EQ(log[0]["token_present"], true);
    EXPECT_EQ(log[0]["account_email"], "lo@example.com");
    EXPECT_EQ(log[1]["body"]["rating"], "up");
    // Searching the whole serialized log catches the token in whatever field it might turn up, not
    // just in the header checked above.
    EXPECT_EQ(log.dump().find(token), std::string::npos) << "the token must never be logged";
    server().post("/auth/login", {{"email", "lo@example.com"}, {"password", "password-lo"}});
    // Passing a path filters the log: one entry comes back although three requests have been made
    // since the log was cleared. Only the password in the body is masked; the email stays
    // readable.
    auto login = server().request_log("/auth/login");
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(login[0]["body"]["password"], "<redacted>");
    EXPECT_EQ(login[0]["body"]["email"], "lo@example.com");
    EXPECT_EQ(server().request_log("/ai/feedback").size(), 1u);
}

TEST_F(TestControlTest, ResetForgetsAccountsAndScripts) {
    std::string token = account("re");
    // This script is left unused on purpose. If it outlived the reset, the later GET of /x would
    // give 204 instead of 404.
    ASSERT_TRUE(server().queue({{"method", "GET"}, {"path", "/x"}, {"status", 204}}));
    ASSERT_TRUE(server().reset());
    EXPECT_EQ(server().get("/entitlements/me", token).status, 401);
    EXPECT_EQ(server().get("/x").status, 404);
    // The two entries are the two GETs just above; the reset call itself is not counted.
    EXPECT_EQ(server().request_log().size(), 2u) << "the log starts empty after a reset";
}

TEST_F(TestControlTest, RestartKeepsPortAndData) {
    std::string token = account("rs");
    int port = server().port();
    server().stop();
    // A stopped server looks to the client like a timeout does: status 0 and an error text.
    auto down = server().get("/entitlements/me", token);
    EXPECT_EQ(down.status, 0);
    EXPECT_FALSE(down.error.empty());
    ASSERT_TRUE(server().restart()) << server().last_error();
    EXPECT_EQ(server().port(), port);
    // The token was issued before the stop, so a 200 shows that both the account and its token
    // outlived the restart.
    EXPECT_EQ(server().get("/entitlements/me", token).status, 200);
}

}  // namespace
}  // namespace devserver_test
