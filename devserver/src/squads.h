#pragma once
// Squads: membership, creator rights, game sections (squads.cpp); notes, reactions, presence
// and unread counts (squad_notes.cpp); shared Codices (codex_routes.cpp).

#include <optional>
#include <string>

#include "api.h"

namespace devserver {

class Squads {
  public:
    explicit Squads(Context& ctx) : ctx_(ctx) {}
    void register_routes(Api& api);
    void register_note_routes(Api& api);

    // Checks that the squad exists (404) and the caller belongs to it (403); answers and
    // returns false otherwise. Sets is_creator. Callers hold the database lock.
    bool require_member(Call& call, int64_t squad_id, bool* is_creator = nullptr);
    json squad_document(int64_t squad_id, int64_t viewer_id);
    // Creates a squad with a fresh invite code; returns its id (used by the demo seed too).
    int64_t create(int64_t creator_id, const std::string& name);
    std::optional<json> add_note(int64_t squad_id, int64_t author_id, const std::string& text,
                                 const std::string& game_name);

  private:
    void create_squad(Call& call);
    void join(Call& call);
    void leave(Call& call);
    void mine(Call& call);
    void games(Call& call);
    void sections(Call& call);
    void add_section(Call& call);
    void delete_section(Call& call);
    void leave_section(Call& call);
    void delete_section_by_name(Call& call);
    void remove_member(Call& call);
    void delete_squad(Call& call);

    void post_note(Call& call);
    void list_notes(Call& call);
    void edit_note(Call& call);
    void delete_note(Call& call);
    void react(Call& call);
    void heartbeat(Call& call);
    void presence(Call& call);
    void unread(Call& call);
    void mark_read(Call& call);

    json note_document(int64_t note_id, int64_t viewer_id);
    json notes_query(int64_t squad_id, int64_t viewer_id, const std::string& game,
                     const std::string& kind, int64_t limit, int64_t only_note);
    json reactions_for(int64_t note_id, int64_t viewer_id);

    Context& ctx_;
};

std::string trim_text(const std::string& text);

}  // namespace devserver
