#pragma once
// Taking a stored conversation or a bookmark back into the chat.

#include <functional>
#include <string>

#include "core/app/config.h"
#include "ui/conversation/conversation_state.h"

namespace corvale {

struct ReopenContext {
    ConversationState* conversation = nullptr;
    std::function<void()> clear_conversation;  // _clear_conversation
    std::function<std::string()> detected_game;
    // Selects a game as if the player had chosen it.
    std::function<void(const std::string&)> select_game;
    // Rebuilds the active chat thread from the archive.
    std::function<void()> rebuild_thread;
    std::function<void(const std::string&)> set_status;
    std::function<void(const std::string&)> set_composer_text;
    std::function<void()> focus_composer;
};

// Starts over, switches to the entry's game when it differs, and makes its turns the archive
// (the last six the context window) and its id the conversation the next answer extends.
void reopen_conversation(const json& entry, const ReopenContext& ctx);

// Starts over, switches to the bookmark's game when it differs, and puts its question in the
// composer without sending it.
void ask_bookmark_again(const json& bookmark, const ReopenContext& ctx);

}  // namespace corvale
