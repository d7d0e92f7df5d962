/*
 * Runs questions through the whole ask flow: a scripted surface supplies the composer text, the
 * pipeline posts it to a local streaming endpoint, and the answer lands in chat bubbles, the
 * conversation state and the history file. A test queues the server's replies, sends, then runs
 * the main loop until the in-flight flag drops. Where something must not happen, it also waits for
 * the workers to settle, because a stopped or dropped answer can still post to the main loop. The
 * bookmark toggle is covered here too, since it reads the state a finished answer leaves behind.
 */
#include "ui/conversation/ask_pipeline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "../../support/store_writes.h"
#include "../../support/temp_dir.h"
#include "core/app/json_store.h"
#include "devserver_fixture.h"
#include "pipeline_harness.h"
#include "ui/conversation/message_bookmark.h"
#include "wait_until.h"

namespace corvale {
namespace {

using testing::DevServer;
using testing::ScriptedContext;
using testing::ScriptedSurface;
using testing::TempDir;
using testing::wait_until;

constexpr const char* STREAM = "/ai/ask/stream";

// Streams the answer in two halves, "Hello there" as "Hello" and " there". The split counts bytes,
// so keep answers ASCII or a character may be cut in two.
nlohmann::json answer_script(const std::string& answer, int piece_delay_ms = 0) {
    return {{"method", "POST"},
            {"path", STREAM},
            {"pieces", {answer.substr(0, answer.size() / 2), answer.substr(answer.size() / 2)}},
            {"piece_delay_ms", piece_delay_ms},
            {"end", "done"}};
}

// Streams "p0 ", "p1 " and so on, which lets a test tell how far the answer got. The stream lasts
// roughly pieces times delay, about 1.2 s for 8 pieces at 150 ms; that is the time a test has to
// act in the middle of it.
nlohmann::json slow_script(int pieces, int delay_ms) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < pieces; ++i)
        list.push_back("p" + std::to_string(i) + " ");
    return {{"method", "POST"},
            {"path", STREAM},
            {"pieces", list},
            {"piece_delay_ms", delay_ms},
            {"end", "done"}};
}

class AskPipelineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.last_error();
        context = std::make_unique<ScriptedContext>(server.base_url(), dir.path());
        const std::string token = server.create_account("player@example.com", "password123");
        ASSERT_FALSE(token.empty());
        context->sign_in(token);
        surface = std::make_unique<ScriptedSurface>("compact");
        // The context holds a plain pointer that a test may redirect to another surface in
        // mid-stream; the fixture keeps ownership of this one.
        context->surface = surface.get();
        pipeline = std::make_unique<AskPipeline>(*context);
        // A fixed time lets the request body be compared exactly.
        pipeline->set_local_time_source([] { return std::string("Monday, fixed"); });
        ASSERT_TRUE(server.clear_request_log());
    }

    // The pipeline goes at once; its workers still use the context's session until they end.
    void TearDown() override {
        pipeline.reset();
        EXPECT_TRUE(settle());
    }

    // Every worker has ended and everything it posted has run or been dropped.
    static bool settle() {
        return wait_until([] { return workers_settled(); }, 20000);
    }

    // Idle means that no answer is awaited, not that the workers have ended: stopping an answer
    // clears the flag while its worker may still be running. Use settle() for the stronger
    // condition.
    bool idle() { return !context->state._answer_in_flight; }

    // Types and sends one question and waits for its end.
    void ask(const std::string& question) {
        surface->composer = question;
        pipeline->submit_question();
        // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
        ASSERT_TRUE(wait_until([&] { return idle(); })) << question;
    }

    // Requests to the stream endpoint, oldest first, so index 7 is the eighth question.
    nlohmann::json stream_log() { return server.request_log(STREAM); }

    // Null for an empty thread. Clearing the conversation drops the bubbles, so fetch the pointer
    // again afterwards.
    ChatBubble* last_bubble() {
        const auto& bubbles = surface->thread->bubbles();
        return bubbles.empty() ? nullptr : bubbles.back().data();
    }

    // Members are destroyed in reverse order, so the surface and the context go before the
    // directory and the server that the context was built on.
    DevServer server;
    TempDir dir;
    std::unique_ptr<ScriptedContext> context;
    std::unique_ptr<ScriptedSurface> surface;
    std::unique_ptr<AskPipeline> pipeline;
};

