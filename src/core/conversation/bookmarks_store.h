#pragma once
// Answers the user chose to keep, in bookmarks.json: oldest first, without limit. An answer is
// bookmarked when a bookmark holds its exact question and answer texts. Every call sees the file as
// it is now (parsed again only when it changed, see array_store.h), including a save not yet
// written; a change is queued for the store writer, which rewrites the file whole.
// Called from the main thread only.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/app/config.h"

namespace corvale::bookmarks_store {

// Appends a bookmark and returns its new id (also when the write failed, which is logged).
std::string add_bookmark(const std::string& question, const std::string& answer,
                         const std::string& game_name = "", const std::string& mode = "general",
                         const json& sources = json::array(),
                         const std::filesystem::path& file = config().BOOKMARKS_FILE);

// Removes every bookmark with that id; nothing is written when none matched.
void remove_bookmark(const std::string& entry_id,
                     const std::filesystem::path& file = config().BOOKMARKS_FILE);

// Bookmarks newest first; a non-empty filter keeps those whose game_name equals it exactly.
json list_bookmarks(const std::string& game_filter = "",
                    const std::filesystem::path& file = config().BOOKMARKS_FILE);

std::vector<std::string> list_known_games(
    const std::filesystem::path& file = config().BOOKMARKS_FILE);

// The id of the first bookmark, in file order, whose question and answer equal these exactly.
std::optional<std::string> is_bookmarked(
    const std::string& question, const std::string& answer,
    const std::filesystem::path& file = config().BOOKMARKS_FILE);

}  // namespace corvale::bookmarks_store
