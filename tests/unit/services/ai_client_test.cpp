// The answer service against the development backend: every stream and status case, the whole
// answer, the request that goes out, and cancellation.
#include "core/services/ai_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "client_fixture.h"
#include "core/services/cancel_signal.h"
#include "core/services/http.h"

namespace corvale {
namespace {

using nlohmann::json;  // scripts for the server
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Strings = std::vector<std::string>;

// Everything one ask_stream call reported.
struct Recorder {
    // Filled in step with texts_so_far: pieces takes the new part, texts_so_far the whole text up
    // to and including it.
    Strings pieces;
    Strings texts_so_far;
    // Counted rather than flagged, so that a second final callback shows up as a wrong number.
    int done_calls = 0;
    int error_calls = 0;
    std::string done_answer;
    std::vector<Source> done_sources;
    // Stays empty when the done callback brought no loadout diagram.
    std::optional<corvale::json> loadout;
    AskResult error;

    // Blocks until ask_stream returns, so a test can read the fields right after it. The fields
    // are never reset and have no lock: use a new Recorder for each call, and join first if run
    // was called on another thread.
    void run(const ai_client::AskParams& params, ApiContext& ctx, CancelSignal* cancel = nullptr) {
        ai_client::ask_stream(
            params,
            [&](const std::string& piece, const std::string& full) {
                pieces.push_back(piece);
                texts_so_far.push_back(full);
            },
            [&](const std::string& answer, const std::vector<Source>& sources,
                const std::optional<corvale::json>& loadout_diagram,
                const std::optional<corvale::json>&) {
                ++done_calls;
                done_answer = answer;
                done_sources = sources;
                loadout = loadout_diagram;
            },
            [&](const AskResult& result) {
                ++error_calls;
                error = result;
            },
            cancel, ctx);
    }
};

// The smallest question the tests need, for cases where the reply matters and the request does
// not.
ai_client::AskParams question() {
    return {.question = "What is here?", .game_name = "Hollow"};
}

// One scripted reply and what the recorder must hold afterwards. done_answer chooses the branch:
// with a text the call must end in on_done, with nullptr it must end in on_error, and only then
// are error, partial and needs_login looked at.
struct StreamCase {
    const char* name;
    json script;  // for POST /ai/ask/stream; null: none queued
    Strings texts_so_far;
    const char* done_answer;  // nullptr: on_error expected
    const char* error;        // the error text, or its start when error_is_prefix
    const char* partial;      // the error's answer
    bool needs_login = false;
    bool error_is_prefix = false;
};

// Takes the fields by value and adds the route, so a case lists just what is special about its
// reply.
json stream(json fields) {
    fields["method"] = "POST";
    fields["path"] = "/ai/ask/stream";
    return fields;
}

class AskStreamTest : public DevServerTest {};

// Runs each script through a real request and checks both the running text and the way the call
// ended. Pieces that arrived before a failure are not lost: they come back as the error's answer.
TEST_F(AskStreamTest, EveryEndOfAStream) {
    // A done event with a non-empty answer replaces the joined pieces ("Hello" becomes "Hello!"),
    // while an empty one leaves them ("AB"). A body that simply stops is a failure even after good
    // pieces, because only the done event completes an answer. In the dropped case the cut after
    // 60 bytes is expected to cost the third piece, so the partial answer is "Helloworld". For
    // HTTP failures the partial is "" and the text comes from `detail` where there is one, but a
    // 401 has its own fixed text and sets needs_login.
    const StreamCase cases[] = {
        {"three pieces then done",
         stream({{"pieces", {"He", "ll", "o"}}}),
         {"He", "Hell", "Hello"},
         "Hello",
         nullptr,
         nullptr},
        {"done with its own answer",
         stream({{"pieces", {"He", "ll", "o"}}, {"done", {{"answer", "Hello!"}}}}),
         {"He", "Hell", "Hello"},
         "Hello!",
         nullptr,
         nullptr},
        {"done with an empty answer keeps the pieces",
         stream({{"pieces", {"A", "B"}}, {"done", {{"answer", ""}}}}),
         {"A", "AB"},
         "AB",
         nullptr,
         nullptr},
        {"lines that are not events are ignored",
         stream({{"events",
                  {{{"raw", ": keep-alive"}},
                   {{"raw", "event: ping"}},
                   {{"raw", "data:"}},
                   {{"raw", "data: not-json"}},
                   {{"raw", "data: {\"unrelated\": 1}"}}}},
                 {"pieces", {"ok"}}}),
         {"ok"},
         "ok",
         nullptr,
         nullptr},
        {"failure event after two pieces",
         stream({{"pieces", {"He", "ll"}}, {"end", "error"}, {"error", "Model overloaded"}}),
         {"He", "Hell"},
         nullptr,
         "Model overloaded",
         "Hell"},
        {"body ends without done",
         stream({{"pieces", {"He", "ll"}}, {"end", "none"}}),
         {"He", "Hell"},
         nullptr,
         "The connection ended unexpectedly before the answer finished.",
         "Hell"},
        {"connection dropped mid-stream",
         stream(
             {{"pieces", {"Hello", "world", "again"}}, {"end", "none"}, {"drop_after_bytes", 60}}),
         {"Hello", "Helloworld"},
         nullptr,
         "Connection interrupted while streaming: ",
         "Helloworld",
         false,
         true},
        {"done whose sources is not an array",
         stream({{"pieces", {"x"}}, {"done", {{"sources", "none"}}}}),
         {"x"},
         nullptr,
         "Connection interrupted while streaming: the done event's sources is not an array",
         "x"},
        {"multi-byte text survives",
         stream({{"pieces", {"caf\xc3\xa9 ", "\xf0\x9f\x91\x8d"}}}),
         {"caf\xc3\xa9 ", "caf\xc3\xa9 \xf0\x9f\x91\x8d"},
         "caf\xc3\xa9 \xf0\x9f\x91\x8d",
         nullptr,
         nullptr},
        {"429 with detail",
         stream({{"status", 429}, {"body", {{"detail", "Slow down"}}}}),
         {},
         nullptr,
         "Slow down",
         ""},
        {"503 with an HTML body",
         stream({{"status", 503},
                 {"content_type", "text/html"},
                 {"body", "<html><body>Service Unavailable</body></html>"}}),
         {},
         nullptr,
         "Server error (HTTP 503).",
         ""},
        {"401",
         stream({{"status", 401}, {"body", {{"detail", "Not authenticated"}}}}),
         {},
         nullptr,
         "Your session expired - please log in again.",
         "",
         true},
        {"403 uses the detail",
         stream({{"status", 403}, {"body", {{"detail", "Daily limit reached"}}}}),
         {},
         nullptr,
         "Daily limit reached",
         ""},
        {"validation failure joins the messages",
         stream({{"status", 422},
                 {"body",
                  {{"detail",
                    {{{"loc", {"body", "question"}}, {"msg", "field required"}},
                     {{"loc", {"body", "mode"}}, {"msg", "unknown mode"}}}}}}}),
         {},
         nullptr,
         "field required; unknown mode",
         ""},
        {"plain-text failure body",
         stream({{"status", 500}, {"body", "Internal Server Error"}}),
         {},
         nullptr,
         "Server error (HTTP 500).",
         ""},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Queued just before the call, so that this request is the one that receives the script.
        // ASSERT, because without the script the checks below would judge some other reply.
        ASSERT_TRUE(server().queue(c.script));
        Recorder r;
        r.run(question(), ctx_);
        // Compares the whole sequence, so a missing, doubled or merged piece fails even when the
        // final text would be right.
        EXPECT_EQ(r.texts_so_far, c.texts_so_far);
        // Exactly one final callback: neither silence nor both done and error.
        EXPECT_EQ(r.done_calls + r.error_calls, 1);
        if (c.done_answer != nullptr) {
            ASSERT_EQ(r.done_calls, 1);
            EXPECT_EQ(r.done_answer, c.done_answer);
        } else {
            ASSERT_EQ(r.error_calls, 1);
            // Must hold before the optional is dereferenced below.
            ASSERT_TRUE(r.error.error.has_value());
            if (c.error_is_prefix) {
                EXPECT_THAT(*r.error.error, StartsWith(c.error));
                // The rest of the text depends on the transport, so it is not compared, but there
                // must be some reason after the prefix.
                EXPECT_GT(r.error.error->size(), std::string(c.error).size());
            } else {
                EXPECT_EQ(*r.error.error, c.error);
            }
            EXPECT_EQ(r.error.answer, c.partial);
            EXPECT_EQ(r.error.needs_login, c.needs_login);
        }
    }
}

// Follows one full exchange in both directions: the extras of the done event into the callback,
// and the parameters out into the request body.
TEST_F(AskStreamTest, DoneCarriesSourcesAndDiagramsAndTheRequestIsComplete) {
    ASSERT_TRUE(server().queue(stream(
        {{"pieces", {"A"}},
         {"done",
          {{"sources",
            {{{"title", "Wiki"}, {"age", "2 days"}, {"url", "https://w"}}, {{"title", "Bare"}}}},
           {"loadout_diagram", {{"slots", json::array()}}}}}})));
    // The image is left unset on purpose: the expected body below still has image_b64, as null.
    ai_client::AskParams params{
        .question = "Best build?",
        .mode = "build_loadout",
        .game_name = "Hollow",
        .use_search = true,
        .history = corvale::json::array({{{"question", "q1"}, {"answer", "a1"}}}),
        .local_time = "Tuesday 10:00"};
    Recorder r;
    r.run(params, ctx_);
    ASSERT_EQ(r.done_calls, 1);
    // The second source has only a title; its age and url arrive as empty strings instead of the
    // source being dropped.
    EXPECT_EQ(r.done_sources,
              (std::vector<Source>{{"Wiki", "2 days", "https://w"}, {"Bare", "", ""}}));
    ASSERT_TRUE(r.loadout.has_value());

    const json entries = log();
    // One question makes one request, with no retry or extra call beside it. ASSERT, because
    // entries[0] is read next.
    ASSERT_EQ(entries.size(), 1u);
    const json& sent = entries[0];
    EXPECT_EQ(sent["method"], "POST");
    EXPECT_EQ(sent["path"], "/ai/ask/stream");
    EXPECT_EQ(sent["account_email"], email_);
    EXPECT_EQ(sent["headers"]["Accept"], "text/event-stream");
    EXPECT_FALSE(sent["headers"].contains("User-Agent"));
    // Compared as parsed JSON, so key order and spacing do not matter, but an extra or missing key
    // fails.
    EXPECT_EQ(sent["body"], json::parse(R"({"question": "Best build?", "mode": "build_loadout",
        "game_name": "Hollow", "image_b64": null, "use_search": true,
        "history": [{"question": "q1", "answer": "a1"}], "local_time": "Tuesday 10:00"})"));
}

// The missing token is noticed before any network use, and is reported through on_error like other
// failures rather than by silence.
TEST_F(AskStreamTest, NoTokenReportsNotLoggedInAndSendsNothing) {
    ApiContext none = signed_out();
    Recorder r;
    r.run(question(), none);
    ASSERT_EQ(r.error_calls, 1);
    EXPECT_EQ(r.done_calls, 0);
    // The optional itself is compared with the text. An empty one is simply unequal, so no
    // has_value check is needed first.
    EXPECT_EQ(r.error.error, "Not logged in.");
    EXPECT_TRUE(r.error.needs_login);
    EXPECT_TRUE(log().empty());
}

// A cancelled call is neither done nor failed, so no callback at all may run. A caller that waits
// for one of them to learn that the call is over would wait forever; the return of ask_stream is
// the signal.
TEST_F(AskStreamTest, AlreadySetCancelSendsNothingAndCallsNothing) {
    CancelSignal cancel;
    cancel.set();
    Recorder r;
    r.run(question(), ctx_, &cancel);
    EXPECT_EQ(r.done_calls + r.error_calls, 0);
    EXPECT_TRUE(r.pieces.empty());
    EXPECT_TRUE(log().empty());
}

// The call runs on a worker because it blocks; the test thread watches it, cancels it and measures
// how long it took to return.
TEST_F(AskStreamTest, CancelDuringAStallEndsAtOnceWithoutACallback) {
    // Before any reply, and between pieces of a running answer.
    const json scripts[] = {stream({{"stall_ms", 6000}, {"pieces", {"late"}}}),
                            stream({{"events", {{{"data", {{"delta", "first"}}}}}},
                                    {"pieces", {"never"}},
                                    {"piece_delay_ms", 6000}})};
    // The first script blocks before any reply, the second after the piece "first", so
    // cancellation is tried in both waits.
    for (const json& script : scripts) {
        ASSERT_TRUE(server().queue(script));
        CancelSignal cancel;
        Recorder r;
        // Atomic because the test thread reads it while the worker may be writing. returned_at
        // needs no such care: it is read only after join.
        std::atomic<bool> returned{false};
        std::chrono::steady_clock::time_point returned_at;
        std::thread worker([&] {
            r.run(question(), ctx_, &cancel);
            returned_at = std::chrono::steady_clock::now();
            returned = true;
        });
        // Wait until the request is on the server, then give the stream a moment to block.
        for (int i = 0; i < 500 && log().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The polling above gives up after 500 rounds of 10 ms, about 5 s, so a request that never
        // arrives cannot hang the test.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Shows that the call was really blocked. Had it already returned, the timing below would
        // prove nothing about cancelling.
        EXPECT_FALSE(returned.load());
        const auto cancelled_at = std::chrono::steady_clock::now();
        cancel.set();
        // Joining also makes the worker's writes to r and returned_at visible here, so it has to
        // come before the checks.
        worker.join();
        EXPECT_EQ(r.done_calls + r.error_calls, 0);
        // The first script yields no piece. The second normally yields "first", but an empty list
        // is accepted too, so the check does not hang on timing; "late" or "never" would fail.
        EXPECT_TRUE(r.pieces.empty() || r.pieces == Strings{"first"});
        // No callback shows the stall did not simply end; well below the 6 s stall as well (the
        // benchmark measures the real figure).
        EXPECT_LT(returned_at - cancelled_at, std::chrono::seconds(3));
        // The next round waits for a non-empty log. An entry left from this one would end that
        // wait before the new request had arrived.
        ASSERT_TRUE(server().clear_request_log());
    }
}

// With the server stopped, the message must name the address that was tried, and must not ask for
// a new login.
TEST_F(AskStreamTest, ConnectionRefusedReportsTheUnreachableServer) {
    // Read while the server is still running, for use in the expected text.
    const std::string base = server().base_url();
    server().stop();
    Recorder r;
    r.run(question(), ctx_);
    ASSERT_EQ(r.error_calls, 1);
    EXPECT_EQ(r.error.error, "Could not reach the Companion server at " + base + ".");
    EXPECT_FALSE(r.error.needs_login);
}

// Seven pieces have six gaps of 300 ms, about 1.8 s in all. A limit of 1 s on the whole transfer
// would cut this stream, while no single wait comes near it.
TEST_F(AskStreamTest, SlowStreamLongerThanTheTimeOutCompletes) {
    // Pieces 300 ms apart for well over a second each: the time-out bounds each wait for data,
    // not the whole answer. Checked at the HTTP layer with a 1 s time-out.
    ASSERT_TRUE(server().queue(
        stream({{"pieces", {"a", "b", "c", "d", "e", "f", "g"}}, {"piece_delay_ms", 300}})));
    // Built by hand instead of through ask_stream, so that the test can set a time-out of its own.
    HttpRequest request;
    request.method = "POST";
    request.url = ctx_.url("/ai/ask/stream");
    request.body = ai_client::ask_body(question());
    request.bearer_token = token_;
    request.timeout_s = 1;
    std::string body;
    const HttpResponse response = http_stream(
        request,
        [&](std::string_view chunk) {
            // A chunk is whatever arrived, not one event, so the parts are joined before anything
            // is searched for.
            body.append(chunk);
            return true;
        },
        nullptr, "test-stream");
    EXPECT_FALSE(response.error.has_value()) << *response.error;
    EXPECT_EQ(response.status, 200);
    // The done event comes after the last piece, so finding it shows that the body was read to its
    // end.
    EXPECT_THAT(body, HasSubstr("\"done\""));
}

// The counterpart of the slow stream: here one single wait of 4 s is longer than the 1 s allowed.
TEST_F(AskStreamTest, SilenceLongerThanTheTimeOutFailsWithCurlsText) {
    ASSERT_TRUE(server().queue(
        json({{"method", "POST"}, {"path", "/ai/ask"}, {"stall_ms", 4000}, {"body", "late"}})));
    HttpRequest request;
    request.method = "POST";
    request.url = ctx_.url("/ai/ask");
    request.body = ai_client::ask_body(question());
    request.timeout_s = 1;
    const HttpResponse response = http_request(request);
    ASSERT_TRUE(response.error.has_value());
    // timeout_s is in seconds and curl's text in milliseconds, so 1 appears as 1000. Only the
    // start is compared.
    EXPECT_THAT(*response.error, StartsWith("Operation timed out after 1000 milliseconds"));
    EXPECT_TRUE(response.connected);  // the connection was made; the reply never came
}

// The whole-answer call.
class AskTest : public DevServerTest {};

// Like stream(), but for the route that returns the answer in one JSON body.
json whole(json fields) {
    fields["method"] = "POST";
    fields["path"] = "/ai/ask";
    return fields;
}

// A null answer marks an expected failure. needs_login and error_is_prefix are looked at only in
// that branch.
struct AskCase {
    const char* name;
    json script;
    const char* answer;  // nullptr: failure expected
    const char* error;
    bool needs_login = false;
    bool error_is_prefix = false;
};

// The same HTTP failures as on the stream, plus bodies that arrive with success but cannot be
// used.
TEST_F(AskTest, EveryReplyShape) {
    // A source without a title costs just that source, while a missing answer fails the whole
    // reply. The cut reply promises 4000 characters and is dropped after 100 bytes; the reason
    // after the prefix comes from the transport, so only the prefix is checked.
    const AskCase cases[] = {
        {"answer with sources",
         whole({{"body",
                 {{"answer", "Go left."},
                  {"sources", {{{"title", "Guide"}, {"url", "https://g"}}}},
                  {"talent_tree_diagram", {{"nodes", json::array()}}}}}}),
         "Go left.", nullptr},
        {"source without title is skipped, the answer kept",
         whole({{"body", {{"answer", "x"}, {"sources", {{{"url", "https://g"}}}}}}}), "x", nullptr},
        {"no answer", whole({{"body", {{"text", "x"}}}}), nullptr,
         "Unexpected error: the server's reply has no answer"},
        {"not json", whole({{"body", "plain words"}}), nullptr,
         "Unexpected error: the server's reply is not JSON"},
        {"401", whole({{"status", 401}, {"body", {{"detail", "Not authenticated"}}}}), nullptr,
         "Your session expired - please log in again.", true},
        {"429", whole({{"status", 429}, {"body", {{"detail", "Slow down"}}}}), nullptr,
         "Slow down"},
        {"503 html", whole({{"status", 503}, {"content_type", "text/html"}, {"body", "<html/>"}}),
         nullptr, "Server error (HTTP 503)."},
        {"cut reply", whole({{"body", std::string(4000, 'x')}, {"drop_after_bytes", 100}}), nullptr,
         "Unexpected error: ", false, true},
    };
    for (const AskCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server().queue(c.script));
        const AskResult result = ai_client::ask(question(), ctx_);
        if (c.answer != nullptr) {
            EXPECT_FALSE(result.error.has_value()) << *result.error;
            EXPECT_EQ(result.answer, c.answer);
        } else {
            ASSERT_TRUE(result.error.has_value());
            if (c.error_is_prefix) {
                EXPECT_THAT(*result.error, StartsWith(c.error));
            } else {
                EXPECT_EQ(*result.error, c.error);
            }
            EXPECT_EQ(result.needs_login, c.needs_login);
            // Unlike the stream, a failed whole answer has no partial text to hand back.
            EXPECT_TRUE(result.answer.empty());
        }
    }
}

// The first call has no script queued, so the backend's own engine answers and the test can only
// ask for some text, not for a particular one.
TEST_F(AskTest, RealOfflineEngineAnswersAndSignedOutSendsNothing) {
    const AskResult result = ai_client::ask({.question = "Hi", .game_name = "Hollow"}, ctx_);
    EXPECT_FALSE(result.error.has_value()) << *result.error;
    EXPECT_FALSE(result.answer.empty());
    // 401 on the whole answer does not sign out.
    ASSERT_TRUE(server().queue(whole({{"status", 401}})));
    // needs_login is a hint to the caller. The next line checks that the session itself still
    // holds its token.
    EXPECT_TRUE(ai_client::ask(question(), ctx_).needs_login);
    EXPECT_TRUE(session_->is_logged_in());

    // The two calls above were logged, so the log is emptied before checking that the signed-out
    // call sends nothing.
    ASSERT_TRUE(server().clear_request_log());
    ApiContext none = signed_out();
    const AskResult anonymous = ai_client::ask(question(), none);
    EXPECT_EQ(anonymous.error, "Not logged in.");
    EXPECT_TRUE(anonymous.needs_login);
    EXPECT_TRUE(log().empty());
}

// Same text as on the stream, here in the returned result instead of a callback.
TEST_F(AskTest, ConnectionRefusedReportsTheUnreachableServer) {
    const std::string base = server().base_url();
    server().stop();
    const AskResult result = ai_client::ask(question(), ctx_);
    EXPECT_EQ(result.error, "Could not reach the Companion server at " + base + ".");
}

}  // namespace
}  // namespace corvale