TEST_F(AskPipelineTest, EnterTwiceSendsOneQuestion) {
    // The delay between the pieces keeps the first answer in flight while the second press is
    // made.
    ASSERT_TRUE(server.queue(answer_script("Hello there", 100)));
    surface->composer = "Where do I go next?";
    pipeline->submit_question("compact");
    surface->composer = "Where do I go next?";  // typed again before the answer
    pipeline->submit_question("compact");
    EXPECT_FALSE(surface->composer_enabled);
    EXPECT_FALSE(surface->ask_enabled);
    EXPECT_TRUE(context->stop_visible);
    EXPECT_TRUE(context->expanded);
    ASSERT_TRUE(wait_until([&] { return idle(); }));

    // Both presses activate the surface but only one request is logged, so activation happens even
    // for a press that is then refused.
    EXPECT_THAT(context->activated, ::testing::ElementsAre("compact", "compact"));
    const nlohmann::json log = stream_log();
    ASSERT_EQ(log.size(), 1u);
    const nlohmann::json body = log[0]["body"];
    EXPECT_EQ(body["question"], "Where do I go next?");
    EXPECT_EQ(body["mode"], "general");
    EXPECT_EQ(body["use_search"], false);
    EXPECT_EQ(body["history"], nlohmann::json::array());
    EXPECT_EQ(body["local_time"], "Monday, fixed");
    EXPECT_TRUE(body["image_b64"].is_null());
    // One bubble for the question and one for the answer; the refused press added none.
    EXPECT_EQ(surface->thread->bubbles().size(), 2u);
    EXPECT_EQ(last_bubble()->text(), "Hello there");
    EXPECT_TRUE(surface->composer_enabled);
    EXPECT_TRUE(surface->ask_enabled);
    EXPECT_FALSE(context->stop_visible);
}

TEST_F(AskPipelineTest, BlankQuestionDoesNothing) {
    surface->composer = "  \t\n ";
    pipeline->submit_question();
    EXPECT_TRUE(idle());
    // The number still at 0 shows that a blank question is turned away before an answer is
    // started.
    EXPECT_EQ(context->state._answer_generation, 0);
    EXPECT_TRUE(surface->thread->bubbles().empty());
    EXPECT_TRUE(surface->composer_enabled);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(stream_log().empty());
}

TEST_F(AskPipelineTest, RequestCarriesModeSearchGameAndScreenshot) {
    context->game = "Elden Ring";
    context->screenshot = "aGVsbG8=";
    surface->screen = true;
    ASSERT_TRUE(server.queue(answer_script("Build it so")));
    ask("  best build for the latest patch  ");
    const nlohmann::json body = stream_log().at(0)["body"];
    // The surrounding spaces are trimmed before sending. The mode is derived from the wording,
    // here a request for a build.
    EXPECT_EQ(body["question"], "best build for the latest patch");
    EXPECT_EQ(body["mode"], "build_loadout");
    EXPECT_EQ(body["use_search"], true);
    EXPECT_EQ(body["game_name"], "Elden Ring");
    EXPECT_EQ(body["image_b64"], "aGVsbG8=");
    EXPECT_THAT(context->profile_choices,
                ::testing::ElementsAre(std::make_pair(std::string("Elden Ring"), true)));
    EXPECT_EQ(last_bubble()->mode_label()->text(), QString("BUILD / LOADOUT"));
    EXPECT_TRUE(surface->save_build_enabled);
    EXPECT_TRUE(surface->copy_enabled);
    EXPECT_TRUE(surface->feedback_enabled);
    // The game is kept with the exchange, so a later bookmark uses the game the answer was about.
    EXPECT_EQ(context->state._last_qa->at("game_name"), "Elden Ring");
}

