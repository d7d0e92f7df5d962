#pragma once
// Every conversation, stored automatically in history.json: one entry per conversation that grows
// with each answer, oldest created first, at most MAX_HISTORY_ENTRIES. Every call sees the file as
// it is now (parsed again only when it changed, see array_store.h), including a save not yet
// written; a change is queued for the store writer, which rewrites the file whole.
// Called from the main thread only.

#include <filesystem>
#include <string>
#include <vector>

#include "core/app/config.h"

namespace corvale::history_store {

inline constexpr size_t MAX_HISTORY_ENTRIES = 300;

// Creates or replaces (in place) the conversation entry and returns its id: `conversation_id`, or
// a new UUID when that is empty. The id is returned even when the write failed.
std::string save_conversation(const std::string& conversation_id, const json& turns,
                              const std::string& game_name = "",
                              const std::filesystem::path& file = config().HISTORY_FILE);

// Entries newest first. A non-empty `game_filter` keeps entries whose game_name equals it; a
// non-empty `search_text` keeps entries with a turn whose question or answer contains it, both
// case-folded. Elements that are not objects are skipped.
json list_entries(const std::string& game_filter = "", const std::string& search_text = "",
                  const std::filesystem::path& file = config().HISTORY_FILE);

// The distinct non-empty game names, sorted by code point.
std::vector<std::string> list_known_games(
    const std::filesystem::path& file = config().HISTORY_FILE);

void clear_all(const std::filesystem::path& file = config().HISTORY_FILE);

// The turns of an entry: its `turns` objects, or for an entry of an earlier version (no `turns`
// array) the entry itself as the one turn.
json entry_turns(const json& entry);

}  // namespace corvale::history_store
