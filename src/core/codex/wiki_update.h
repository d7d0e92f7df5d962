#pragma once
// Load-modify-save of one stored wiki under that wiki's lock. Everything that changes a stored
// wiki while others may change it too (the workspace's detail view and its population run, the
// reader) goes through here, so no save is built from a copy older than the last one.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/app/config.h"

namespace corvale::codex {

// A stored wiki as the workspace reads it: the document, or a problem text for the status line
// when the game's file is there but cannot be used (unreadable and set aside, a folder in its
// place, or a document of another game that a save would write elsewhere).
struct CheckedWiki {
    std::optional<json> wiki;
    std::string problem;
};
CheckedWiki load_wiki_checked(std::string_view game, const std::filesystem::path& folder);

// The lock of one wiki file, made on first use and kept for the process's life.
std::mutex& wiki_lock(const std::filesystem::path& file);

// Under the wiki's lock: loads the stored wiki (nothing when there is none), hands it to
// `change`, and saves it when `change` returns true and leaves a wiki. Returns the wiki as it
// stands afterwards. A file with a problem (see load_wiki_checked) is left alone: nothing is
// changed and nothing returned. Blocks on the file: for workers.
std::optional<json> update_wiki(std::string_view game, const std::filesystem::path& folder,
                                const std::function<bool(std::optional<json>& wiki)>& change);

// The stored wiki with the changes one editor made from `base` to `mine`: pages `mine` added or
// changed replace the stored ones, pages it removed go, and categories and other keys it changed
// are taken from it; everything else keeps what `stored` holds (changes saved by others). When
// `mine` reordered pages, its order is kept and pages only `stored` has follow their stored
// predecessor.
json merge_wiki_changes(const json& base, const json& mine, const json& stored);

}  // namespace corvale::codex
