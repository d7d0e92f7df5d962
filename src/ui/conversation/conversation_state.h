#pragma once
// The conversation state the controller owns and the ask pipeline changes, on the main thread
// only.

#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/app/config.h"
#include "core/services/cancel_signal.h"
#include "ui/conversation/chat_bubble.h"
#include "ui/conversation/chat_thread.h"

namespace corvale {

inline constexpr size_t CONVERSATION_WINDOW = 6;

struct ConversationState {
    // The context window: at most 6 {question, answer, sources}, oldest first.
    json conversation_history = json::array();
    // Every completed {question, answer, mode, sources} of this conversation.
    json _conversation_archive = json::array();
    std::optional<std::string> _history_conversation_id;
    // {question, answer, mode, game_name, sources, loadout_diagram, talent_tree_diagram}.
    std::optional<json> _last_qa;
    std::int64_t _answer_generation = 0;
    bool _answer_in_flight = false;
    std::shared_ptr<CancelSignal> _answer_cancel_event;
    QPointer<ChatBubble> _active_answer_bubble;
    QPointer<ChatThread> _active_answer_thread;
};

}  // namespace corvale
