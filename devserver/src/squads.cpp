/*
 * Serves the squad routes: creating, joining and leaving squads, managing their members and
 * keeping sections per game. Handlers share one course: read the ids and body, take the database
 * lock, let require_member answer for outsiders, then run the SQL and reply. The lock is taken
 * before the membership check and kept until the handler returns, so the rights tested still hold
 * when the write happens. squad_document builds the squad object for create, join and the list of
 * own squads.
 */
#include "squads.h"

#include <sodium.h>

namespace devserver {

namespace {

// Counted in characters after trimming; the error text in create_squad repeats the number.
constexpr size_t kMaxSquadName = 64;
// squad_notes.cpp has its own copy of this limit for the game name on a note.
constexpr size_t kMaxGameName = 100;

// Makes codes of the form XXXX-XXXX: position 4 of the nine is the dash. The other eight each come
// from 32 symbols, giving 2^40 possible codes.
std::string new_invite_code() {
    // No 0/O or 1/I so codes survive being read aloud.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string code;
    for (int i = 0; i < 9; ++i) {
        if (i == 4) {
            code += '-';
            continue;
        }
        // The - 1 leaves out the string's closing zero byte, so the index runs from 0 to 31.
        code += alphabet[randombytes_uniform(sizeof alphabet - 1)];
    }
    return code;
}

// Invite codes hold only capitals, so join can accept them typed in lower case. The cast is needed
// because toupper is undefined for negative char values.
std::string upper(std::string text) {
    for (auto& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Strips only ASCII blanks at the two ends: "  a b " becomes "a b", and text made of blanks alone
// becomes empty. The note routes use it too.
std::string trim_text(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The handlers capture this, so the object must live as long as the routes can be called.
void Squads::register_routes(Api& api) {
    using F = Api::Flags;
    const unsigned body = F::kAuth | F::kJsonBody;
    api.add("POST", "/squad/create", body, [this](Call& c) { create_squad(c); });
    api.add("POST", "/squad/join", body, [this](Call& c) { join(c); });
    api.add("POST", R"(/squad/leave/([^/]+))", F::kAuth, [this](Call& c) { leave(c); });
    api.add("GET", "/squad/mine", F::kAuth, [this](Call& c) { mine(c); });
    api.add("GET", R"(/squad/([^/]+)/games)", F::kAuth, [this](Call& c) { games(c); });
    api.add("GET", R"(/squad/([^/]+)/game-sections)", F::kAuth, [this](Call& c) { sections(c); });
    api.add("POST", R"(/squad/([^/]+)/game-sections)", body, [this](Call& c) { add_section(c); });
    api.add("POST", R"(/squad/([^/]+)/game-sections/leave)", body,
            [this](Call& c) { leave_section(c); });
    // "by-name" also fits the section id pattern of the route after it, so it is registered first.
    api.add("DELETE", R"(/squad/([^/]+)/game-sections/by-name)", body,
            [this](Call& c) { delete_section_by_name(c); });
    api.add("DELETE", R"(/squad/([^/]+)/game-sections/([^/]+))", F::kAuth,
            [this](Call& c) { delete_section(c); });
    api.add("DELETE", R"(/squad/([^/]+)/members/([^/]+))", F::kAuth,
            [this](Call& c) { remove_member(c); });
    register_note_routes(api);
    // Last: "/squad/notes" and "/squad/codices" paths must not be taken for squad ids.
    api.add("DELETE", R"(/squad/([0-9]+))", F::kAuth, [this](Call& c) { delete_squad(c); });
}

// On false the error reply has already been written, and the caller must just return. Callers hold
// the database lock, and is_creator is set only on success.
bool Squads::require_member(Call& call, int64_t squad_id, bool* is_creator) {
    // The left join tells two cases apart in one query: no row means there is no such squad (404),
    // while a row with a null user_id means the squad exists but the caller isn't in it (403).
    Query q(ctx_.db,
            "SELECT s.creator_id, m.user_id FROM squads s LEFT JOIN memberships m "
            "ON m.squad_id = s.id AND m.user_id = ? WHERE s.id = ?");
    q.bind(call.user->id).bind(squad_id);
    if (!q.step()) {
        reply_detail(call.res, 404, "Squad not found.");
        return false;
    }
    if (q.is_null(1)) {
        reply_detail(call.res, 403, "You are not a member of this squad.");
        return false;
    }
    if (is_creator)
        *is_creator = q.integer(0) == call.user->id;
    return true;
}

// Returns JSON null when the squad doesn't exist. Members are listed in order of joining, with the
// user id settling ties. The document includes the invite code and no membership test is made
// here, so callers must pass a viewer who belongs to the squad.
json Squads::squad_document(int64_t squad_id, int64_t viewer_id) {
    json doc;
    int64_t creator = 0;
    {
        Query q(ctx_.db,
                "SELECT name, invite_code, creator_id, created_at FROM squads WHERE id = ?");
        q.bind(squad_id);
        if (!q.step())
            return nullptr;
        creator = q.integer(2);
        doc = json{{"id", squad_id},
                   {"name", q.text(0)},
                   {"invite_code", q.text(1)},
                   {"is_creator", creator == viewer_id},
                   {"created_at", Clock::iso(q.integer(3))}};
    }
    json members = json::array();
    Query m(ctx_.db,
            "SELECT u.id, u.display_name FROM memberships m JOIN users u ON u.id = m.user_id "
            "WHERE m.squad_id = ? ORDER BY m.joined_at, u.id");
    m.bind(squad_id);
    while (m.step()) {
        members.push_back(json{{"user_id", m.integer(0)},
                               {"display_name", m.text(1)},
                               {"is_creator", m.integer(0) == creator}});
    }
    doc["members"] = members;
    return doc;
}

// Returns the new squad's id, or 0 on failure. It takes no lock itself; create_squad holds it.
int64_t Squads::create(int64_t creator_id, const std::string& name) {
    Transaction tx(ctx_.db);
    int64_t id = 0;
    // An insert that the database ignores changes no row and leaves id at 0, so the next pass
    // tries again with a fresh code, up to 20 times.
    for (int attempt = 0; attempt < 20 && id == 0; ++attempt) {
        Query q(ctx_.db,
                "INSERT OR IGNORE INTO squads (name, invite_code, creator_id, created_at) "
                "VALUES (?, ?, ?, ?)");
        q.bind(name).bind(new_invite_code()).bind(creator_id).bind(ctx_.clock.now());
        if (q.run() && ctx_.db.changes() == 1)
            id = ctx_.db.last_insert_id();
    }
    if (id == 0)
        return 0;
    // The creator needs a membership row like everyone else, because require_member looks there
    // and not just at creator_id. The squad and this row are committed together, so there is no
    // squad without a member.
    Query m(ctx_.db, "INSERT INTO memberships (squad_id, user_id, joined_at) VALUES (?, ?, ?)");
    m.bind(id).bind(creator_id).bind(ctx_.clock.now());
    if (!m.run() || !tx.commit())
        return 0;
    return id;
}

void Squads::create_squad(Call& call) {
    Fields f(call.body);
    // The wide limit of 1000 applies to the raw input; the real limit is tested after trimming, so
    // blanks around a name don't count against it.
    std::string name = trim_text(f.text("name", 0, 1000));
    if (f.ok() && name.empty())
        f.fail("name", "Squad name must not be empty.");
    if (f.ok() && utf8_length(name) > kMaxSquadName)
        f.fail("name", "Squad name must be at most 64 characters.");
    if (f.reject(call.res))
        return;
    auto held = ctx_.db.lock();
    int64_t id = create(call.user->id, name);
    if (id == 0) {
        reply_detail(call.res, 500, "Could not create the squad.");
        return;
    }
    reply_json(call.res, 200, squad_document(id, call.user->id));
}

// The invite code takes the place of the membership check, so require_member isn't called.
void Squads::join(Call& call) {
    Fields f(call.body);
    std::string code = upper(trim_text(f.text("invite_code", 1, 64)));
    if (f.reject(call.res))
        return;
    auto held = ctx_.db.lock();
    int64_t squad_id = 0;
    {
        Query q(ctx_.db, "SELECT id FROM squads WHERE invite_code = ?");
        q.bind(code);
        if (!q.step()) {
            reply_detail(call.res, 404, "No squad has that invite code.");
            return;
        }
        squad_id = q.integer(0);
    }
    // A new member starts with the read marker at the newest note, so older notes don't show up as
    // unread. It stays 0 in a squad without notes.
    int64_t last_note = 0;
    {
        Query q(ctx_.db, "SELECT COALESCE(MAX(id), 0) FROM notes WHERE squad_id = ?");
        q.bind(squad_id);
        if (q.step())
            last_note = q.integer(0);
    }
    // Joining again is harmless: the existing row is kept with its joining time and read marker,
    // and the squad is returned as usual.
    Query m(ctx_.db,
            "INSERT OR IGNORE INTO memberships (squad_id, user_id, joined_at, last_read_note_id) "
            "VALUES (?, ?, ?, ?)");
    m.bind(squad_id).bind(call.user->id).bind(ctx_.clock.now()).bind(last_note).run();
    reply_json(call.res, 200, squad_document(squad_id, call.user->id));
}

void Squads::leave(Call& call) {
    auto squad_id = call.id_param(1);
    if (!squad_id)
        return;
    auto held = ctx_.db.lock();
    bool creator = false;
    if (!require_member(call, *squad_id, &creator))
        return;
    // One transaction covers the departure and the handover, so the squad is not left owned by
    // someone who has gone. The member's notes stay.
    Transaction tx(ctx_.db);
    Query q(ctx_.db, "DELETE FROM memberships WHERE squad_id = ? AND user_id = ?");
    q.bind(*squad_id).bind(call.user->id).run();
    Query p(ctx_.db, "DELETE FROM presence WHERE squad_id = ? AND user_id = ?");
    p.bind(*squad_id).bind(call.user->id).run();
    if (creator) {
        // The squad passes to its longest-standing member; with nobody left it goes away.
        Query next(ctx_.db,
                   "SELECT user_id FROM memberships WHERE squad_id = ? ORDER BY joined_at, user_id "
                   "LIMIT 1");
        // Must run after the membership was deleted above; otherwise the creator, often the
        // longest-standing member, could be picked as their own successor.
        next.bind(*squad_id);
        if (next.step()) {
            int64_t heir = next.integer(0);
            Query u(ctx_.db, "UPDATE squads SET creator_id = ? WHERE id = ?");
            u.bind(heir).bind(*squad_id).run();
        } else {
            Query d(ctx_.db, "DELETE FROM squads WHERE id = ?");
            d.bind(*squad_id).run();
        }
    }
    tx.commit();
    reply_json(call.res, 200, json{{"ok", true}});
}

void Squads::mine(Call& call) {
    auto held = ctx_.db.lock();
    // The ids are gathered first, so the list query is finished before squad_document runs its own
    // queries for each squad.
    std::vector<int64_t> ids;
    {
        Query q(ctx_.db,
                "SELECT squad_id FROM memberships WHERE user_id = ? ORDER BY joined_at, squad_id");
        q.bind(call.user->id);
        while (q.step())
            ids.push_back(q.integer(0));
    }
    json out = json::array();
    for (int64_t id : ids)
        out.push_back(squad_document(id, call.user->id));
    reply_json(call.res, 200, out);
}

// Lists games from the notes themselves, whether or not a section exists, with the game of the
// latest note first. Spellings that differ only in case are grouped as one, and the games this
// member has left are hidden from them alone.
void Squads::games(Call& call) {
    auto squad_id = call.id_param(1);
    if (!squad_id)
        return;
    auto held = ctx_.db.lock();
    if (!require_member(call, *squad_id))
        return;
    Query q(ctx_.db,
            "SELECT game_name FROM notes WHERE squad_id = ? AND game_name <> '' "
            "AND game_name NOT IN (SELECT game_name FROM section_leaves WHERE squad_id = ? AND "
            "user_id = ?) GROUP BY game_name COLLATE NOCASE ORDER BY MAX(id) DESC");
    q.bind(*squad_id).bind(*squad_id).bind(call.user->id);
    json games = json::array();
    while (q.step())
        games.push_back(q.text(0));
    reply_json(call.res, 200, json{{"games", games}});
}

// Lists the declared sections, including those without notes, minus the ones this member has left.
// The count skips deleted notes and ignores case, so notes filed under "chess" count towards a
// section named "Chess".
void Squads::sections(Call& call) {
    auto squad_id = call.id_param(1);
    if (!squad_id)
        return;
    auto held = ctx_.db.lock();
    if (!require_member(call, *squad_id))
        return;
    Query q(ctx_.db,
            "SELECT s.id, s.game_name, (SELECT COUNT(*) FROM notes n WHERE n.squad_id = s.squad_id "
            "AND n.game_name = s.game_name COLLATE NOCASE AND n.deleted = 0) FROM game_sections s "
            "WHERE s.squad_id = ? AND s.game_name NOT IN (SELECT game_name FROM section_leaves "
            "WHERE squad_id = ? AND user_id = ?) ORDER BY s.game_name COLLATE NOCASE");
    q.bind(*squad_id).bind(*squad_id).bind(call.user->id);
    json sections = json::array();
    while (q.step()) {
        sections.push_back(
            json{{"id", q.integer(0)}, {"game_name", q.text(1)}, {"note_count", q.integer(2)}});
    }
    reply_json(call.res, 200, json{{"sections", sections}});
}

void Squads::add_section(Call& call) {
    auto squad_id = call.id_param(1);
    if (!squad_id)
        return;
    Fields f(call.body);
    // As with squad names, the length is tested after trimming.
    std::string game = trim_text(f.text("game_name", 0, 1000));
    if (f.ok() && (game.empty() || utf8_length(game) > kMaxGameName))
        f.fail("game_name", "Game name must be 1 to 100 characters.");
    if (f.reject(call.res))
        return;
    auto held = ctx_.db.lock();
    bool creator = false;
    if (!require_member(call, *squad_id, &creator))
        return;
    if (!creator) {
        reply_detail(call.res, 403, "Only the squad creator can add game sections.");
        return;
    }
    Query q(
        ctx_.db,
        "INSERT OR IGNORE INTO game_sections (squad_id, game_name, created_at) VALUES (?, ?, ?)");
    q.bind(*squad_id).bind(game).bind(ctx_.clock.now()).run();
    // No changed row means the insert was ignored because the section was already there.
    if (ctx_.db.changes() == 0) {
        reply_detail(call.res, 409, "This squad already has a section for that game.");
        return;
    }
    reply_json(call.res, 200,
               json{{"id", ctx_.db.last_insert_id()}, {"game_name", game}, {"note_count", 0}});
}

// Removes only the section entry; the notes for that game stay and still appear in games. Use
// delete_section_by_name to remove both.
void Squads::delete_section(Call& call) {
    auto squad_id = call.id_param(1);
    if (!squad_id)
        return;
    auto section_id = call.id_param(2);
    if (!section_id)
        return;
    auto held = ctx_.db.lock();
    bool creator = false;
    if (!require_member(call, *squad_id, &creator))
        return;
    if (!creator) {
        reply_detail(call.res, 403, "Only the squad creator can delete game sections.");
        return;
    }
    // The squad is part of the condition, so a creator can't delete another squad's section by its
    // id.
    Query q(ctx_.db, "DELETE FROM game_sections WHERE id = ? AND squad_id = ?");
    q.bind(*section_id).bind(*squad_id).run();
    if (ctx_.db.changes() == 0) {
        reply_detail(call.res, 404, "Game section not found.");
        return;
    }
    reply_json(call.res, 200, json{{"ok", true}});
}

// Hides a game for this member only and deletes nothing. The section need not exist, and leaving
// twice changes nothing. Posting a note in that game undoes it, in post_note.
void Squads::leave_section(Call& call) {
    auto squad_id = call.id_param(1);
    if (!squad_id)
        return;
    Fields f(call.body);
    std::string game = trim_text(f.text("game_name", 1, kMaxGameName));
    if (f.reject(call.res))
        return;
    auto held = ctx_.db.lock();
    if (!require_member(call, *squad_id))
        return;
    Query q(ctx_.db,
            "INSERT OR IGNORE INTO section_leaves (squad_id, user_id, game_name) VALUES (?, ?, ?)");
    q.bind(*squad_id).bind(call.user->id).bind(game).run();
    reply_json(call.res, 200, json{{"ok", true}});
}

// Removes a game from the squad altogether: its section, its notes and the members' records of
// having left it. The notes are deleted as rows here, not soft-deleted as in delete_note, so they
// can't appear as deleted entries afterwards.
void Squads::delete_section_by_name(Call& call) {
    auto squad_id = call.id_param(1);
    if (!squad_id)
        return;
    Fields f(call.body);
    std::string game = trim_text(f.text("game_name", 1, kMaxGameName));
    if (f.reject(call.res))
        return;
    auto held = ctx_.db.lock();
    bool creator = false;
    if (!require_member(call, *squad_id, &creator))
        return;
    if (!creator) {
        reply_detail(call.res, 403, "Only the squad creator can delete game sections.");
        return;
    }
    Transaction tx(ctx_.db);
    Query s(ctx_.db,
            "DELETE FROM game_sections WHERE squad_id = ? AND game_name = ? COLLATE NOCASE");
    s.bind(*squad_id).bind(game).run();
    // Each count is read before the next statement overwrites it.
    int sections = ctx_.db.changes();
    Query n(ctx_.db, "DELETE FROM notes WHERE squad_id = ? AND game_name = ? COLLATE NOCASE");
    n.bind(*squad_id).bind(game).run();
    int notes = ctx_.db.changes();
    Query l(ctx_.db, "DELETE FROM section_leaves WHERE squad_id = ? AND game_name = ?");
    l.bind(*squad_id).bind(game).run();
    tx.commit();
    // Either one is enough: a game that has notes but was never declared as a section can be
    // deleted too.
    if (sections == 0 && notes == 0) {
        reply_detail(call.res, 404, "This squad has no section or notes for that game.");
        return;
    }
    reply_json(call.res, 200, json{{"ok", true}, {"deleted_notes", notes}});
}

void Squads::remove_member(Call& call) {
    auto squad_id = call.id_param(1);
    if (!squad_id)
        return;
    auto user_id = call.id_param(2);
    if (!user_id)
        return;
    auto held = ctx_.db.lock();
    bool creator = false;
    if (!require_member(call, *squad_id, &creator))
        return;
    if (!creator) {
        reply_detail(call.res, 403, "Only the squad creator can remove members.");
        return;
    }
    // The creator goes through leave, which passes the squad on, or through delete_squad; removing
    // their membership here would leave the squad without an owner inside it.
    if (*user_id == call.user->id) {
        reply_detail(call.res, 400, "The creator cannot be removed; delete the squad instead.");
        return;
    }
    Query q(ctx_.db, "DELETE FROM memberships WHERE squad_id = ? AND user_id = ?");
    q.bind(*squad_id).bind(*user_id).run();
    if (ctx_.db.changes() == 0) {
        reply_detail(call.res, 404, "That user is not a member of this squad.");
        return;
    }
    // Dropping the presence row keeps someone who joins again from showing as online because of an
    // old heartbeat. Their notes stay in the squad.
    Query p(ctx_.db, "DELETE FROM presence WHERE squad_id = ? AND user_id = ?");
    p.bind(*squad_id).bind(*user_id).run();
    reply_json(call.res, 200, json{{"ok", true}});
}

// Open only to the creator, whatever number of members remain. The other way a squad disappears is
// in leave, when its last member goes.
void Squads::delete_squad(Call& call) {
    auto squad_id = call.id_param(1);
    if (!squad_id)
        return;
    auto held = ctx_.db.lock();
    bool creator = false;
    if (!require_member(call, *squad_id, &creator))
        return;
    if (!creator) {
        reply_detail(call.res, 403, "Only the squad creator can delete the squad.");
        return;
    }
    // Notes, reactions, shared Codices, sections, presence and memberships go by cascade.
    Query q(ctx_.db, "DELETE FROM squads WHERE id = ?");
    q.bind(*squad_id).run();
    reply_json(call.res, 200, json{{"ok", true}});
}

}  // namespace devserver
