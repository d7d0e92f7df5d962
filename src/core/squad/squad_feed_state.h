#pragma once
// Which squad and game the Squad page shows. Owned by the app and shared by the Squad section
// (which reads and writes it) and the saved builds library (which points it at the squad and
// game a build was just shared into, so the next build of the Squad page shows them).
#include <optional>
#include <string>

namespace corvale {

struct SquadFeedState {
    // Absent, or an id no longer in the user's list: the first squad of the server's list.
    std::optional<std::string> selected_squad_id;
    // Game whose notes are shown; starts as the detected game, or empty.
    std::string notes_game;
};

}  // namespace corvale
