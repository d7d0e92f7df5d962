/*
 * Keeps bookmarks as one JSON array in a file, newest at the end. Changes read the array, take its
 * entries out, alter them and hand the whole array back for writing, while the queries only walk
 * the entries. Elements that are not objects are left out of query results but survive a rewrite.
 */
#include "core/conversation/bookmarks_store.h"

#include <algorithm>
#include <set>

#include "core/app/array_store.h"
#include "core/builds/uuid4.h"
#include "core/conversation/sources.h"

namespace corvale::bookmarks_store {

namespace fs = std::filesystem;

namespace {

constexpr const char* WHAT = "bookmarks";

// A missing or non-string value reads as empty, so such an entry never passes a non-empty game
// filter.
std::string string_field(const json& entry, const char* key) {
    const auto found = entry.find(key);
    return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

std::string add_bookmark(const std::string& question, const std::string& answer,
                         const std::string& game_name, const std::string& mode, const json& sources,
                         const fs::path& file) {
    StoredArray stored = read_store_array(file);
    const std::string id = new_uuid4();
    json entry = json::object();
    entry["id"] = id;
    entry["question"] = question;
    entry["answer"] = answer;
    entry["game_name"] = game_name;
    entry["mode"] = mode.empty() ? "general" : mode;
    entry["sources"] = normalized_sources(sources);
    entry["timestamp"] = unix_time_now();
    // `stored` comes from the read, gives up its entries here and is then passed on to the write,
    // so the three calls keep this order.
    json entries = take_entries(file, stored);
    entries.push_back(std::move(entry));
    write_store_array(file, stored, std::move(entries), WHAT);
    return id;
}

void remove_bookmark(const std::string& entry_id, const fs::path& file) {
    const auto has_id = [&](const json& entry) {
        return entry.is_object() && string_field(entry, "id") == entry_id;
    };
    StoredArray stored = read_store_array(file);
    // Looks first without taking the entries, so an unknown id costs no rewrite.
    if (std::none_of(stored.entries().begin(), stored.entries().end(), has_id))
        return;
    json kept = take_entries(file, stored);
    // remove_if moves the kept entries forward in their old order, and erase drops the leftover
    // tail.
    kept.erase(std::remove_if(kept.begin(), kept.end(), has_id), kept.end());
    write_store_array(file, stored, std::move(kept), WHAT);
}

json list_bookmarks(const std::string& game_filter, const fs::path& file) {
    const StoredArray stored = read_store_array(file);
    json result = json::array();
    const json& entries = stored.entries();
    // add_bookmark appends, so walking backwards gives newest first.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (!it->is_object())
            continue;
        if (!game_filter.empty() && string_field(*it, "game_name") != game_filter)
            continue;
        result.push_back(*it);
    }
    return result;
}

std::vector<std::string> list_known_games(const fs::path& file) {
    return known_game_names(file);
}

std::optional<std::string> is_bookmarked(const std::string& question, const std::string& answer,
                                         const fs::path& file) {
    const StoredArray stored = read_store_array(file);
    for (const json& entry : stored.entries()) {
        if (!entry.is_object())
            continue;
        const auto q = entry.find("question");
        const auto a = entry.find("answer");
        // get_ref throws on a value of another type, so the string checks must come first. It
        // compares in place, without copying long answers.
        if (q != entry.end() && a != entry.end() && q->is_string() && a->is_string() &&
            q->get_ref<const std::string&>() == question &&
            a->get_ref<const std::string&>() == answer)
            return string_field(entry, "id");
    }
    return std::nullopt;
}

}  // namespace corvale::bookmarks_store
