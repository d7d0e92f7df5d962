#pragma once
// One refresh of the Squad feed, run on a worker: the player's squads, then the chosen squad's
// shared Codices, games, presence and unread count in parallel, then the notes of its game.

#include <optional>
#include <string>
#include <vector>

#include "core/app/config.h"
#include "core/services/auth_session.h"

namespace corvale {

inline constexpr std::string_view SQUAD_REFRESH_FAILED = "Could not refresh Squad right now.";

struct SquadFetchRequest {
    std::optional<std::string> selected_squad_id;
    std::string notes_game;
    std::string detected_game;
};

struct SquadFetchResult {
    std::optional<std::string> error;  // a failed squad list: the only failure shown
    json squads = json::array();
    json selected_squad;  // null when the player is in no squad
    std::vector<std::string> game_entries;
    json notes = json::array();
    std::string notes_game;
    std::vector<std::string> online;
    long long unread = 0;
    json codices = json::array();
};

// Blocking; never throws. The four calls run as "squad-fetch" workers of the shared pool.
SquadFetchResult fetch_squad_feed(const ApiContext& api, const SquadFetchRequest& request);

}  // namespace corvale
