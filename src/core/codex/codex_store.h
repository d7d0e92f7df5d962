#pragma once
// One JSON file per game in the codex folder, named slugify(game) + ".json". A save is queued for
// the store writer (store_writer.h) and replaces the file whole (last save wins); until it is
// written, loads and listings see the queued document. Otherwise every load reads the file.
// Each operation takes the folder explicitly or defaults to config().CODEX_DIR.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/config.h"

namespace corvale::codex {

// Files nested deeper than this are treated as unreadable, so that later writes of the document
// cannot exhaust the stack.
inline constexpr std::size_t MAX_WIKI_NESTING = 512;

// Longer slugs are cut and given a digest of the whole in file names.
inline constexpr std::size_t MAX_WIKI_SLUG_BYTES = 120;

// The game's file. The slug holds only a-z, 0-9 and hyphens, so the path never leaves `folder`;
// names Windows keeps for devices (con, nul, com1, ...) get "-codex" added.
std::filesystem::path wiki_path(std::string_view game, const std::filesystem::path& folder);

// The stored document, or nothing when there is no file or it cannot be read (a warning is
// logged for a file that exists but is unreadable, corrupt or not an object).
std::optional<json> load_wiki(std::string_view game, const std::filesystem::path& folder);
std::optional<json> load_wiki(std::string_view game);

// Writes the document under its `game`; does nothing when that is absent or empty. A failure
// is logged and not reported further.
void save_wiki(const json& wiki, const std::filesystem::path& folder);
void save_wiki(const json& wiki);

// True when a file was removed.
bool delete_wiki(std::string_view game, const std::filesystem::path& folder);
bool delete_wiki(std::string_view game);

// The `game` names of all readable stored wikis, in code-point order.
std::vector<std::string> list_wiki_games(const std::filesystem::path& folder);
std::vector<std::string> list_wiki_games();

// Every readable stored wiki whose file is the one its `game` names, in list_wiki_games order.
// A file holding another game's name is left out: it could not be opened by that name.
std::vector<json> list_wikis(const std::filesystem::path& folder);

}  // namespace corvale::codex
