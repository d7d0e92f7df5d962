/*
 * Drives the rating flow for a finished answer against a local development server, checking the
 * posted body, the buttons, the status label, the toasts and the dialog. The fixture passes
 * callbacks into its own members, so a test changes `last` and the next rating sees the change.
 * Sending is asynchronous: tests wait for the reply counter before they read the request log or
 * the final texts. Ratings down go through a dialog first, and leaving it is what sends them.
 */
#include "ui/conversation/answer_feedback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "../../support/temp_dir.h"
#include "core/app/dispatch.h"
#include "devserver_fixture.h"
#include "pipeline_harness.h"
#include "wait_until.h"

namespace corvale {
namespace {

using testing::wait_until;

constexpr const char* FEEDBACK = "/ai/feedback";

class AnswerFeedbackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.last_error();
        context = std::make_unique<testing::ScriptedContext>(server.base_url(), dir.path());
        const std::string token = server.create_account("rater@example.com", "password123");
        ASSERT_FALSE(token.empty());
        context->sign_in(token);
        surface.feedback_enabled = true;
        last = json{{"question", "best sword?"},
                    {"answer", "The long one."},
                    {"mode", "build_loadout"},
                    {"game_name", "Elden Ring"}};
        status = std::make_unique<QLabel>();
        AnswerFeedbackContext ctx;
        // The explicit return type hands out a reference to the member; a deduced one would return
        // a copy.
        ctx.last_qa = [this]() -> const std::optional<json>& { return last; };
        ctx.surface = [this]() -> AskSurface* { return &surface; };
        ctx.status_label = [this] { return status.get(); };
        ctx.show_toast = [this](const std::string& text) { toasts.push_back(text); };
        ctx.api = [this] { return context->api(); };
        feedback = std::make_unique<AnswerFeedback>(std::move(ctx));
        // Done last, so requests made by the setup itself are not in the log a test reads.
        ASSERT_TRUE(server.clear_request_log());
    }
    // The wait runs here because the fixture's members, among them the context and the server, are
    // still alive; they are destroyed only after TearDown returns.
    void TearDown() override {
        feedback.reset();
        EXPECT_TRUE(wait_until([] { return workers_settled(); }, 30000));
    }
    // The counter adds up over a whole test and includes failed sends, so the second send in a
    // test has to wait for 2, not 1.
    bool replied(std::uint64_t n = 1) {
        return wait_until([&] { return feedback->replies() >= n; }, 30000);
    }
    // Body of the newest feedback request, or a null value when none was logged.
    nlohmann::json sent() {
        const auto log = server.request_log(FEEDBACK);
        return log.empty() ? nlohmann::json() : log.back()["body"];
    }
    // Returns the dialog open after the press, which may be one opened earlier, or null when there
    // is no finished answer to rate.
    FeedbackDialog* open_dialog() {
        feedback->_submit_feedback("down");
        return feedback->dialog();
    }

    testing::TempDir dir;
    testing::DevServer server;
    std::unique_ptr<testing::ScriptedContext> context;
    testing::ScriptedSurface surface{"expanded"};
    std::optional<json> last;
    std::unique_ptr<QLabel> status;
    std::vector<std::string> toasts;
    std::unique_ptr<AnswerFeedback> feedback;
};

TEST_F(AnswerFeedbackTest, ThumbsUpSendsTheExchangeAndDisablesTheButtons) {
    feedback->_submit_feedback("up");
    // Checked before any waiting: the buttons go off and the status changes inside the call
    // itself, so a second click cannot slip in before the reply.
    EXPECT_FALSE(surface.feedback_enabled);
    EXPECT_EQ(surface.feedback_status, "Sending...");
    // A newer answer finishing meanwhile does not change what is rated.
    last = json{{"question", "other"}, {"answer", "other"}, {"mode", "general"}};
    ASSERT_TRUE(replied());
    const auto body = sent();
    EXPECT_EQ(body["question"], "best sword?");
    EXPECT_EQ(body["answer"], "The long one.");
    EXPECT_EQ(body["mode"], "build_loadout");
    EXPECT_EQ(body["game_name"], "Elden Ring");
    EXPECT_EQ(body["rating"], "up");
    // A thumbs-up opens no dialog, so the description is sent as null, not as an empty string.
    EXPECT_TRUE(body["description"].is_null());
    EXPECT_EQ(status->text(), "Thanks for the feedback!");
    EXPECT_THAT(toasts, ::testing::ElementsAre("Thanks for the feedback!"));
    EXPECT_FALSE(surface.feedback_enabled);
}

