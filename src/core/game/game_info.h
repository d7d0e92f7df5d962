#pragma once
// The studios behind a few games, shown as "Developer" in the workspace.

#include <string>
#include <string_view>

namespace corvale {

// The studio for the game, matched on the normalised name; "" when unknown.
std::string studio_for(std::string_view game_name);

}  // namespace corvale
