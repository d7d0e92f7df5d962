#include "core/conversation/history_store.h"

#include <set>

#include "core/builds/uuid4.h"
#include "core/app/array_store.h"
#include "core/conversation/text_fold.h"

namespace corvale::history_store {

namespace fs = std::filesystem;

namespace {

constexpr const char* WHAT = "history";

std::string string_field(const json& entry, const char* key) {
    const auto found = entry.find(key);
    return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool text_matches(const json& turn, const char* key, const std::string& folded_needle) {
    const auto found = turn.find(key);
    if (found == turn.end() || !found->is_string())
        return false;
    return fold_case(found->get_ref<const std::string&>()).find(folded_needle) != std::string::npos;
}

bool entry_matches(const json& entry, const std::string& folded_needle) {
    for (const json& turn : entry_turns(entry)) {
        if (text_matches(turn, "question", folded_needle) ||
            text_matches(turn, "answer", folded_needle))
            return true;
    }
    return false;
}

}  // namespace

json entry_turns(const json& entry) {
    json turns = json::array();
    if (!entry.is_object())
        return turns;
    const auto found = entry.find("turns");
    if (found == entry.end() || !found->is_array()) {
        turns.push_back(entry);
        return turns;
    }
    for (const json& turn : *found) {
        if (turn.is_object())
            turns.push_back(turn);
    }
    return turns;
}

std::string save_conversation(const std::string& conversation_id, const json& turns,
                              const std::string& game_name, const fs::path& file) {
    StoredArray stored = read_store_array(file);
    const std::string id = conversation_id.empty() ? new_uuid4() : conversation_id;

    json entry = json::object();
    entry["id"] = id;
    entry["kind"] = "conversation";
    entry["turns"] = turns.is_array() ? turns : json::array();
    entry["game_name"] = game_name;
    entry["timestamp"] = unix_time_now();

    json entries = stored.entries;
    bool replaced = false;
    for (json& existing : entries) {
        if (existing.is_object() && string_field(existing, "id") == id) {
            existing = entry;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        entries.push_back(std::move(entry));
    if (entries.size() > MAX_HISTORY_ENTRIES)
        entries.erase(entries.begin(),
                      entries.begin() + static_cast<long>(entries.size() - MAX_HISTORY_ENTRIES));
    write_store_array(file, stored, entries, WHAT);
    return id;
}

json list_entries(const std::string& game_filter, const std::string& search_text,
                  const fs::path& file) {
    const StoredArray stored = read_store_array(file);
    const std::string needle = fold_case(search_text);
    json result = json::array();
    for (auto it = stored.entries.rbegin(); it != stored.entries.rend(); ++it) {
        const json& entry = *it;
        if (!entry.is_object())
            continue;
        if (!game_filter.empty() && string_field(entry, "game_name") != game_filter)
            continue;
        if (!needle.empty() && !entry_matches(entry, needle))
            continue;
        result.push_back(entry);
    }
    return result;
}

std::vector<std::string> list_known_games(const fs::path& file) {
    std::set<std::string> games;
    for (const json& entry : read_store_array(file).entries) {
        if (!entry.is_object())
            continue;
        std::string game = string_field(entry, "game_name");
        if (!game.empty())
            games.insert(std::move(game));
    }
    return {games.begin(), games.end()};
}

void clear_all(const fs::path& file) {
    write_store_array(file, read_store_array(file), json::array(), WHAT);
}

}  // namespace corvale::history_store
