// Squad notes with replies, attachments, soft deletion and reactions; presence; unread counts.
#include <map>

#include "core/app/json_parse.h"
#include "squads.h"

namespace devserver {

namespace {

constexpr size_t kMaxNoteText = 4000;
constexpr size_t kMaxGameName = 100;
constexpr int64_t kDefaultNoteLimit = 200;
constexpr int64_t kMaxNoteLimit = 500;
// Counts characters, not bytes, and includes the closing ellipsis.
constexpr size_t kReplyPreviewChars = 140;

// Compared byte for byte in react, whose error message spells out the same list; change both
// together.
const char* const kReactionPalette[] = {"👍", "❤️", "😂", "🔥", "👀"};

// Short text comes back unchanged. A 200-letter note gives its first 139 letters plus "…", 140
// characters in all, or fewer when the cut leaves trailing blanks to drop.
std::string preview_of(const std::string& text) {
    if (utf8_length(text) <= kReplyPreviewChars)
        return text;
    // Cut on a character boundary, then drop trailing blanks.
    size_t chars = 0, i = 0;
    for (; i < text.size(); ++i) {
        // UTF-8 continuation bytes look like 10xxxxxx, so only the first byte of a character is
        // counted; a four-byte emoji counts once. The loop stops on the first byte of the 140th
        // character, which leaves i on a boundary.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == kReplyPreviewChars - 1)
                break;
            ++chars;
        }
    }
    std::string cut = text.substr(0, i);
    while (!cut.empty() && (cut.back() == ' ' || cut.back() == '\n' || cut.back() == '\t'))
        cut.pop_back();
    return cut + "…";
}

// Checks an attachment's shape; returns an error message or "".
std::string attachment_problem(const json& a) {
    // The checks go from shape to kind to the fields of that kind, and the first problem found is
    // returned. Fields not named here pass through and are stored with the rest, because post_note
    // saves the whole object.
    if (!a.is_object())
        return "Attachment must be an object.";
    auto kind = a.find("kind");
    if (kind == a.end() || !kind->is_string())
        return "Attachment needs a 'kind'.";
    std::string k = kind->get<std::string>();
    // Optional fields may be absent or null. The contains test must come first, since a is const
    // and [] can't create a missing key.
    auto string_or_missing = [&](const char* key) {
        return !a.contains(key) || a[key].is_string() || a[key].is_null();
    };
    if (k == "chat") {
        if (!string_or_missing("question") || !string_or_missing("answer"))
            return "A chat attachment's question and answer must be strings.";
        if (a.contains("sources") && !a["sources"].is_array() && !a["sources"].is_null())
            return "A chat attachment's sources must be an array.";
        return "";
    }
    if (k == "image") {
        // Unlike the fields of the other kinds, the image data is required and may not be empty.
        if (!a.contains("image_b64") || !a["image_b64"].is_string() ||
            a["image_b64"].get<std::string>().empty())
            return "An image attachment needs 'image_b64'.";
        // Accepts the Base64 alphabet plus line breaks, so wrapped data passes. The bytes are read
        // as unsigned char because isalnum is undefined for negative values.
        for (unsigned char c : a["image_b64"].get<std::string>()) {
            if (!(std::isalnum(c) || c == '+' || c == '/' || c == '=' || c == '\n' || c == '\r'))
                return "An image attachment's 'image_b64' is not Base64.";
        }
        return "";
    }
    if (k == "build") {
        for (const char* key : {"title", "game_name", "question", "answer"}) {
            if (!string_or_missing(key))
                return std::string("A build attachment's '") + key + "' must be a string.";
        }
        for (const char* key : {"loadout_diagram", "talent_tree_diagram"}) {
            if (a.contains(key) && !a[key].is_object() && !a[key].is_null())
                return std::string("A build attachment's '") + key + "' must be an object or null.";
        }
        return "";
    }
    return "Unknown attachment kind '" + k + "'.";
}

}  // namespace

