/*
 * Keeps per-game preferences in one JSON document that is read, changed in memory and written back
 * as a whole. Each reading or changing function starts from `load_profiles`, and the changing ones
 * end with `save_profiles`. The overloads without a path take it from the configuration.
 */
#include "core/game/game_profiles.h"

#include <algorithm>
#include <cstdio>

#include "core/app/json_store.h"

namespace corvale {

namespace {

// A few bytes per game; anything this large is not ours.
constexpr std::uintmax_t MAX_PROFILES_BYTES = 4ull * 1024 * 1024;

// The result is an object in every case, so callers can look up and insert keys without checking
// its type.
json load_profiles(const std::filesystem::path& file) {
    JsonDocument document = read_json_document(file, MAX_PROFILES_BYTES);
    // A damaged document is kept aside, never overwritten by the next save.
    if (document.damaged || (document.value && !document.value->is_object())) {
        // A value here is the error text of a failed attempt; the caller gets an empty set of
        // profiles either way.
        if (auto error = keep_aside(file, "game profiles")) {
            std::printf("[WARNING] %s\n", error->c_str());
            std::fflush(stdout);
        }
        return json::object();
    }
    if (!document.value)
        return json::object();
    return std::move(*document.value);
}

// A failed save is only logged; callers get no sign of it.
void save_profiles(const json& profiles, const std::filesystem::path& file) {
    if (auto error = atomic_write_json(file, profiles)) {
        std::printf("[WARNING] Could not save game profiles: %s\n", error->c_str());
        std::fflush(stdout);
    }
}

}  // namespace

const json& DEFAULT_GAME_PROFILE() {
    // Built on the first call and shared afterwards, so it does not depend on the order in which
    // globals are initialised.
    static const json profile = {{"default_include_screen", false}};
    return profile;
}

json get_profile(const std::string& game_name, const std::filesystem::path& file) {
    json profile = DEFAULT_GAME_PROFILE();
    if (game_name.empty())
        return profile;
    const json profiles = load_profiles(file);
    const auto stored = profiles.find(game_name);
    // A stored entry that is not an object is passed over, leaving the plain defaults.
    if (stored != profiles.end() && stored->is_object()) {
        // Stored values win over the defaults, and stored keys that have no default are carried
        // along too.
        for (const auto& [key, value] : stored->items())
            profile[key] = value;
    }
    return profile;
}

json get_profile(const std::string& game_name) {
    return get_profile(game_name, config().GAME_PROFILES_FILE);
}

void save_profile(const std::string& game_name, const json& profile,
                  const std::filesystem::path& file) {
    if (game_name.empty())
        return;
    json profiles = load_profiles(file);
    // Indexing inserts null for an unknown name, so the type check below covers both new games and
    // malformed entries.
    json& entry = profiles[game_name];
    if (!entry.is_object())
        entry = json::object();
    // A `profile` that is not an object merges nothing, yet the game's entry is still created and
    // saved.
    if (profile.is_object()) {
        // The merge is one level deep: a nested object replaces the stored one whole.
        for (const auto& [key, value] : profile.items())
            entry[key] = value;
    }
    save_profiles(profiles, file);
}

void save_profile(const std::string& game_name, const json& profile) {
    save_profile(game_name, profile, config().GAME_PROFILES_FILE);
}

std::vector<std::string> list_known_games(const std::filesystem::path& file) {
    const json profiles = load_profiles(file);
    std::vector<std::string> names;
    for (const auto& [key, value] : profiles.items())
        names.push_back(key);
    // Byte order of UTF-8 is code point order.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> list_known_games() {
    return list_known_games(config().GAME_PROFILES_FILE);
}

void forget_profile(const std::string& game_name, const std::filesystem::path& file) {
    if (game_name.empty())
        return;
    json profiles = load_profiles(file);
    // Zero removed entries means the name was unknown, so the file is not rewritten.
    if (profiles.erase(game_name) == 0)
        return;
    save_profiles(profiles, file);
}

void forget_profile(const std::string& game_name) {
    forget_profile(game_name, config().GAME_PROFILES_FILE);
}

}  // namespace corvale
