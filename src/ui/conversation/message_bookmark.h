#pragma once
// The bookmark toggle behind the star of every answer bubble.

#include <filesystem>
#include <functional>
#include <string>

#include "ui/conversation/conversation_state.h"

namespace corvale {

// Removes the bookmark of exactly this question and answer, or adds one with the game, mode and
// sources of the last finished answer (without one: `detected_game`, "general", none). Shows
// "Removed from Bookmarks." or "Saved to Bookmarks." and returns whether it is now bookmarked.
bool _toggle_message_bookmark(const std::string& question, const std::string& answer,
                              const ConversationState& state, const std::string& detected_game,
                              const std::function<void(const std::string&)>& show_toast,
                              const std::filesystem::path& bookmarks_file);

}  // namespace corvale