TEST_F(AskPipelineTest, EighthRequestSendsExchangesTwoToSeven) {
    for (int i = 1; i <= 8; ++i)
        ASSERT_TRUE(server.queue(answer_script("answer " + std::to_string(i))));
    for (int i = 1; i <= 7; ++i)
        ask("question " + std::to_string(i));
    // The count is of exchanges, not bubbles: seven questions with their answers make 7.
    EXPECT_EQ(surface->status, "7 messages in this conversation");
    EXPECT_TRUE(surface->controls_visible);
    const json stored = *corvale::testing::written_json(context->history_file());
    ASSERT_EQ(stored.size(), 1u);
    // The file holds all seven turns, one more than a request carries as history.
    EXPECT_EQ(stored[0]["turns"].size(), 7u);

    ask("question 8");
    const nlohmann::json log = stream_log();
    ASSERT_EQ(log.size(), 8u);
    const nlohmann::json history = log[7]["body"]["history"];
    // Only the last six exchanges go along. For the eighth question that is 2 to 7: index 0 holds
    // question 2 and index 5 holds question 7.
    ASSERT_EQ(history.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(history[i]["question"], "question " + std::to_string(i + 2));
        EXPECT_EQ(history[i]["answer"], "answer " + std::to_string(i + 2));
        EXPECT_EQ(history[i].size(), 2u);  // question and answer only
    }
    // After the eighth answer the window for requests is still six long, while the archive has
    // kept all eight exchanges.
    EXPECT_EQ(context->state.conversation_history.size(), 6u);
    EXPECT_EQ(context->state._conversation_archive.size(), 8u);
}

TEST_F(AskPipelineTest, HistoryEntryIsCreatedOnFirstAnswerAndReplacedInPlace) {
    ASSERT_TRUE(server.queue(answer_script("first answer")));
    ASSERT_TRUE(server.queue(answer_script("second answer")));
    ask("one");
    EXPECT_EQ(surface->status, "");  // one exchange: no count yet
    EXPECT_TRUE(surface->feedback_row_visible);
    const json after_first = *corvale::testing::written_json(context->history_file());
    ASSERT_EQ(after_first.size(), 1u);
    const std::string id = after_first[0]["id"];
    // The state remembers the id of the stored entry; that is how the next answer finds the entry
    // to replace instead of adding another.
    EXPECT_EQ(context->state._history_conversation_id, id);
    EXPECT_EQ(after_first[0]["turns"].size(), 1u);

    ask("two");
    const json after_second = *corvale::testing::written_json(context->history_file());
    ASSERT_EQ(after_second.size(), 1u);
    EXPECT_EQ(after_second[0]["id"], id);
    ASSERT_EQ(after_second[0]["turns"].size(), 2u);
    EXPECT_EQ(after_second[0]["turns"][1]["answer"], "second answer");
    EXPECT_EQ(after_second[0]["turns"][1]["mode"], "general");
    EXPECT_EQ(surface->status, "2 messages in this conversation");

    // A new conversation starts a new entry.
    pipeline->_clear_conversation_and_notify();
    EXPECT_THAT(context->toasts, ::testing::ElementsAre("Started a new conversation."));
    // Clearing also forgets the last exchange, so nothing from the old conversation is left to
    // rate or bookmark.
    EXPECT_FALSE(context->state._last_qa.has_value());
    ASSERT_TRUE(server.queue(answer_script("third")));
    ask("three");
    // Two entries now: the cleared conversation stays in the file beside the new one.
    EXPECT_EQ(corvale::testing::written_json(context->history_file())->size(), 2u);
}

TEST_F(AskPipelineTest, ClearDuringStreamDropsTheLateAnswer) {
    // Replies are used in the order they were queued, so the slow script must come first to go to
    // the slow question.
    ASSERT_TRUE(server.queue(slow_script(8, 150)));
    ASSERT_TRUE(server.queue(answer_script("fresh answer")));
    surface->composer = "slow question";
    pipeline->submit_question();
    ChatBubble* slow = last_bubble();
    // Clearing has to hit a stream that has already delivered text, not a request still waiting
    // for its first piece.
    ASSERT_TRUE(wait_until([&] { return slow->state() == ChatBubble::State::Streaming; }));

    pipeline->_clear_conversation();
    EXPECT_TRUE(surface->thread->bubbles().empty());
    EXPECT_TRUE(surface->composer_enabled);
    ask("fresh question");  // can be sent at once
    ASSERT_EQ(surface->thread->bubbles().size(), 2u);
    EXPECT_EQ(last_bubble()->text(), "fresh answer");

    // The slow stream is not cancelled: its worker ends only after the stream did, and its
    // completion has then reached the main loop and been dropped.
    ASSERT_TRUE(settle());
    // Both requests reached the server, so the missing slow answer was dropped on arrival, not
    // left unsent.
    EXPECT_EQ(stream_log().size(), 2u);
    ASSERT_EQ(surface->thread->bubbles().size(), 2u);
    EXPECT_EQ(last_bubble()->text(), "fresh answer");
    // The late answer must not get into the new conversation's entry either: one entry, holding
    // the fresh exchange alone.
    const json stored = *corvale::testing::written_json(context->history_file());
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(stored[0]["turns"].size(), 1u);
    EXPECT_EQ(stored[0]["turns"][0]["question"], "fresh question");
    EXPECT_EQ(context->state._conversation_archive.size(), 1u);
}

