#pragma once
// The program's only way to the Squad service. Every operation is one blocking request that
// returns a SquadResult and never throws, retries or caches; the token is read afresh for each
// call. No state is kept, so calls may run on any worker thread, several at once (never on the
// UI thread: they block).

#include <cstdint>
#include <optional>
#include <string>

#include "core/app/config.h"
#include "core/services/auth_session.h"
#include "core/services/service_result.h"

namespace corvale {

// `data` on success (the reply or the member of it that the operation names), `error` on
// failure, never both; ok() is true exactly when `error` is absent.
using SquadResult = ServiceResult;

using SquadId = std::int64_t;

inline constexpr long SQUAD_TIMEOUT_S = 15;
inline constexpr long SQUAD_NOTE_TIMEOUT_S = 30;
inline constexpr long SQUAD_HEARTBEAT_TIMEOUT_S = 10;

// The text of a failed result for a status-200 reply that is not JSON.
inline constexpr std::string_view SQUAD_REPLY_NOT_JSON = "The server's reply was not valid JSON.";

// The operations against one backend and sign-in. Holds only the (unchanging) context, so one
// instance may be shared by several threads.
class SquadClient {
  public:
    explicit SquadClient(ApiContext api) : api_(std::move(api)) {}

    SquadResult create_squad(const std::string& name) const;
    SquadResult join_squad(const std::string& invite_code) const;
    SquadResult leave_squad(SquadId squad_id) const;
    SquadResult my_squads() const;
    SquadResult squad_games(SquadId squad_id) const;
    SquadResult squad_game_sections(SquadId squad_id) const;
    SquadResult add_game_section(SquadId squad_id, const std::string& game_name) const;
    SquadResult delete_game_section(SquadId squad_id, SquadId section_id) const;
    SquadResult leave_game_section(SquadId squad_id, const std::string& game_name) const;
    SquadResult delete_populated_game_section(SquadId squad_id, const std::string& game_name) const;
    SquadResult remove_member(SquadId squad_id, SquadId user_id) const;
    SquadResult delete_squad(SquadId squad_id) const;
    // Sends squad_id, text and game_name (also when empty); reply_to_note_id whenever given
    // (0 included); attachment only when given and not null.
    SquadResult add_note(SquadId squad_id, const std::string& text,
                         const std::string& game_name = "",
                         std::optional<SquadId> reply_to_note_id = std::nullopt,
                         const std::optional<json>& attachment = std::nullopt) const;
    // The query carries game_name and attachment_kind, each only when non-empty.
    SquadResult list_notes(SquadId squad_id, const std::string& game_name = "",
                           const std::string& attachment_kind = "") const;
    SquadResult edit_note(SquadId squad_id, SquadId note_id, const std::string& text) const;
    SquadResult delete_note(SquadId squad_id, SquadId note_id) const;
    SquadResult react_to_note(SquadId squad_id, SquadId note_id, const std::string& emoji) const;
    SquadResult send_presence_heartbeat(SquadId squad_id) const;
    SquadResult squad_presence(SquadId squad_id) const;
    SquadResult unread_count(SquadId squad_id) const;
    SquadResult mark_read(SquadId squad_id) const;

  private:
    ApiContext api_;
};

// The same operations against the configured backend with the program's own sign-in.
SquadResult create_squad(const std::string& name);
SquadResult join_squad(const std::string& invite_code);
SquadResult leave_squad(SquadId squad_id);
SquadResult my_squads();
SquadResult squad_games(SquadId squad_id);
SquadResult squad_game_sections(SquadId squad_id);
SquadResult add_game_section(SquadId squad_id, const std::string& game_name);
SquadResult delete_game_section(SquadId squad_id, SquadId section_id);
SquadResult leave_game_section(SquadId squad_id, const std::string& game_name);
SquadResult delete_populated_game_section(SquadId squad_id, const std::string& game_name);
SquadResult remove_member(SquadId squad_id, SquadId user_id);
SquadResult delete_squad(SquadId squad_id);
SquadResult add_note(SquadId squad_id, const std::string& text, const std::string& game_name = "",
                     std::optional<SquadId> reply_to_note_id = std::nullopt,
                     const std::optional<json>& attachment = std::nullopt);
SquadResult list_notes(SquadId squad_id, const std::string& game_name = "",
                       const std::string& attachment_kind = "");
SquadResult edit_note(SquadId squad_id, SquadId note_id, const std::string& text);
SquadResult delete_note(SquadId squad_id, SquadId note_id);
SquadResult react_to_note(SquadId squad_id, SquadId note_id, const std::string& emoji);
SquadResult send_presence_heartbeat(SquadId squad_id);
SquadResult squad_presence(SquadId squad_id);
SquadResult unread_count(SquadId squad_id);
SquadResult mark_read(SquadId squad_id);

}  // namespace corvale