// Called from register_routes, ahead of the route that deletes a squad. Posting takes the squad id
// from the JSON body, while the other routes take it from the path as parameter 1, with the note
// id as parameter 2. Only posting allows a large body, as it alone accepts attachments.
void Squads::register_note_routes(Api& api) {
    using F = Api::Flags;
    const unsigned body = F::kAuth | F::kJsonBody;
    api.add("POST", "/squad/notes", body | F::kLargeBody, [this](Call& c) { post_note(c); });
    api.add("GET", R"(/squad/([^/]+)/notes)", F::kAuth, [this](Call& c) { list_notes(c); });
    api.add("PATCH", R"(/squad/([^/]+)/notes/([^/]+))", body, [this](Call& c) { edit_note(c); });
    api.add("DELETE", R"(/squad/([^/]+)/notes/([^/]+))", F::kAuth,
            [this](Call& c) { delete_note(c); });
    api.add("POST", R"(/squad/([^/]+)/notes/([^/]+)/react)", body, [this](Call& c) { react(c); });
    api.add("POST", R"(/squad/([^/]+)/presence/heartbeat)", F::kAuth,
            [this](Call& c) { heartbeat(c); });
    api.add("GET", R"(/squad/([^/]+)/presence)", F::kAuth, [this](Call& c) { presence(c); });
    api.add("GET", R"(/squad/([^/]+)/unread)", F::kAuth, [this](Call& c) { unread(c); });
    api.add("POST", R"(/squad/([^/]+)/read)", F::kAuth, [this](Call& c) { mark_read(c); });
}

// Gives one entry per emoji, in the order each was first used on the note. The comparison user_id
// = ? yields 1 or 0, so its MAX tells whether the viewer is among those who reacted: two 👍 rows,
// one of them the viewer's, give count 2 and reacted_by_me true. A note without reactions gives an
// empty array.
json Squads::reactions_for(int64_t note_id, int64_t viewer_id) {
    Query q(ctx_.db,
            "SELECT emoji, COUNT(*), MAX(user_id = ?) FROM reactions WHERE note_id = ? "
            "GROUP BY emoji ORDER BY MIN(rowid)");
    q.bind(viewer_id).bind(note_id);
    json out = json::array();
    while (q.step()) {
        out.push_back(json{
            {"emoji", q.text(0)}, {"count", q.integer(1)}, {"reacted_by_me", q.integer(2) != 0}});
    }
    return out;
}

