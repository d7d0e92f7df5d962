#pragma once
// The answer service's roster of topic items for a game (the only topic asked for is
// "operators"), used instead of a planning call for bulk requests. Part of the answer-service
// client, kept beside the Codex that is its only user.

#include <string>
#include <string_view>

#include "core/app/config.h"
#include "core/services/auth_session.h"

namespace corvale::ai_client {

inline constexpr long CODEX_TOPICS_TIMEOUT_S = 30;

// (items, source, error): on success the body's `items` (records with `title` and `side`) and
// `source`, and an empty error; on failure empty items and source and the error text.
struct CodexTopics {
    json items = json::array();
    std::string source;
    std::string error;
};

CodexTopics codex_topics(std::string_view game_name, std::string_view topic,
                         ApiContext& ctx = default_api_context());

}  // namespace corvale::ai_client
