#pragma once
// Per-game preferences (game_profiles.json): one object keyed by the game's name exactly as
// detected or chosen. Every call reads the file anew; nothing is kept in memory.

#include <filesystem>
#include <string>
#include <vector>

#include "core/app/config.h"

namespace corvale {

// The keys every profile has, with their defaults.
const json& DEFAULT_GAME_PROFILE();

// The default profile overlaid with the stored one for exactly `game_name` (a copy). An empty
// name gives the default profile without reading the file.
json get_profile(const std::string& game_name, const std::filesystem::path& file);
json get_profile(const std::string& game_name);

// Merges the keys of `profile` into the stored profile of `game_name` (other keys stay) and
// saves the file. An empty name is ignored.
void save_profile(const std::string& game_name, const json& profile,
                  const std::filesystem::path& file);
void save_profile(const std::string& game_name, const json& profile);

// Stored names sorted by code point (upper case before lower case).
std::vector<std::string> list_known_games(const std::filesystem::path& file);
std::vector<std::string> list_known_games();

// Removes the name's profile and saves; unknown or empty names are ignored.
void forget_profile(const std::string& game_name, const std::filesystem::path& file);
void forget_profile(const std::string& game_name);

}  // namespace corvale
