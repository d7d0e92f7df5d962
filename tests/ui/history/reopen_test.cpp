/*
 * Checks how a stored conversation becomes the current one again, and how a bookmarked question is
 * put back to be asked. The reopen code works through a set of callbacks, wired here to a scripted
 * context and surface and to a real ask pipeline that talks to a local development server.
 * Callbacks that change the conversation are logged in order, while status, composer text and
 * focus are kept on the surface. One test goes on to send a question, so the request body and the
 * stored entry show what was really carried over.
 */
#include "ui/history/reopen.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../../support/store_writes.h"
#include "../../support/temp_dir.h"
#include "core/conversation/history_store.h"
#include "devserver_fixture.h"
#include "pipeline_harness.h"
#include "ui/conversation/ask_pipeline.h"
#include "wait_until.h"

namespace corvale {
namespace {

using testing::wait_until;

json stored_turn(int i) {
    return {{"question", "q" + std::to_string(i)},
            {"answer", "a" + std::to_string(i)},
            {"mode", "lore"},
            {"sources", json::array()}};
}

// The reopened conversation is what the next question is sent with: its game, and its turns as
// the history, and the answer extends the same stored entry.
class ReopenTest : public ::testing::Test {
  protected:
    // The order is forced: the context needs the address of a running server, signing in needs the
    // token of an account made there, and the pipeline is built on the finished context.
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.last_error();
        context = std::make_unique<testing::ScriptedContext>(server.base_url(), dir.path());
        const std::string token = server.create_account("reopen@example.com", "password123");
        ASSERT_FALSE(token.empty());
        context->sign_in(token);
        surface = std::make_unique<testing::ScriptedSurface>("compact");
        context->surface = surface.get();
        context->game = "Hades";
        pipeline = std::make_unique<AskPipeline>(*context);
        // Points into the context, so reopening and the pipeline work on the same conversation
        // state.
        reopen.conversation = &context->state;
        reopen.clear_conversation = [this] {
            steps.push_back("clear");
            pipeline->_clear_conversation();
        };
        reopen.detected_game = [this] { return context->game; };
        reopen.select_game = [this](const std::string& game) {
            // Changes what detected_game reports from then on, just as a real selection would.
            steps.push_back("game " + game);
            context->game = game;
        };
        reopen.rebuild_thread = [this] {
            steps.push_back("rebuild");
            surface->thread->rebuild(context->state._conversation_archive);
        };
        reopen.set_status = [this](const std::string& text) { surface->status = text; };
        reopen.set_composer_text = [this](const std::string& text) { surface->composer = text; };
        reopen.focus_composer = [this] { ++surface->focus_count; };
    }
    void TearDown() override {
        // The pipeline holds a reference to the context, so it goes first; workers are then waited
        // for while the context and server are still alive.
        pipeline.reset();
        EXPECT_TRUE(wait_until([] { return workers_settled(); }, 20000));
    }

    testing::TempDir dir;
    testing::DevServer server;
    std::unique_ptr<testing::ScriptedContext> context;
    std::unique_ptr<testing::ScriptedSurface> surface;
    std::unique_ptr<AskPipeline> pipeline;
    ReopenContext reopen;
    std::vector<std::string> steps;
};

TEST_F(ReopenTest, TheNextQuestionCarriesTheGameAndTheReopenedTurns) {
    json turns = json::array();
    // Eight turns are more than the six sent along with a question, so the cut can be seen.
    for (int i = 1; i <= 8; ++i)
        turns.push_back(stored_turn(i));
    const std::string id =
        history_store::save_conversation("", turns, "Elden Ring", context->history_file());
    const json entry = history_store::list_entries("", "", context->history_file())[0];
    reopen_conversation(entry, reopen);
    // Clearing has to come first, or it would wipe the turns just loaded; rebuilding comes last
    // because it draws from the filled archive.
    EXPECT_THAT(steps, ::testing::ElementsAre("clear", "game Elden Ring", "rebuild"));
    EXPECT_EQ(surface->status, "8 messages in this conversation");
    EXPECT_EQ(surface->focus_count, 1);
    EXPECT_EQ(context->state._conversation_archive.size(), 8u);
    // The archive keeps all eight turns for display, while the history for the next question keeps
    // only the last six.
    EXPECT_EQ(context->state.conversation_history.size(), 6u);
    EXPECT_EQ(context->state._history_conversation_id, id);

    // Empties the log so that the single request counted below is the one sent here.
    ASSERT_TRUE(server.clear_request_log());
    surface->composer = "and then?";
    pipeline->submit_question();
    ASSERT_TRUE(wait_until([&] { return !context->state._answer_in_flight; }));
    const auto log = server.request_log("/ai/ask/stream");
    ASSERT_EQ(log.size(), 1u);
    const auto& body = log[0]["body"];
    EXPECT_EQ(body["game_name"], "Elden Ring");
    ASSERT_EQ(body["history"].size(), 6u);
    // With eight turns and room for six, the first two drop out: the history runs from q3 to a8.
    EXPECT_EQ(body["history"][0]["question"], "q3");
    EXPECT_EQ(body["history"][5]["answer"], "a8");
    // The answer extended the same stored conversation.
    const json stored = history_store::list_entries("", "", context->history_file());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["id"], id);
    // Eight reopened turns and the new one, under the same id: no second entry was made.
    EXPECT_EQ(stored[0]["turns"].size(), 9u);
}

TEST_F(ReopenTest, TheSameGameIsNotSelectedAgainAndOddTurnsAreDropped) {
    const json entry = {
        {"id", "old"}, {"game_name", "Hades"}, {"turns", json::array({stored_turn(1), 5, "x"})}};
    reopen_conversation(entry, reopen);
    // The context already has Hades, so there is no game step. Of the three turns only the object
    // survives, hence the count of one.
    EXPECT_THAT(steps, ::testing::ElementsAre("clear", "rebuild"));
    EXPECT_EQ(surface->status, "1 message in this conversation");
    EXPECT_EQ(context->state._conversation_archive.size(), 1u);
}

TEST_F(ReopenTest, AskAgainPutsTheQuestionInTheComposerWithoutSending) {
    ASSERT_TRUE(server.clear_request_log());
    ask_bookmark_again({{"question", "best rune?"}, {"answer", "x"}, {"game_name", "Elden Ring"}},
                       reopen);
    // Nothing is rebuilt here: the old answer does not come back, only its question and game.
    EXPECT_THAT(steps, ::testing::ElementsAre("clear", "game Elden Ring"));
    EXPECT_EQ(surface->composer, "best rune?");
    EXPECT_EQ(surface->focus_count, 1);
    EXPECT_TRUE(server.request_log("/ai/ask/stream").empty());
}

}  // namespace
}  // namespace corvale
