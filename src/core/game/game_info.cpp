/*
 * Finds a game's studio by normalising the name and comparing it with a small fixed table.
 */
#include "core/game/game_info.h"

#include <array>
#include <utility>

#include "core/game/game_name.h"

namespace corvale {

namespace {

// Keys must already be in normalised form, lower case with single spaces, or the exact comparison
// in `studio_for` never matches them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> STUDIOS{{
    {"rainbow six", "Ubisoft Montreal"},
    {"rainbow six siege", "Ubisoft Montreal"},
    {"world of warcraft", "Blizzard Entertainment"},
    {"apex legends", "Respawn Entertainment"},
    {"valorant", "Riot Games"},
}};

}  // namespace

std::string studio_for(std::string_view game_name) {
    const std::string key = normalise_game_name(game_name);
    for (const auto& [name, studio] : STUDIOS) {
        if (name == key)
            return std::string(studio);
    }
    return "";
}

}  // namespace corvale
