/*
 * Decides whether the foreground window belongs to a game and what that says about the last known
 * one. A title rule can veto, then the process name is judged, and the executable's path settles
 * only the names that remain open. sight_foreground() wraps that detection between two ownership
 * checks, and last_known_game_from() turns the result into a new title, a cleared one or no
 * change.
 */
#include "core/game/window_utils.h"

#include <algorithm>

#include "core/text/text_fold.h"
#include "platform/window_utils.h"

namespace corvale {

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
    // The size check comes first because the subtraction would wrap around for a text shorter than
    // the suffix.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

template <typename Table>
bool contains(const Table& table, std::string_view value) {
    return std::find(table.begin(), table.end(), value) != table.end();
}

enum class NameVerdict { not_game, game, ask_path };

NameVerdict judge_name(std::string_view process_name) {
    const std::string name = fold_case(process_name);
    // The exclusion list is consulted first, so it wins over the game names and suffixes below. An
    // empty name is settled here too, and its path is never looked at.
    if (name.empty() || contains(NON_GAME_PROCESSES, name))
        return NameVerdict::not_game;
    if (contains(KNOWN_GAME_PROCESSES, name))
        return NameVerdict::game;
    for (const auto suffix : GAME_ENGINE_SUFFIXES) {
        if (ends_with(name, suffix))
            return NameVerdict::game;
    }
    return NameVerdict::ask_path;
}

bool path_in_game_library(std::string_view process_path) {
    std::string path = fold_case(process_path);
    // The fragments are written with backslashes, so "/steamapps/common/" has to be converted
    // before it can match.
    std::replace(path.begin(), path.end(), '/', '\\');
    for (const auto fragment : GAME_LIBRARY_PATH_FRAGMENTS) {
        if (path.find(fragment) != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

bool is_likely_game_process(std::string_view process_name, std::string_view process_path) {
    const NameVerdict verdict = judge_name(process_name);
    if (verdict != NameVerdict::ask_path)
        return verdict == NameVerdict::game;
    return path_in_game_library(process_path);
}

bool is_likely_non_game_window(std::string_view title) {
    if (title.empty())
        return false;
    const std::string lowered = fold_case(title);
    // A pattern matches anywhere in the folded title, so it must be stored in lower case, and a
    // short one also rules out longer words containing it.
    for (const auto pattern : NON_GAME_TITLE_PATTERNS) {
        if (lowered.find(pattern) != std::string::npos)
            return true;
    }
    return false;
}

const ForegroundQueries& platform_foreground_queries() {
    static const ForegroundQueries queries{
        [] { return platform::get_active_window_title(); },
        [] { return platform::get_active_process_name(); },
        [] { return platform::get_active_process_path(); },
    };
    return queries;
}

std::string get_active_game_title(const ForegroundQueries& queries) {
    const std::string title = queries.window_title();
    const std::string name = queries.process_name();
    // The title veto comes before the process verdict, so it applies even to a process on the
    // known game list.
    if (is_likely_non_game_window(title))
        return "";
    const NameVerdict verdict = judge_name(name);
    if (verdict == NameVerdict::not_game)
        return "";
    // An unset path query counts as an empty path, which matches no library folder and so means no
    // game.
    if (verdict == NameVerdict::ask_path &&
        !path_in_game_library(queries.process_path ? queries.process_path() : ""))
        return "";
    return title;
}

std::string get_active_game_title() {
    return get_active_game_title(platform_foreground_queries());
}

ForegroundSighting sight_foreground(const std::function<platform::ForegroundOwner()>& owner,
                                    const std::function<std::string()>& game_title) {
    ForegroundSighting sighting;
    sighting.before = owner();
    // Leaving early keeps the title empty and `after` at nobody; last_known_game_from() rejects
    // such a sighting by `before` alone.
    if (sighting.before != platform::ForegroundOwner::other_process)
        return sighting;
    sighting.game_title = game_title();
    // Each query looks the foreground window up anew; asking again tells whether the title
    // and the owner belong to the same moment.
    sighting.after = owner();
    return sighting;
}

std::optional<std::string> last_known_game_from(const ForegroundSighting& sighting) {
    using platform::ForegroundOwner;
    if (sighting.before != ForegroundOwner::other_process)
        return std::nullopt;
    // A title that passed both rules is a game's, whichever window came up right after.
    if (!sighting.game_title.empty())
        return sighting.game_title;
    if (sighting.after != ForegroundOwner::other_process)
        return std::nullopt;
    // An empty string, unlike nullopt, is an answer: another application was in front throughout
    // and no game was found.
    return std::string();
}

}  // namespace corvale