// Builds the note objects for both the list and single notes, newest first. An empty game or kind
// and an only_note of 0 each switch their filter off. Membership is not checked here, so callers
// do that first.
json Squads::notes_query(int64_t squad_id, int64_t viewer_id, const std::string& game,
                         const std::string& kind, int64_t limit, int64_t only_note) {
    // Reactions are fetched for the squad in one query and grouped by note id, which saves a query
    // per note in the loop below. The entry format matches reactions_for, so a change to one
    // belongs in the other too.
    std::map<int64_t, json> reactions;
    {
        Query r(ctx_.db,
                "SELECT r.note_id, r.emoji, COUNT(*), MAX(r.user_id = ?) FROM reactions r "
                "JOIN notes n ON n.id = r.note_id WHERE n.squad_id = ? AND (? = 0 OR n.id = ?) "
                "GROUP BY r.note_id, r.emoji ORDER BY r.note_id, MIN(r.rowid)");
        // only_note is bound twice: once for the "is the filter off" test and once for the
        // comparison. The second query does the same with game, kind and only_note.
        r.bind(viewer_id).bind(squad_id).bind(only_note).bind(only_note);
        while (r.step()) {
            auto& list = reactions[r.integer(0)];
            // A new map entry starts as JSON null and has to become an array before entries are
            // added.
            if (list.is_null())
                list = json::array();
            list.push_back(json{{"emoji", r.text(1)},
                                {"count", r.integer(2)},
                                {"reacted_by_me", r.integer(3) != 0}});
        }
    }
    // The left joins keep a note in the result when its author or the note it replies to has no
    // row. The code below reads columns by position: 7 is deleted, 8 the reply target, 9 to 11
    // that target's text, author name and deleted flag, and 12 the attachment. Adding a column in
    // the middle shifts them all.
    Query q(
        ctx_.db,
        "SELECT n.id, n.author_id, COALESCE(u.display_name, ''), n.text, "
        "n.game_name, n.created_at, n.edited_at, n.deleted, n.reply_to_note_id, r.text, "
        "ru.display_name, r.deleted, n.attachment_json FROM notes n "
        "LEFT JOIN users u ON u.id = n.author_id LEFT JOIN notes r ON r.id = n.reply_to_note_id "
        "LEFT JOIN users ru ON ru.id = r.author_id WHERE n.squad_id = ? "
        "AND (? = '' OR n.game_name = ? COLLATE NOCASE) AND (? = '' OR n.attachment_kind = ?) "
        "AND (? = 0 OR n.id = ?) ORDER BY n.id DESC LIMIT ?");
    q.bind(squad_id)
        .bind(game)
        .bind(game)
        .bind(kind)
        .bind(kind)
        .bind(only_note)
        .bind(only_note)
        .bind(limit);
    json notes = json::array();
    while (q.step()) {
        int64_t id = q.integer(0);
        bool deleted = q.integer(7) != 0;
        json note{{"id", id},
                  {"squad_id", squad_id},
                  {"author_user_id", q.integer(1)},
                  {"author_display_name", q.text(2)},
                  {"text", deleted ? std::string() : q.text(3)},
                  {"game_name", q.text(4)},
                  {"created_at", Clock::iso(q.integer(5))},
                  {"edited_at", q.is_null(6) ? json(nullptr) : json(Clock::iso(q.integer(6)))},
                  {"deleted", deleted}};
        // The three reply keys are present in every note, with null or empty values when it isn't
        // a reply.
        if (q.is_null(8)) {
            note["reply_to_note_id"] = nullptr;
            note["reply_preview"] = "";
            note["reply_author_display_name"] = nullptr;
        } else {
            note["reply_to_note_id"] = q.integer(8);
            // A null text means the target row is gone; the deleted flag means it was soft-deleted
            // and its text blanked. Both show the same placeholder.
            bool reply_gone = q.is_null(9) || q.integer(11) != 0;
            note["reply_preview"] =
                reply_gone ? std::string("Deleted note") : preview_of(q.text(9));
            note["reply_author_display_name"] = q.is_null(10) ? json(nullptr) : json(q.text(10));
        }
        json attachment = nullptr;
        if (!deleted && !q.is_null(12)) {
            auto parsed = corvale::parse_json<json>(q.text(12));
            // Stored text that doesn't parse leaves the attachment null, so one bad row doesn't
            // spoil the list.
            if (!parsed.is_discarded())
                attachment = std::move(parsed);
        }
        note["attachment"] = std::move(attachment);
        auto found = reactions.find(id);
        note["reactions"] = deleted || found == reactions.end() ? json::array() : found->second;
        notes.push_back(std::move(note));
    }
    return notes;
}

// Finds the note's squad, then reuses notes_query for that single note, so a reply to a post or an
// edit has the same form as a list entry. Returns JSON null for an unknown id. It does not test
// whether the viewer is a member.
json Squads::note_document(int64_t note_id, int64_t viewer_id) {
    Query q(ctx_.db, "SELECT squad_id FROM notes WHERE id = ?");
    q.bind(note_id);
    if (!q.step())
        return nullptr;
    int64_t squad_id = q.integer(0);
    json list = notes_query(squad_id, viewer_id, "", "", 1, note_id);
    return list.empty() ? json(nullptr) : list[0];
}

// Stores a plain note with no reply target or attachment and returns its document as the author
// sees it, or nullopt if the insert fails. It checks neither membership nor text length and takes
// no lock itself, so those are up to the caller.
std::optional<json> Squads::add_note(int64_t squad_id, int64_t author_id, const std::string& text,
                                     const std::string& game_name) {
    Query q(ctx_.db,
            "INSERT INTO notes (squad_id, author_id, text, game_name, created_at) VALUES (?, ?, ?, "
            "?, ?)");
    q.bind(squad_id).bind(author_id).bind(text).bind(game_name).bind(ctx_.clock.now());
    if (!q.run())
        return std::nullopt;
    return note_document(ctx_.db.last_insert_id(), author_id);
}

