/*
 * Turns the bookmark of one question and answer on or off in the bookmarks file; the store's
 * lookup decides between removing and adding.
 */
#include "ui/conversation/message_bookmark.h"

#include "core/conversation/bookmarks_store.h"

namespace corvale {

bool _toggle_message_bookmark(const std::string& question, const std::string& answer,
                              const ConversationState& state, const std::string& detected_game,
                              const std::function<void(const std::string&)>& show_toast,
                              const std::filesystem::path& bookmarks_file) {
    // The id found here is also the handle for the removal.
    if (const auto id = bookmarks_store::is_bookmarked(question, answer, bookmarks_file)) {
        bookmarks_store::remove_bookmark(*id, bookmarks_file);
        // The callback may be empty, and calling an empty std::function throws.
        if (show_toast)
            show_toast("Removed from Bookmarks.");
        return false;
    }
    std::string game = detected_game;
    std::string mode = "general";
    json sources = json::array();
    // A record without game_name gives an empty game, not detected_game; one without sources
    // leaves the empty array.
    if (state._last_qa && state._last_qa->is_object()) {
        const json& last = *state._last_qa;
        game = last.value("game_name", "");
        mode = last.value("mode", "general");
        const auto found = last.find("sources");
        if (found != last.end())
            sources = *found;
    }
    bookmarks_store::add_bookmark(question, answer, game, mode, sources, bookmarks_file);
    if (show_toast)
        show_toast("Saved to Bookmarks.");
    return true;
}

}  // namespace corvale