TEST_F(AskPipelineTest, StopKeepsPartialTextAndNothingCompletes) {
    ASSERT_TRUE(server.queue(slow_script(10, 150)));
    surface->composer = "tell me a long story";
    pipeline->submit_question();
    const std::int64_t first_id = context->state._answer_generation;
    ChatBubble* bubble = last_bubble();
    // Waits for the second piece so that there is partial text to keep when the answer is stopped.
    ASSERT_TRUE(wait_until([&] { return bubble->text().find("p1") != std::string::npos; }));

    pipeline->interrupt_answer();
    EXPECT_EQ(bubble->state(), ChatBubble::State::Stopped);
    const std::string shown = bubble->text();
    // Only the start is compared, because more pieces may have been painted before the stop.
    EXPECT_THAT(shown, ::testing::StartsWith("p0 p1"));
    EXPECT_TRUE(idle());
    EXPECT_TRUE(surface->composer_enabled);
    EXPECT_TRUE(surface->ask_enabled);
    EXPECT_FALSE(context->stop_visible);

    ASSERT_TRUE(settle());  // whatever the stopped worker still posted has come and gone
    EXPECT_EQ(bubble->state(), ChatBubble::State::Stopped);
    EXPECT_EQ(bubble->text(), shown);
    EXPECT_TRUE(context->state._conversation_archive.empty());
    // No answer has completed in this test, so the history file has not even been created.
    EXPECT_FALSE(std::filesystem::exists(context->history_file()));

    ASSERT_TRUE(server.queue(answer_script("next")));
    ask("next question");
    // Stopping has to use up a number too, so that late posts from the stopped answer no longer
    // match. If the first answer was 1, the next send alone would make 2, which fails the check;
    // with the stop counted it is 3.
    EXPECT_GT(context->state._answer_generation, first_id + 1);
}

TEST_F(AskPipelineTest, FailureKeepsTheLastAnswerAndControlsStayDisabled) {
    ASSERT_TRUE(server.queue(answer_script("good answer")));
    ask("first");
    // A copy, to show that the failure below leaves the last good exchange as it was.
    const json last = *context->state._last_qa;

    ASSERT_TRUE(server.queue({{"method", "POST"},
                              {"path", STREAM},
                              {"pieces", {"par", "tial"}},
                              {"end", "error"},
                              {"error", "Model overloaded"}}));
    ask("second");
    ChatBubble* bubble = last_bubble();
    EXPECT_EQ(bubble->state(), ChatBubble::State::Failed);
    // The error text replaces the partial text that had already arrived.
    EXPECT_EQ(bubble->text(), "Model overloaded");
    EXPECT_EQ(*context->state._last_qa, last);
    EXPECT_EQ(context->state._conversation_archive.size(), 1u);
    // The buttons stay off although the last good exchange is still held, since the newest bubble
    // is a failure.
    EXPECT_FALSE(surface->copy_enabled);
    EXPECT_FALSE(surface->feedback_enabled);
    EXPECT_EQ(corvale::testing::written_json(context->history_file())->at(0)["turns"].size(), 1u);
}

TEST_F(AskPipelineTest, FailureTextsFromTheService) {
    struct Case {
        nlohmann::json script;
        std::string shown;
    };
    // A 401 shows the fixed session text and ignores the server's detail, a 429 shows the detail,
    // and a 503 whose body is not JSON falls back to the status code.
    const std::vector<Case> cases = {
        {{{"method", "POST"}, {"path", STREAM}, {"status", 401}, {"body", {{"detail", "x"}}}},
         SESSION_EXPIRED_TEXT},
        {{{"method", "POST"},
          {"path", STREAM},
          {"status", 429},
          {"body", {{"detail", "Slow down"}}}},
         "Slow down"},
        {{{"method", "POST"}, {"path", STREAM}, {"status", 503}, {"body", "<html>busy</html>"}},
         "Server error (HTTP 503)."},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(server.queue(c.script));
        ask("question");
        EXPECT_EQ(last_bubble()->state(), ChatBubble::State::Failed);
        EXPECT_EQ(last_bubble()->text(), c.shown);
    }
    // Three failures in a row leave no exchange behind, so none of them would be sent as history
    // later.
    EXPECT_TRUE(context->state._conversation_archive.empty());
}

