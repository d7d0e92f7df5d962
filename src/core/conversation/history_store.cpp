/*
 * Keeps conversations as one JSON array in a file, replaces them by id and searches their
 * questions and answers. A save rewrites the whole array and trims it from the front. A search
 * folds the needle once, then goes from entry to turn to field and stops at the first hit. An
 * entry without a `turns` array counts as a single turn both in the search and in entry_turns, and
 * the two must keep agreeing.
 */
#include "core/conversation/history_store.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "core/app/array_store.h"
#include "core/builds/uuid4.h"
#include "core/text/text_fold.h"

namespace corvale::history_store {

namespace fs = std::filesystem;

namespace {

constexpr const char* WHAT = "history";

std::string string_field(const json& entry, const char* key) {
    const auto found = entry.find(key);
    return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Whether `text` contains `folded_needle` once case-folded. ASCII text folds to its ASCII lower
// case, so it is compared byte by byte without building a folded copy.
bool folded_contains(std::string_view text, std::string_view folded_needle) {
    // One byte of 0x80 or above means the text is not plain ASCII and needs the full fold.
    bool ascii = true;
    for (const char c : text)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii)
        return fold_case(text).find(folded_needle) != std::string::npos;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    // Only the text is lowered, since the needle arrives folded: "BOSS" matches "os" at its second
    // letter.
    const auto found =
        std::search(text.begin(), text.end(), folded_needle.begin(), folded_needle.end(),
                    [&](char hay, char needle) { return lower(hay) == needle; });
    return found != text.end();
}

bool text_matches(const json& turn, const char* key, const std::string& folded_needle) {
    const auto found = turn.find(key);
    if (found == turn.end() || !found->is_string())
        return false;
    return folded_contains(found->get_ref<const std::string&>(), folded_needle);
}

// The needle must lie wholly within one field; words split between question and answer do not
// match.
bool turn_matches(const json& turn, const std::string& folded_needle) {
    return text_matches(turn, "question", folded_needle) ||
           text_matches(turn, "answer", folded_needle);
}

// Walks the turns as entry_turns() gives them, without copying them.
bool entry_matches(const json& entry, const std::string& folded_needle) {
    const auto found = entry.find("turns");
    if (found == entry.end() || !found->is_array())
        return turn_matches(entry, folded_needle);
    for (const json& turn : *found) {
        if (turn.is_object() && turn_matches(turn, folded_needle))
            return true;
    }
    // An empty `turns` array ends here too, so such an entry is listed without a search text but
    // never found by one.
    return false;
}

}  // namespace

// Returns copies, so changing them does not change the entry. Anything but an object has no turns.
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
    json entries = take_entries(file, stored);
    // The caller has to pass the returned id with its next save, or the same conversation is
    // stored a second time.
    const std::string id = conversation_id.empty() ? new_uuid4() : conversation_id;

    json entry = json::object();
    entry["id"] = id;
    entry["kind"] = "conversation";
    // An array is stored even for bad input, because an entry without one would be read as a
    // single turn itself.
    entry["turns"] = turns.is_array() ? turns : json::array();
    entry["game_name"] = game_name;
    entry["timestamp"] = unix_time_now();

    bool replaced = false;
    for (json& existing : entries) {
        if (existing.is_object() && string_field(existing, "id") == id) {
            // Keeps its place in the array while its timestamp becomes that of this save. The loop
            // must stop here, since `entry` has been moved from.
            existing = std::move(entry);
            replaced = true;
            break;
        }
    }
    if (!replaced)
        entries.push_back(std::move(entry));
    // Drops the entries created longest ago, however recently they grew: 302 entries lose the
    // first 2.
    if (entries.size() > MAX_HISTORY_ENTRIES)
        entries.erase(entries.begin(),
                      entries.begin() + static_cast<long>(entries.size() - MAX_HISTORY_ENTRIES));
    write_store_array(file, stored, std::move(entries), WHAT);
    return id;
}

json list_entries(const std::string& game_filter, const std::string& search_text,
                  const fs::path& file) {
    const StoredArray stored = read_store_array(file);
    const std::string needle = fold_case(search_text);
    json result = json::array();
    const json& entries = stored.entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const json& entry = *it;
        if (!entry.is_object())
            continue;
        // The game name must match exactly, case included, unlike the search text.
        if (!game_filter.empty() && string_field(entry, "game_name") != game_filter)
            continue;
        if (!needle.empty() && !entry_matches(entry, needle))
            continue;
        result.push_back(entry);
    }
    return result;
}

std::vector<std::string> list_known_games(const fs::path& file) {
    return known_game_names(file);
}

void clear_all(const fs::path& file) {
    // Read only because the write needs the stored state; its entries are dropped.
    const StoredArray stored = read_store_array(file);
    write_store_array(file, stored, json::array(), WHAT);
}

}  // namespace corvale::history_store
