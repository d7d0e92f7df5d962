/*
 * Puts a stored conversation or a bookmarked question back into the chat through callbacks and the
 * conversation object in the context. Both paths first clear the current conversation and select
 * the entry's game, then fill in their own content and end by focusing the composer. Callbacks are
 * optional, and an unset one is skipped.
 */
#include "ui/history/reopen.h"

#include "core/codex/codex_json.h"
#include "core/conversation/history_store.h"
#include "ui/history/browser_text.h"

namespace corvale {

namespace {

using codex::text_field;

void start_over_in_game(const std::string& game, const ReopenContext& ctx) {
    if (ctx.clear_conversation)
        ctx.clear_conversation();
    // Without a `detected_game` callback the current game counts as empty, so a named game is
    // selected.
    const std::string current = ctx.detected_game ? ctx.detected_game() : "";
    if (!game.empty() && game != current && ctx.select_game)
        ctx.select_game(game);
}

}  // namespace

void reopen_conversation(const json& entry, const ReopenContext& ctx) {
    start_over_in_game(text_field(entry, "game_name"), ctx);
    // By now the old conversation has been cleared and the game switched; only restoring the turns
    // is skipped.
    if (ctx.conversation == nullptr)
        return;
    // Turns as the pipeline keeps them; a stored turn of the wrong shape is left out.
    json archive = json::array();
    for (const json& turn : history_store::entry_turns(entry)) {
        if (!turn.is_object())
            continue;
        const auto sources = turn.find("sources");
        std::string mode = text_field(turn, "mode");
        archive.push_back(
            {{"question", text_field(turn, "question")},
             {"answer", text_field(turn, "answer")},
             {"mode", mode.empty() ? std::string("general") : mode},
             {"sources", sources != turn.end() && sources->is_array() ? *sources : json::array()}});
    }
    json window = json::array();
    // Only the last CONVERSATION_WINDOW turns enter the history, without their mode. The
    // comparison keeps the unsigned subtraction from wrapping when there are fewer.
    const size_t from =
        archive.size() > CONVERSATION_WINDOW ? archive.size() - CONVERSATION_WINDOW : 0;
    for (size_t i = from; i < archive.size(); ++i)
        window.push_back({{"question", archive[i]["question"]},
                          {"answer", archive[i]["answer"]},
                          {"sources", archive[i]["sources"]}});
    // Counted before the move below empties `archive`; skipped turns are not included.
    const size_t turns = archive.size();
    ctx.conversation->_conversation_archive = std::move(archive);
    ctx.conversation->conversation_history = std::move(window);
    const std::string id = text_field(entry, "id");
    // An entry without an id resets the field, so the id of the earlier conversation does not stay
    // attached to these turns.
    if (id.empty())
        ctx.conversation->_history_conversation_id.reset();
    else
        ctx.conversation->_history_conversation_id = id;
    // Follows the assignments above so that the callback finds the restored turns in place.
    if (ctx.rebuild_thread)
        ctx.rebuild_thread();
    if (ctx.set_status)
        ctx.set_status(messages_in_conversation(turns));
    if (ctx.focus_composer)
        ctx.focus_composer();
}

// Restores the question alone, not the answer, and only places it in the composer; sending is left
// to the user.
void ask_bookmark_again(const json& bookmark, const ReopenContext& ctx) {
    start_over_in_game(text_field(bookmark, "game_name"), ctx);
    if (ctx.set_composer_text)
        ctx.set_composer_text(text_field(bookmark, "question"));
    if (ctx.focus_composer)
        ctx.focus_composer();
}

}  // namespace corvale