TEST_F(AnswerFeedbackTest, TheDialogsWaysOutAndWhatEachSends) {
    struct Case {
        const char* name;
        std::string typed;
        std::function<void(FeedbackDialog*)> leave;
        // Null means the dialog was left without Send; an empty string means Send was pressed on
        // blank text. Sent text is trimmed and cut to 2000 characters, not bytes: 1999 letters
        // plus two accented ones make 2001 characters, and one accented letter survives although
        // the result takes 2001 bytes.
        nlohmann::json description;
    } cases[] = {
        {"close box", "typed but not sent", [](FeedbackDialog* d) { d->close(); }, nullptr},
        {"Skip", "x",
         [](FeedbackDialog* d) { QTest::mouseClick(d->skip_button(), Qt::LeftButton); }, nullptr},
        {"Escape", "x", [](FeedbackDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, nullptr},
        {"blank", "   \n\t ",
         [](FeedbackDialog* d) { QTest::mouseClick(d->send_button(), Qt::LeftButton); }, ""},
        {"long", "  " + std::string(2500, 'e') + "  ",
         [](FeedbackDialog* d) { QTest::mouseClick(d->send_button(), Qt::LeftButton); },
         std::string(2000, 'e')},
        {"accented", std::string(1999, 'a') + "\xC3\xA9\xC3\xA9",
         [](FeedbackDialog* d) { QTest::mouseClick(d->send_button(), Qt::LeftButton); },
         std::string(1999, 'a') + "\xC3\xA9"},
    };
    // The cases share one fixture and one log, so the expected number of replies and requests
    // grows by one per case.
    std::uint64_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FeedbackDialog* dialog = open_dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Tell us what went wrong");
        // Text is typed even where the way out discards it, so a null description proves that it
        // was dropped.
        dialog->text_box()->setPlainText(QString::fromStdString(c.typed));
        c.leave(dialog);
        ASSERT_TRUE(replied(++n));
        EXPECT_EQ(sent()["rating"], "down");
        EXPECT_EQ(sent()["description"], c.description);
        EXPECT_EQ(server.request_log(FEEDBACK).size(), n);
        // The next case needs a new dialog; a press while the old one is still there would return
        // the old one.
        ASSERT_TRUE(wait_until([&] { return feedback->dialog() == nullptr; }));
    }
}

TEST_F(AnswerFeedbackTest, PressingThumbsDownTwiceOpensOneDialog) {
    FeedbackDialog* first = open_dialog();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(open_dialog(), first);
    EXPECT_EQ(QApplication::topLevelWidgets().count(first), 1);
    // Counting by object name also finds a second dialog that was shown but never returned by the
    // accessor.
    int dialogs = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        dialogs += w->objectName() == "feedback_dialog" && w->isVisible();
    EXPECT_EQ(dialogs, 1);
    first->close();
    ASSERT_TRUE(replied());
    EXPECT_EQ(server.request_log(FEEDBACK).size(), 1u);
}

TEST_F(AnswerFeedbackTest, WithoutAFinishedAnswerNothingHappens) {
    last.reset();
    feedback->_submit_feedback("up");
    feedback->_submit_feedback("down");
    EXPECT_EQ(feedback->dialog(), nullptr);
    EXPECT_TRUE(surface.feedback_enabled);
    // Waiting for the workers first gives a request sent by mistake time to reach the log.
    EXPECT_TRUE(wait_until([] { return workers_settled(); }));
    EXPECT_TRUE(server.request_log(FEEDBACK).empty());
}

TEST_F(AnswerFeedbackTest, AFailedSendShowsTheServersTextOrTheFallback) {
    ASSERT_TRUE(server.queue({{"method", "POST"},
                              {"path", FEEDBACK},
                              {"status", 429},
                              {"body", {{"detail", "Slow down"}}}}));
    feedback->_submit_feedback("up");
    ASSERT_TRUE(replied());
    EXPECT_EQ(status->text(), "Slow down");
    // This body has no `detail` to show, so the text is built from the status code instead.
    ASSERT_TRUE(
        server.queue({{"method", "POST"}, {"path", FEEDBACK}, {"status", 500}, {"body", "oops"}}));
    feedback->_submit_feedback("up");
    ASSERT_TRUE(replied(2));
    EXPECT_EQ(status->text(), "Could not submit feedback (HTTP 500).");
    EXPECT_THAT(toasts,
                ::testing::ElementsAre("Slow down", "Could not submit feedback (HTTP 500)."));
}

// The server holds the reply well past the 15 s time-out (a loaded machine may end the call late):
// the main loop runs on meanwhile and the failure text arrives once the time-out ends the call.
TEST_F(AnswerFeedbackTest, AStallingServerEndsInTheTimeOutText) {
    ASSERT_TRUE(server.queue(
        {{"method", "POST"}, {"path", FEEDBACK}, {"stall_ms", 20000}, {"body", {{"ok", true}}}}));
    // Serves as the timer's context object: the callback is dropped if the label is destroyed
    // first.
    QLabel still_painting;
    feedback->_submit_feedback("up");
    // The loop is free: a timer fires while the request hangs.
    bool ticked = false;
    QTimer::singleShot(50, &still_painting, [&] { ticked = true; });
    ASSERT_TRUE(wait_until([&] { return ticked; }, 5000));
    // No reply is counted yet although the timer has fired, which shows that the request is
    // waiting off the main loop.
    EXPECT_EQ(feedback->replies(), 0u);
    EXPECT_EQ(surface.feedback_status, "Sending...");
    ASSERT_TRUE(replied());
    // Only the start is compared, as the rest describes the particular network error.
    EXPECT_THAT(status->text().toStdString(),
                ::testing::StartsWith("Could not reach the Companion server: "));
}

}  // namespace
}  // namespace corvale