TEST_F(AskPipelineTest, SignedOutShowsTheSessionText) {
    // A directory of its own and no sign_in call, so this context has no session while the
    // fixture's stays signed in.
    ScriptedContext signed_out(server.base_url(), dir / "other");
    signed_out.surface = surface.get();
    AskPipeline other(signed_out);
    surface->composer = "hello?";
    other.submit_question();
    // idle() looks at the fixture's own state, so this context's flag is read directly.
    ASSERT_TRUE(wait_until([&] { return !signed_out.state._answer_in_flight; }));
    EXPECT_EQ(last_bubble()->text(), SESSION_EXPIRED_TEXT);
    // The session text appears without a request: a question asked while signed out never reaches
    // the endpoint.
    EXPECT_TRUE(stream_log().empty());
    EXPECT_TRUE(settle());  // before this context's session goes
}

TEST_F(AskPipelineTest, ControlCharactersAndOddSourcesFromTheStreamAreSafe) {
    // The NUL is appended as a char because it would end a string literal. The space after \x07
    // matters too: the c that follows is a hex digit and would be read as part of the escape.
    const std::string piece = std::string("nul ") + '\0' + " ctl \x07 caf\xc3\xa9";
    ASSERT_TRUE(server.queue(
        {{"method", "POST"},
         {"path", STREAM},
         {"events",
          {{{"data", {{"delta", piece}}}},
           {{"data",
             {{"done", true},
              {"sources", {{{"title", "T"}}, {{"title", "U"}, {"age", "1 d"}}}}}}}}}}));
    ask("weird");
    ChatBubble* bubble = last_bubble();
    ASSERT_EQ(bubble->state(), ChatBubble::State::Finished);
    EXPECT_EQ(bubble->text(), piece);
    // Only the painted label loses the control characters, leaving the two spaces that stood
    // around each one. The bubble's text and the stored answer keep the piece unchanged.
    EXPECT_EQ(bubble->text_label()->text(), QString::fromUtf8("nul  ctl  café"));
    const auto stored = corvale::testing::written_json(context->history_file());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->at(0)["turns"][0]["answer"], piece);
    // Sources are stored as title, age and url, with an empty string for a field the stream left
    // out.
    EXPECT_EQ(stored->at(0)["turns"][0]["sources"],
              json::array({json::array({"T", "", ""}), json::array({"U", "1 d", ""})}));
    EXPECT_EQ(bubble->sources_toggle()->text(), QString::fromUtf8("Sources · 2  ▸"));
}

TEST_F(AskPipelineTest, SwitchingSurfacesMidStreamLandsTheAnswerInTheNewOne) {
    ScriptedSurface expanded("expanded");
    ASSERT_TRUE(server.queue(slow_script(6, 120)));
    surface->composer = "what is this";
    pipeline->submit_question();
    ChatBubble* old_bubble = last_bubble();
    ASSERT_TRUE(wait_until([&] { return old_bubble->state() == ChatBubble::State::Streaming; }));
    const std::string frozen = old_bubble->text();
    // The pipeline looks up the surface through the context while it runs, so the redirect takes
    // effect for the answer already on its way.
    context->surface = &expanded;
    ASSERT_TRUE(wait_until([&] { return idle(); }));

    EXPECT_EQ(old_bubble->state(), ChatBubble::State::Streaming);  // no more repaints there
    // The new thread gets the question as well as the answer, so the exchange is complete there.
    ASSERT_EQ(expanded.thread->bubbles().size(), 2u);
    EXPECT_EQ(expanded.thread->bubbles()[0]->text(), "what is this");
    ChatBubble* landed = expanded.thread->bubbles()[1];
    EXPECT_EQ(landed->state(), ChatBubble::State::Finished);
    EXPECT_EQ(landed->mode_label()->text(), QString("IDENTIFY"));
    // The pieces received before the switch are included, not just those that came after it.
    EXPECT_THAT(landed->text(), ::testing::StartsWith("p0 p1 p2 p3 p4 p5"));
    EXPECT_TRUE(expanded.composer_enabled);
}

