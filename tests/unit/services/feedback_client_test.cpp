// Answer ratings against the development backend.
#include "core/services/feedback_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client_fixture.h"

namespace corvale {
namespace {

using nlohmann::json;
using ::testing::StartsWith;

class FeedbackClientTest : public DevServerTest {};

// SetUp empties the request log after creating the account, so entries 0 and 1 are exactly the two
// submissions below, in order.
TEST_F(FeedbackClientTest, SendsTheRatingWithItsExchange) {
    EXPECT_EQ(
        feedback_client::submit_feedback("Q?", "A.", "lore", "Hollow", "up", std::nullopt, ctx_),
        ResultPair(true, ""));
    EXPECT_EQ(feedback_client::submit_feedback("Q?", "A.", "general", "", "down",
                                               std::string("Too vague"), ctx_),
              ResultPair(true, ""));
    const json entries = log();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["path"], "/ai/feedback");
    // The whole body is compared, so an extra or missing field fails too. A rating without a
    // description must carry an explicit null, not omit the key.
    EXPECT_EQ(entries[0]["body"], json::parse(R"({"question": "Q?", "answer": "A.", "mode": "lore",
        "game_name": "Hollow", "rating": "up", "description": null})"));
    EXPECT_EQ(entries[1]["body"]["rating"], "down");
    EXPECT_EQ(entries[1]["body"]["description"], "Too vague");
    // The body has no account field; the address recorded with the request has to match the
    // account whose token the session holds.
    EXPECT_EQ(entries[1]["account_email"], email_);
}

TEST_F(FeedbackClientTest, Failures) {
    // Method and path are shared by both prepared replies; each copy adds its own status and body.
    const json path = {{"method", "POST"}, {"path", "/ai/feedback"}};
    json plain = path;
    plain["status"] = 500;
    plain["body"] = "broken";
    json detail = path;
    detail["status"] = 429;
    detail["body"] = {{"detail", "Slow down"}};
    // The replies are used up in queue order: the first submission gets the 500 with a plain
    // string body and falls back to a message built from the status, the second gets the 429 and
    // passes on its "detail" text.
    ASSERT_TRUE(server().queue(plain));
    ASSERT_TRUE(server().queue(detail));
    EXPECT_EQ(feedback_client::submit_feedback("q", "a", "general", "", "up", std::nullopt, ctx_),
              ResultPair(false, "Could not submit feedback (HTTP 500)."));
    EXPECT_EQ(feedback_client::submit_feedback("q", "a", "general", "", "up", std::nullopt, ctx_),
              ResultPair(false, "Slow down"));

    // Drops the entries of the submissions above, so the emptiness check below speaks for the
    // signed-out call alone.
    ASSERT_TRUE(server().clear_request_log());
    ApiContext none = signed_out();
    EXPECT_EQ(feedback_client::submit_feedback("q", "a", "general", "", "up", std::nullopt, none),
              ResultPair(false, "Not logged in."));
    EXPECT_TRUE(log().empty());

    // Stopping the backend comes last, since the earlier steps need it to answer. Only the start
    // of the message is compared; the reason after the colon is left open.
    server().stop();
    const ResultPair down =
        feedback_client::submit_feedback("q", "a", "general", "", "up", std::nullopt, ctx_);
    EXPECT_FALSE(down.first);
    EXPECT_THAT(down.second, StartsWith("Could not reach the Companion server: "));
}

}  // namespace
}  // namespace corvale
