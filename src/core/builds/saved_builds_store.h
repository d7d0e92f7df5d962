#pragma once
// The player's saved builds (saved_builds.json): one JSON array of entries, oldest first.
// Every operation sees the file as it is now, including a save not yet written (array_store.h);
// every change is queued for the store writer, which rewrites the file whole.
// All callers are on the UI thread, so there is no lock.

#include <filesystem>
#include <optional>
#include <string>

#include "core/app/config.h"

namespace corvale {

inline constexpr std::string_view UNTITLED_BUILD = "Untitled build";
inline constexpr std::string_view GENERAL_GAME = "General";

// Appends a new entry and saves; returns its id (also when the save failed, which is logged).
// Blank title/game become "Untitled build"/"General"; question and answer are kept as given.
// A null `sources` is stored as an empty array; null diagrams are stored as null.
std::string add_build(const std::string& title, const std::string& question,
                      const std::string& answer, const std::string& game_name = "",
                      const std::optional<json>& sources = std::nullopt,
                      const std::optional<json>& loadout_diagram = std::nullopt,
                      const std::optional<json>& talent_tree_diagram = std::nullopt,
                      const std::filesystem::path& file = config().SAVED_BUILDS_FILE);

// Every entry, newest first. A non-empty filter keeps entries whose game (missing counts as
// "General") equals it exactly, case included. Elements that are not objects are not listed.
json list_builds(const std::string& game_filter = "",
                 const std::filesystem::path& file = config().SAVED_BUILDS_FILE);

// Sets the trimmed title of the first entry with that id. False for a blank title (the file is
// not read) or an unknown id.
bool rename_build(const std::string& entry_id, const std::string& title,
                  const std::filesystem::path& file = config().SAVED_BUILDS_FILE);

// Sets title, game, question and answer (all trimmed) and edited_at on the first entry with that
// id; the loadout diagram is replaced only when one is given. False when the trimmed title or
// game is blank (nothing is read or written) or the id is unknown.
bool update_build(const std::string& entry_id, const std::string& title,
                  const std::string& game_name, const std::string& question,
                  const std::string& answer,
                  const std::optional<json>& loadout_diagram = std::nullopt,
                  const std::filesystem::path& file = config().SAVED_BUILDS_FILE);

// Removes every entry with that id. False, and no write, when none matched.
bool remove_build(const std::string& entry_id,
                  const std::filesystem::path& file = config().SAVED_BUILDS_FILE);

// How readers show an entry: a missing, non-text or empty title reads as "Untitled build"; a
// missing or non-text game as "General".
std::string saved_build_title(const json& entry);
std::string saved_build_game_name(const json& entry);

}  // namespace corvale
