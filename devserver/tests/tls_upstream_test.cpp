// HTTPS with the self-signed test certificate, and the upstream engine relaying to an
// OpenAI-compatible peer (a second devserver playing that part through test control).
#include <curl/curl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "server_test_base.h"

#ifndef CORVALE_MAKE_TEST_CERT
#error "CORVALE_MAKE_TEST_CERT must name scripts/make-test-cert"
#endif

// POSIX leaves it to the program to declare this variable. It is passed to posix_spawn so that the
// script inherits this process's environment.
extern char** environ;

namespace devserver_test {
namespace {

// Runs the certificate script with `dir` as its one argument and waits for it, so the files are in
// place before a server is started with them.
bool make_cert(const std::string& dir) {
    std::string script = CORVALE_MAKE_TEST_CERT;
    // posix_spawn wants an array of non-const char pointers ending in null. It does not write to
    // the strings, so the cast is harmless, and both strings outlive the call.
    char* argv[] = {script.data(), const_cast<char*>(dir.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawn returns an error number directly instead of -1 with errno, so anything other
    // than 0 means that no child was started.
    if (posix_spawn(&pid, script.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit code has a meaning only if the child ended normally; one killed by a signal counts
    // as a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A request that trusts only the system's certificate store.
CURLcode fetch_without_test_ca(const std::string& url) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // The unary plus turns the lambda into a plain function pointer, which a variadic function
    // like curl_easy_setopt needs. Returning s * n tells curl that all bytes were taken, as any
    // other count would abort the transfer with a write error. Without a callback the body would
    // be printed to stdout.
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
    CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return rc;
}

TEST(DevServerTls, ServesHttpsVerifiedWithTheTestCertificate) {
    DevServer server;
    // The data directory can be used before start(), which lets the certificate be made first and
    // its paths be passed as options.
    std::string dir = (server.data_dir() / "tls").string();
    ASSERT_TRUE(make_cert(dir));
    ASSERT_TRUE(server.start({"--tls-cert", dir + "/cert.pem", "--tls-key", dir + "/key.pem"}))
        << server.last_error();
    EXPECT_EQ(server.base_url().rfind("https://127.0.0.1:", 0), 0u);
    auto r = server.get("/version.json");
    EXPECT_EQ(r.status, 200) << r.error;
    // The same page, fetched without the test certificate, has to fail at peer verification and
    // not for some other reason such as a refused connection. This shows that the system store
    // does not already accept the certificate.
    EXPECT_EQ(fetch_without_test_ca(server.base_url() + "/version.json"),
              CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_FALSE(server.create_account("tls@example.com", "password-tls").empty());
}

TEST(DevServerUpstream, RelaysAnOpenAiCompatibleStream) {
    // `model` plays the remote peer and answers from queued scripts, while `relay` is the server
    // under test. The model starts first because its address goes into the relay's options.
    DevServer model;
    ASSERT_TRUE(model.start()) << model.last_error();
    DevServer relay;
    // The URL stops at /v1. The relay adds /chat/completions itself, which is why the scripts
    // below are queued under the longer path.
    ASSERT_TRUE(relay.start({"--engine", "upstream", "--upstream-url", model.base_url() + "/v1",
                             "--upstream-model", "tiny"}))
        << relay.last_error();
    std::string token = relay.create_account("up@example.com", "password-up");

    // Wraps a text in one streaming chunk of the peer's format. For "Hel" the data is {"choices":
    // [{"delta": {"content": "Hel"}, "finish_reason": null}]}.
    auto chunk = [](const std::string& text) {
        return json{
            {"data",
             {{"choices", {{{"delta", {{"content", text}}}, {"finish_reason", nullptr}}}}}}};
    };
    ASSERT_TRUE(
        model.queue({{"method", "POST"},
                     {"path", "/v1/chat/completions"},
                     {"events", {chunk("Hel"), chunk("lo"), {{"raw", "data: [DONE]\n"}}}}}));
    // The single history exchange explains the message count checked later: one system message,
    // two for the earlier question and answer, and the new question make 4, with "hi" last at
    // index 3.
    json question{{"question", "hi"},
                  {"mode", "general"},
                  {"game_name", "Hades"},
                  {"use_search", false},
                  {"history", {{{"question", "before"}, {"answer", "earlier"}}}},
                  {"local_time", "noon"}};
    auto r = relay.post("/ai/ask/stream", question, token);
    auto events = sse_events(r.body);
    ASSERT_EQ(events.size(), 3u) << r.body;
    EXPECT_EQ(events[0], (json{{"delta", "Hel"}}));
    EXPECT_EQ(events[1], (json{{"delta", "lo"}}));
    EXPECT_EQ(events[2]["done"], true);
    // The closing event repeats the whole answer, joined from the relayed pieces: "Hel" + "lo".
    EXPECT_EQ(events[2]["answer"], "Hello");

    // The peer's own request log shows what the relay really sent, including the model name taken
    // from --upstream-model.
    auto sent = model.request_log("/v1/chat/completions");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["body"]["model"], "tiny");
    EXPECT_EQ(sent[0]["body"]["stream"], true);
    auto messages = sent[0]["body"]["messages"];
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0]["role"], "system");
    EXPECT_EQ(messages[3]["content"], "hi");

    // When the peer refuses outright, the client gets a single error event that combines the HTTP
    // status with the message found in the peer's error body.
    ASSERT_TRUE(model.queue({{"method", "POST"},
                             {"path", "/v1/chat/completions"},
                             {"status", 500},
                             {"body", {{"error", {{"message", "out of memory"}}}}}}));
    auto failed = sse_events(relay.post("/ai/ask/stream", question, token).body);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0]["error"], "Upstream model error: HTTP 500 - out of memory");

    // This script has one chunk and no [DONE] line, so the answer is incomplete. The route without
    // streaming returns nothing of "partial" and answers 502 instead.
    ASSERT_TRUE(model.queue(
        {{"method", "POST"}, {"path", "/v1/chat/completions"}, {"events", {chunk("partial")}}}));
    auto whole = relay.post("/ai/ask", question, token);
    EXPECT_EQ(whole.status, 502);
    EXPECT_NE(whole.json()["detail"].get<std::string>().find("ended before"), std::string::npos);

    // Kept for last because the model is not started again. The relay stays up and reports the
    // lost peer as one error event.
    model.stop();
    auto unreachable = sse_events(relay.post("/ai/ask/stream", question, token).body);
    ASSERT_EQ(unreachable.size(), 1u);
    EXPECT_NE(unreachable[0]["error"].get<std::string>().find("could not reach"),
              std::string::npos);
}

// In the Codex modes the model is told the reply format, and its reply is checked whole before
// anything is relayed: a document the Codex client could not use becomes a plain error.
TEST(DevServerUpstream, CodexRepliesFollowTheModesFormatOrFail) {
    DevServer model;
    ASSERT_TRUE(model.start()) << model.last_error();
    DevServer relay;
    ASSERT_TRUE(relay.start({"--engine", "upstream", "--upstream-url", model.base_url() + "/v1",
                             "--upstream-model", "tiny"}))
        << relay.last_error();
    std::string token = relay.create_account("codex@example.com", "password-codex");
    // Queues one model reply, sent as a single chunk followed by [DONE]. It must be called before
    // each `ask`, since a script is used up by one request.
    auto reply = [&](const std::string& text) {
        json chunk{{"data", {{"choices", {{{"delta", {{"content", text}}}}}}}}};
        return model.queue({{"method", "POST"},
                            {"path", "/v1/chat/completions"},
                            {"events", {chunk, {{"raw", "data: [DONE]\n"}}}}});
    };
    auto ask = [&](const std::string& mode) {
        return sse_events(relay
                              .post("/ai/ask/stream",
                                    json{{"question", "Write \"Margit\""},
                                         {"mode", mode},
                                         {"game_name", "Elden Ring"},
                                         {"use_search", false}},
                                    token)
                              .body);
    };
    const std::string page =
        R"({"sections": [{"heading": "Overview", "paragraphs": ["He waits. [1]"]}]})";
    // Some rows are less obvious than they look. A reply inside a ```json fence is accepted and
    // relayed with the fence still on. A plan with a blank title passes because another page has a
    // usable one. The last row is 100 balanced brackets, which is valid JSON but nested so deeply
    // that it is expected to be reported as "not JSON", unlike the shallow array above it.
    struct Case {
        const char* mode;
        std::string text;
        const char* error_part;  // nullptr: relayed as it came
    } cases[] = {
        {"codex_write", page, nullptr},
        {"codex_revise", "```json\n" + page + "\n```", nullptr},
        {"codex_plan", R"({"pages": [{"title": " "}, {"title": "Margit"}]})", nullptr},
        {"codex_write", "Here is your page: Margit is a boss.", "not JSON"},
        {"codex_write", R"(["Overview"])", "not a JSON object"},
        {"codex_revise", R"({"sections": [{"heading": "Overview", "paragraphs": [" "]}]})",
         "no section has a heading and a paragraph"},
        {"codex_plan", R"({"sections": []})", "no \"pages\" list"},
        {"codex_plan", std::string(100, '[') + std::string(100, ']'), "not JSON"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(reply(c.text));
        const auto events = ask(c.mode);
        ASSERT_FALSE(events.empty()) << c.text;
        if (c.error_part == nullptr) {
            // An accepted reply gives exactly two events: one delta with the unchanged text, then
            // the closing event with the same text as its answer.
            ASSERT_EQ(events.size(), 2u) << c.text;
            EXPECT_EQ(events[0], (json{{"delta", c.text}})) << c.text;
            EXPECT_EQ(events[1]["answer"], c.text);
        } else {
            ASSERT_EQ(events.size(), 1u) << c.text;  // nothing of the bad reply went out
            // value() falls back to an empty string if the key is absent, so a wrong event fails
            // the checks below with a message instead of throwing.
            const std::string error = events[0].value("error", "");
            EXPECT_NE(error.find(std::string("the model's ") + c.mode + " reply was not usable"),
                      std::string::npos)
                << error;
            EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
        }
    }
    const auto sent = model.request_log("/v1/chat/completions");
    // One upstream request per case shows that a rejected reply is not asked for again. It also
    // keeps the indexes aligned with the table: entry 0 is a codex_write request and entry 2 a
    // codex_plan request.
    ASSERT_EQ(sent.size(), std::size(cases));
    const std::string write_prompt = sent[0]["body"]["messages"][0]["content"];
    const std::string plan_prompt = sent[2]["body"]["messages"][0]["content"];
    EXPECT_NE(write_prompt.find("\"sections\": [{\"heading\""), std::string::npos) << write_prompt;
    EXPECT_NE(plan_prompt.find("\"pages\": [{\"title\""), std::string::npos) << plan_prompt;
    // Other modes are told nothing of these formats.
    ASSERT_TRUE(reply("Hello"));
    // Plain "Hello" is not JSON, yet it passes in this mode, so the reply check is tied to the
    // Codex modes.
    ASSERT_EQ(ask("general").size(), 2u);
    // back() picks the latest request, the "general" one just sent.
    EXPECT_EQ(model.request_log("/v1/chat/completions")
                  .back()["body"]["messages"][0]["content"]
                  .get<std::string>()
                  .find("JSON"),
              std::string::npos);
}

}  // namespace
}  // namespace devserver_test
