/*
 * Gives the server tests a shared devserver, helpers to sign up and send requests, and a reader
 * for event streams. The server starts once per suite and is reset before each test, so accounts
 * and data never carry over from one test to the next. A derived class with its own SetUp must
 * call this one first.
 */
#pragma once
// One devserver per test suite; each test starts from an empty server (reset).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devserver_fixture.h"

namespace devserver_test {

using corvale::testing::DevServer;
using corvale::testing::HttpReply;
using nlohmann::json;

class ServerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<DevServer>();
        ASSERT_TRUE(server_->start({"--piece-delay-ms", "1"})) << server_->last_error();
    }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override {
        ASSERT_TRUE(server_) << "server did not start";
        ASSERT_TRUE(server_->reset());
    }

    DevServer& server() { return *server_; }
    // The password follows from the name, so a test can sign in again later with "password-" +
    // name.
    std::string account(const std::string& name) {
        std::string token = server_->create_account(name + "@example.com", "password-" + name);
        EXPECT_FALSE(token.empty()) << "sign-up failed for " << name;
        return token;
    }
    HttpReply call(const std::string& method, const std::string& path, const json& body,
                   const std::string& token) {
        // A null body is sent as empty text, not as the word "null".
        return server_->request(method, path, body.is_null() ? "" : body.dump(), token);
    }

    static std::unique_ptr<DevServer> server_;
};

// Inline lets several test sources include this header without a duplicate definition.
inline std::unique_ptr<DevServer> ServerTest::server_;

// The JSON objects of the data: lines of a server-sent-event body.
inline std::vector<json> sse_events(const std::string& body) {
    std::vector<json> events;
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find('\n', start);
        if (end == std::string::npos)
            end = body.size();
        std::string line = body.substr(start, end - start);
        if (line.rfind("data:", 0) == 0) {
            // Parsing without exceptions lets malformed data lines be skipped. The blank after
            // "data:" is harmless JSON whitespace.
            auto parsed = json::parse(line.substr(5), nullptr, false);
            if (!parsed.is_discarded())
                events.push_back(parsed);
        }
        start = end + 1;
    }
    return events;
}

}  // namespace devserver_test