// Checks the body before taking the database lock, then membership, then the reply target, and
// writes only after all three pass.
void Squads::post_note(Call& call) {
    Fields f(call.body);
    auto squad_id = f.integer("squad_id");
    std::string text = f.text("text", 0, kMaxNoteText);
    std::string game = trim_text(f.text("game_name", 0, kMaxGameName, false));
    auto reply_to = f.integer("reply_to_note_id", false);
    const json* attachment = f.value("attachment");
    // An explicit null attachment counts as none, so it can't stand in for missing text.
    bool has_attachment = attachment && !attachment->is_null();
    if (has_attachment) {
        std::string problem = attachment_problem(*attachment);
        if (!problem.empty())
            f.fail("attachment", problem);
    }
    // Text may be blank only when an attachment carries the content. The trimmed copy is used for
    // this test alone; the text is stored with its blanks.
    if (f.ok() && trim_text(text).empty() && !has_attachment)
        f.fail("text", "Note text must not be empty.");
    if (f.reject(call.res))
        return;
    // Held until the method returns, so the membership seen here still applies at the insert, and
    // last_insert_id can't pick up another request's row.
    auto held = ctx_.db.lock();
    if (!require_member(call, *squad_id))
        return;
    // 0 is what a client sends for "no note"; treat it like a missing key.
    std::optional<int64_t> reply_id;
    if (reply_to && *reply_to > 0) {
        // Matching the squad as well keeps a reply from pointing into another squad and showing
        // its text as a preview. A soft-deleted target is still accepted.
        Query r(ctx_.db, "SELECT id FROM notes WHERE id = ? AND squad_id = ?");
        r.bind(*reply_to).bind(*squad_id);
        if (!r.step()) {
            reply_detail(call.res, 404, "The note you replied to is not in this squad.");
            return;
        }
        reply_id = *reply_to;
    }
    // The new note and the return to its section are committed together.
    Transaction tx(ctx_.db);
    Query q(
        ctx_.db,
        "INSERT INTO notes (squad_id, author_id, text, game_name, created_at, reply_to_note_id, "
        "attachment_kind, attachment_json) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    q.bind(*squad_id)
        .bind(call.user->id)
        .bind(text)
        .bind(game)
        .bind(ctx_.clock.now())
        .bind(reply_id);
    // Binds fill the placeholders in order, so both branches must supply exactly the last two: the
    // kind, kept in its own column for filtering, and the full attachment as JSON text.
    if (has_attachment) {
        q.bind((*attachment)["kind"].get<std::string>()).bind(to_text(*attachment));
    } else {
        q.bind_null().bind_null();
    }
    if (!q.run()) {
        reply_detail(call.res, 500, "Could not store the note.");
        return;
    }
    // Taken straight after the insert, before another statement runs.
    int64_t note_id = ctx_.db.last_insert_id();
    // Posting in a game brings a member back into the section they left.
    Query l(ctx_.db,
            "DELETE FROM section_leaves WHERE squad_id = ? AND user_id = ? AND game_name = ?");
    l.bind(*squad_id).bind(call.user->id).bind(game).run();
    tx.commit();
    reply_json(call.res, 200, note_document(note_id, call.user->id));
}

void Squads::list_notes(Call& call) {
    auto squad_id = call.id_param(1);
    if (!squad_id)
        return;
    int64_t limit = kDefaultNoteLimit;
    std::string limit_text = call.query("limit");
    if (!limit_text.empty()) {
        limit = 0;
        // Only digits are accepted, so "+5" and "5x" fail. The size test before each step stops
        // long input before it can overflow: "9999" reaches 999, and the fourth digit then finds
        // it above 500 and sets -1. "501" gets through the loop and is caught by the range check
        // after it, as is "0".
        for (char c : limit_text) {
            if (c < '0' || c > '9' || limit > kMaxNoteLimit) {
                limit = -1;
                break;
            }
            limit = limit * 10 + (c - '0');
        }
        if (limit < 1 || limit > kMaxNoteLimit) {
            reply_json(call.res, 422,
                       json{{"detail", json::array({json{{"loc", json::array({"query", "limit"})},
                                                         {"msg", "limit must be 1 to 500."},
                                                         {"type", "value_error"}}})}});
            return;
        }
    }
    auto held = ctx_.db.lock();
    if (!require_member(call, *squad_id))
        return;
    // The final 0 means no single note is picked out; empty query values leave the game and kind
    // filters off.
    reply_json(call.res, 200,
               notes_query(*squad_id, call.user->id, call.query("game_name"),
                           call.query("attachment_kind"), limit, 0));
}

// Changes only the text and the edit time; the attachment, game and reply target stay as posted.
// New text is required even for a note that was posted with just an attachment.
void Squads::edit_note(Call& call) {
    auto squad_id = call.id_param(1);
    if (!squad_id)
        return;
    auto note_id = call.id_param(2);
    if (!note_id)
        return;
    Fields f(call.body);
    std::string text = f.text("text", 0, kMaxNoteText);
    if (f.ok() && trim_text(text).empty())
        f.fail("text", "Note text must not be empty.");
    if (f.reject(call.res))
        return;
    auto held = ctx_.db.lock();
    if (!require_member(call, *squad_id))
        return;
    // Looks up the note by id and squad together, so an id from another squad gets 404 and reveals
    // nothing about that note.
    Query q(ctx_.db, "SELECT author_id, deleted FROM notes WHERE id = ? AND squad_id = ?");
    q.bind(*note_id).bind(*squad_id);
    if (!q.step()) {
        reply_detail(call.res, 404, "Note not found.");
        return;
    }
    // Being the squad's creator doesn't help here, unlike in delete_note: only the author may
    // change the words.
    if (q.integer(0) != call.user->id) {
        reply_detail(call.res, 403, "Only the author can edit this note.");
        return;
    }
    if (q.integer(1) != 0) {
        reply_detail(call.res, 409, "A deleted note cannot be edited.");
        return;
    }
    Query u(ctx_.db, "UPDATE notes SET text = ?, edited_at = ? WHERE id = ?");
    u.bind(text).bind(ctx_.clock.now()).bind(*note_id).run();
    reply_json(call.res, 200, note_document(*note_id, call.user->id));
}

// Soft delete: the row stays, so replies keep their target and the list still shows a note marked
// deleted. The author or the squad's creator may do it, and deleting the same note again also
// answers ok.
void Squads::delete_note(Call& call) {
    auto squad_id = call.id_param(1);
    if (!squad_id)
        return;
    auto note_id = call.id_param(2);
    if (!note_id)
        return;
    auto held = ctx_.db.lock();
    bool creator = false;
    if (!require_member(call, *squad_id, &creator))
        return;
    Query q(ctx_.db, "SELECT author_id FROM notes WHERE id = ? AND squad_id = ?");
    q.bind(*note_id).bind(*squad_id);
    if (!q.step()) {
        reply_detail(call.res, 404, "Note not found.");
        return;
    }
    if (q.integer(0) != call.user->id && !creator) {
        reply_detail(call.res, 403, "Only the author or the squad creator can delete this note.");
        return;
    }
    Transaction tx(ctx_.db);
    // The content is really erased, not just hidden. Clearing attachment_kind also drops the note
    // from lists filtered by kind.
    Query u(
        ctx_.db,
        "UPDATE notes SET deleted = 1, text = '', attachment_kind = NULL, attachment_json = NULL "
        "WHERE id = ?");
    u.bind(*note_id).run();
    // Reactions have no soft state and are removed outright, in the same transaction as the
    // blanking.
    Query r(ctx_.db, "DELETE FROM reactions WHERE note_id = ?");
    r.bind(*note_id).run();
    tx.commit();
    reply_json(call.res, 200, json{{"ok", true}});
}

// Works as a toggle: sending the same emoji twice adds the reaction and then takes it back. A
// member may have several different emojis on one note, as rows are matched by note, user and
// emoji. The answer is the note's full reaction list after the change.
void Squads::react(Call& call) {
    auto squad_id = call.id_param(1);
    if (!squad_id)
        return;
    auto note_id = call.id_param(2);
    if (!note_id)
        return;
    Fields f(call.body);
    std::string emoji = f.text("emoji", 1, 16);
    bool known = false;
    for (const char* e : kReactionPalette)
        known = known || emoji == e;
    if (f.ok() && !known)
        f.fail("emoji", "Unknown emoji; use one of 👍 ❤️ 😂 🔥 👀.");
    if (f.reject(call.res))
        return;
    auto held = ctx_.db.lock();
    if (!require_member(call, *squad_id))
        return;
    {
        // The block ends the lookup query before the writes that follow.
        Query q(ctx_.db, "SELECT deleted FROM notes WHERE id = ? AND squad_id = ?");
        q.bind(*note_id).bind(*squad_id);
        if (!q.step()) {
            reply_detail(call.res, 404, "Note not found.");
            return;
        }
        if (q.integer(0) != 0) {
            reply_detail(call.res, 409, "A deleted note cannot get reactions.");
            return;
        }
    }
    // The delete doubles as the test for an existing reaction. On the first press it removes 0
    // rows, so the insert runs; on the second it removes 1 and the insert is skipped. changes()
    // must be read directly after it.
    Query del(ctx_.db, "DELETE FROM reactions WHERE note_id = ? AND user_id = ? AND emoji = ?");
    del.bind(*note_id).bind(call.user->id).bind(emoji).run();
    if (ctx_.db.changes() == 0) {
        Query add(
            ctx_.db,
            "INSERT INTO reactions (note_id, user_id, emoji, created_at) VALUES (?, ?, ?, ?)");
        add.bind(*note_id).bind(call.user->id).bind(emoji).bind(ctx_.clock.now()).run();
    }
    reply_json(call.res, 200, reactions_for(*note_id, call.user->id));
}

// Keeps one row per squad and member: the first call inserts it and later ones only move last_seen
// forward. The answer includes the lifetime that presence applies, so a client can tell how often
// to call.
void Squads::heartbeat(Call& call) {
    auto squad_id = call.id_param(1);
    if (!squad_id)
        return;
    auto held = ctx_.db.lock();
    if (!require_member(call, *squad_id))
        return;
    Query q(ctx_.db,
            "INSERT INTO presence (squad_id, user_id, last_seen) VALUES (?, ?, ?) "
            "ON CONFLICT (squad_id, user_id) DO UPDATE SET last_seen = excluded.last_seen");
    q.bind(*squad_id).bind(call.user->id).bind(ctx_.clock.now()).run();
    reply_json(call.res, 200, json{{"ok", true}, {"ttl_seconds", ctx_.live.presence_ttl.load()}});
}

void Squads::presence(Call& call) {
    auto squad_id = call.id_param(1);
    if (!squad_id)
        return;
    auto held = ctx_.db.lock();
    if (!require_member(call, *squad_id))
        return;
    // Nothing clears old rows on a timer; they just stop matching. With a lifetime of 30 and the
    // clock at 1000 the limit is 970, so a member last seen at 971 is listed and one at 970 is
    // not. The join on memberships leaves out people who are no longer in the squad.
    Query q(ctx_.db,
            "SELECT u.display_name FROM presence p JOIN users u ON u.id = p.user_id "
            "JOIN memberships m ON m.squad_id = p.squad_id AND m.user_id = p.user_id "
            "WHERE p.squad_id = ? AND p.last_seen > ? ORDER BY u.display_name");
    q.bind(*squad_id).bind(ctx_.clock.now() - ctx_.live.presence_ttl.load());
    json names = json::array();
    while (q.step())
        names.push_back(q.text(0));
    reply_json(call.res, 200, json{{"online_display_names", names}});
}

void Squads::unread(Call& call) {
    auto squad_id = call.id_param(1);
    if (!squad_id)
        return;
    auto held = ctx_.db.lock();
    if (!require_member(call, *squad_id))
        return;
    // Counts other people's live notes with an id above the member's read marker. With the marker
    // at 10, an own note 11, a deleted note 12 and someone else's note 13 give a count of 1.
    Query q(ctx_.db,
            "SELECT COUNT(*) FROM notes WHERE squad_id = ? AND deleted = 0 AND author_id <> ? AND "
            "id > (SELECT last_read_note_id FROM memberships WHERE squad_id = ? AND user_id = ?)");
    q.bind(*squad_id).bind(call.user->id).bind(*squad_id).bind(call.user->id);
    int64_t count = q.step() ? q.integer(0) : 0;
    reply_json(call.res, 200, json{{"count", count}});
}

void Squads::mark_read(Call& call) {
    auto squad_id = call.id_param(1);
    if (!squad_id)
        return;
    auto held = ctx_.db.lock();
    if (!require_member(call, *squad_id))
        return;
    // Moves the marker to the squad's highest note id, counting own and deleted notes too.
    // COALESCE turns the NULL of an empty squad into 0; with a NULL marker, unread's comparison
    // would never match and the count would stay at 0.
    Query q(ctx_.db,
            "UPDATE memberships SET last_read_note_id = (SELECT COALESCE(MAX(id), 0) FROM notes "
            "WHERE squad_id = ?) WHERE squad_id = ? AND user_id = ?");
    q.bind(*squad_id).bind(*squad_id).bind(call.user->id).run();
    reply_json(call.res, 200, json{{"ok", true}});
}

}  // namespace devserver