TEST_F(AskPipelineTest, RepaintsAreRateLimitedAndShowTheNewestText) {
    nlohmann::json pieces = nlohmann::json::array();
    for (int i = 0; i < 400; ++i)
        pieces.push_back("w" + std::to_string(i) + " ");
    // 400 pieces at 2 ms take about 0.8 s. At 25 repaints a second that allows some 20, plus the
    // margin of 2, so painting once per piece would fail clearly.
    ASSERT_TRUE(server.queue(
        {{"method", "POST"}, {"path", STREAM}, {"pieces", pieces}, {"piece_delay_ms", 2}}));
    std::vector<std::pair<qint64, std::string>> repaints;
    QElapsedTimer clock;
    clock.start();
    pipeline->set_repaint_observer(
        [&](const std::string& text) { repaints.emplace_back(clock.elapsed(), text); });
    ask("stream fast");
    const double seconds = std::max(0.001, clock.elapsed() / 1000.0);
    ASSERT_FALSE(repaints.empty());
    // One repaint per 40 ms at most, give or take the first one.
    EXPECT_LE(repaints.size(), static_cast<size_t>(seconds * 25) + 2);
    // Text that never gets shorter shows that no older state is painted over a newer one.
    for (size_t i = 1; i < repaints.size(); ++i)
        EXPECT_GE(repaints[i].second.size(), repaints[i - 1].second.size());
    EXPECT_EQ(last_bubble()->state(), ChatBubble::State::Finished);
    const std::string final_text = last_bubble()->text();
    // The last piece must be there even if it arrived between two permitted repaints.
    EXPECT_THAT(final_text, ::testing::EndsWith("w399 "));
    const size_t painted = repaints.size();
    ASSERT_TRUE(settle());
    EXPECT_EQ(repaints.size(), painted);  // nothing after the end
}

TEST_F(AskPipelineTest, BookmarkToggleUsesTheLatestAnswersGameModeAndSources) {
    context->game = "Hades";
    ASSERT_TRUE(server.queue({{"method", "POST"},
                              {"path", STREAM},
                              {"pieces", {"Zagreus"}},
                              {"done", {{"sources", {{{"title", "Wiki"}, {"url", "u"}}}}}}}));
    ask("who is this");
    auto toast = [this](const std::string& text) { context->toasts.push_back(text); };
    // The pair being bookmarked differs from the last exchange, yet game, mode and sources are
    // taken from that last exchange. "Other" is only the fallback game, so it must not show up
    // here.
    EXPECT_TRUE(_toggle_message_bookmark("older question", "older answer", context->state, "Other",
                                         toast, context->bookmarks_file()));
    const json stored = *corvale::testing::written_json(context->bookmarks_file());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["question"], "older question");
    EXPECT_EQ(stored[0]["game_name"], "Hades");
    EXPECT_EQ(stored[0]["mode"], "enemy_id");
    EXPECT_EQ(stored[0]["sources"], json::array({json::array({"Wiki", "", "u"})}));
    // The same question and answer again removes the bookmark; the result is true after adding and
    // false after removing.
    EXPECT_FALSE(_toggle_message_bookmark("older question", "older answer", context->state, "Other",
                                          toast, context->bookmarks_file()));
    // Removing the last bookmark leaves an empty array in the file, not a missing file.
    EXPECT_EQ(*corvale::testing::written_json(context->bookmarks_file()), json::array());
    EXPECT_THAT(context->toasts,
                ::testing::ElementsAre("Saved to Bookmarks.", "Removed from Bookmarks."));

    // With no last exchange to read from, the fallback game is used and the mode becomes
    // "general".
    ConversationState fresh;
    EXPECT_TRUE(
        _toggle_message_bookmark("q", "a", fresh, "Other", toast, context->bookmarks_file()));
    const json without_last = *corvale::testing::written_json(context->bookmarks_file());
    EXPECT_EQ(without_last[0]["game_name"], "Other");
    EXPECT_EQ(without_last[0]["mode"], "general");
}

}  // namespace
}  // namespace corvale
