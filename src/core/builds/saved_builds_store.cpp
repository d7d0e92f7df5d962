/*
 * Adds, lists, renames, updates and removes entries in a JSON array that is kept in one file. Each
 * change reads the array into a StoredArray, takes the entries out of it as a local json value,
 * edits that value and passes both to save_library. Lookups run before the entries are taken, so a
 * rejected call ends without a save. No state is held here between calls, and entries are matched
 * by their text id.
 */
#include "core/builds/saved_builds_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "core/app/array_store.h"
#include "core/app/json_store.h"
#include "core/builds/trim_text.h"
#include "core/builds/uuid4.h"

namespace corvale {

namespace fs = std::filesystem;

namespace {

// Takes the array by value and moves it on, so callers hand over their edited entries and must not
// use them afterwards.
void save_library(const fs::path& file, const StoredArray& library, json entries) {
    write_store_array(file, library, std::move(entries), "builds");
}

bool has_id(const json& entry, const std::string& entry_id) {
    if (!entry.is_object())
        return false;
    auto id = entry.find("id");
    // The type check has to come before get_ref, which throws when the stored id is not a string.
    // An entry with the number 7 as its id does not match "7".
    return id != entry.end() && id->is_string() && id->get_ref<const std::string&>() == entry_id;
}

// The position of the first entry with that id, if any.
std::optional<size_t> find_id(const json& entries, const std::string& entry_id) {
    for (size_t i = 0; i < entries.size(); ++i) {
        if (has_id(entries[i], entry_id))
            return i;
    }
    return std::nullopt;
}

json value_or_null(const std::optional<json>& value) {
    return value ? *value : json(nullptr);
}

}  // namespace

std::string saved_build_title(const json& entry) {
    if (entry.is_object()) {
        auto title = entry.find("title");
        if (title != entry.end() && title->is_string() &&
            !title->get_ref<const std::string&>().empty())
            return title->get<std::string>();
    }
    return std::string(UNTITLED_BUILD);
}

// Only a missing or non-text game falls back. A game stored as "" is returned as "", unlike an
// empty title, so a "General" filter in list_builds does not match it.
std::string saved_build_game_name(const json& entry) {
    if (entry.is_object()) {
        auto game = entry.find("game_name");
        if (game != entry.end() && game->is_string())
            return game->get<std::string>();
    }
    return std::string(GENERAL_GAME);
}

std::string add_build(const std::string& title, const std::string& question,
                      const std::string& answer, const std::string& game_name,
                      const std::optional<json>& sources,
                      const std::optional<json>& loadout_diagram,
                      const std::optional<json>& talent_tree_diagram, const fs::path& file) {
    StoredArray library = read_store_array(file);
    const std::string clean_title = trim_text(title);
    const std::string clean_game = trim_text(game_name);

    json entry = json::object();
    entry["id"] = new_uuid4();
    entry["title"] = clean_title.empty() ? std::string(UNTITLED_BUILD) : clean_title;
    entry["game_name"] = clean_game.empty() ? std::string(GENERAL_GAME) : clean_game;
    entry["question"] = question;
    entry["answer"] = answer;
    // An absent optional and a JSON null both end up as an empty array; other values are stored as
    // they come.
    entry["sources"] = sources && !sources->is_null() ? *sources : json::array();
    entry["loadout_diagram"] = value_or_null(loadout_diagram);
    entry["talent_tree_diagram"] = value_or_null(talent_tree_diagram);
    entry["timestamp"] = unix_time_now();

    // Copied out before the entry is moved into the array, since the moved-from entry can no
    // longer supply it.
    const std::string id = entry["id"].get<std::string>();
    json entries = take_entries(file, library);
    entries.push_back(std::move(entry));
    save_library(file, library, std::move(entries));
    return id;
}

json list_builds(const std::string& game_filter, const fs::path& file) {
    const StoredArray library = read_store_array(file);
    json listed = json::array();
    const json& entries = library.entries();
    // add_build appends at the end, so walking backwards gives the newest first: A, B, C in the
    // file are listed as C, B, A. Edits leave an entry in its place and do not change this order.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (!it->is_object())
            continue;
        if (!game_filter.empty() && saved_build_game_name(*it) != game_filter)
            continue;
        listed.push_back(*it);
    }
    return listed;
}

bool rename_build(const std::string& entry_id, const std::string& title, const fs::path& file) {
    const std::string clean_title = trim_text(title);
    if (clean_title.empty())
        return false;
    StoredArray library = read_store_array(file);
    const std::optional<size_t> index = find_id(library.entries(), entry_id);
    if (!index)
        return false;
    // The index was found in library.entries() and is applied to the taken array, so both must
    // have the same order.
    json entries = take_entries(file, library);
    entries[*index]["title"] = clean_title;
    save_library(file, library, std::move(entries));
    return true;
}

bool update_build(const std::string& entry_id, const std::string& title,
                  const std::string& game_name, const std::string& question,
                  const std::string& answer, const std::optional<json>& loadout_diagram,
                  const fs::path& file) {
    const std::string clean_title = trim_text(title);
    const std::string clean_game = trim_text(game_name);
    if (clean_title.empty() || clean_game.empty())
        return false;
    StoredArray library = read_store_array(file);
    const std::optional<size_t> index = find_id(library.entries(), entry_id);
    if (!index)
        return false;
    json entries = take_entries(file, library);
    json& entry = entries[*index];
    entry["title"] = clean_title;
    entry["game_name"] = clean_game;
    entry["question"] = trim_text(question);
    entry["answer"] = trim_text(answer);
    // Neither an absent diagram nor a JSON null touches the stored one, so this function cannot
    // clear a diagram.
    if (loadout_diagram && !loadout_diagram->is_null())
        entry["loadout_diagram"] = *loadout_diagram;
    // The creation time in "timestamp" stays as it was; sources and the talent tree diagram are
    // left alone too.
    entry["edited_at"] = unix_time_now();
    save_library(file, library, std::move(entries));
    return true;
}

bool remove_build(const std::string& entry_id, const fs::path& file) {
    StoredArray library = read_store_array(file);
    if (!find_id(library.entries(), entry_id))
        return false;
    json kept = take_entries(file, library);
    // remove_if moves the kept entries to the front in their old order and erase cuts off the
    // rest: ids a, b, a with "a" removed leave just b.
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](const json& entry) { return has_id(entry, entry_id); }),
               kept.end());
    save_library(file, library, std::move(kept));
    return true;
}

}  // namespace corvale
