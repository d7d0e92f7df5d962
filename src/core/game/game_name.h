#pragma once
// The normalised form of a game's name that its artwork and studio are keyed by.

#include <string>
#include <string_view>

namespace corvale {

// Case-folded, every run of whitespace (Unicode spaces included) made one space, ends trimmed.
std::string normalise_game_name(std::string_view name);

// Surrounding whitespace removed (the same whitespace as above).
std::string strip_game_name(std::string_view name);

}  // namespace corvale
