/*
 * Lets squad members share, list, read and remove a game's wiki document, and looks up topic
 * rosters in a data file. The squad handlers check their input first, then take the database lock
 * and keep it through the membership check and the queries, so what was checked still holds when
 * rows change. Summaries come from one row reader, which ties the column order of the SELECT
 * statements to it. The roster lookup needs a login but neither a squad nor the database.
 */
#include "codex_routes.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/app/json_parse.h"

namespace devserver {

namespace {

// Reads columns 0 to 6 by position, so each SELECT passed here must begin with these seven in this
// order. The caller must have stepped onto a row.
json summary_from(Query& q) {
    return json{{"id", q.integer(0)},
                {"squad_id", q.integer(1)},
                {"game_name", q.text(2)},
                {"shared_by_display_name", q.text(3)},
                {"written_count", q.integer(4)},
                {"page_count", q.integer(5)},
                {"shared_at", Clock::iso(q.integer(6))}};
}

// A page counts as written only when it says so and has at least one section.
int64_t written_pages(const json& pages) {
    int64_t n = 0;
    for (const auto& p : pages) {
        // The sections test comes after the written flag, so a page marked written with an empty
        // sections array adds nothing.
        if (p.is_object() && p.value("written", false) && p.contains("sections") &&
            p["sections"].is_array() && !p["sections"].empty())
            ++n;
    }
    return n;
}

// The left join keeps entries whose sharer has no user row and gives them an empty name. The text
// ends with a space so that callers can append a WHERE clause.
const char* const kSummarySelect =
    "SELECT c.id, c.squad_id, c.game_name, COALESCE(u.display_name, ''), c.written_count, "
    "c.page_count, c.shared_at FROM codices c LEFT JOIN users u ON u.id = c.shared_by ";

void share(Context& ctx, Squads& squads, Call& call) {
    Fields f(call.body);
    auto squad_id = f.integer("squad_id");
    const json* wiki = f.value("wiki");
    std::string game;
    if (!wiki || !wiki->is_object()) {
        f.fail("wiki", "Field 'wiki' must be a wiki document object.");
    } else {
        auto g = wiki->find("game");
        // The name is trimmed before the test, so a game made of blanks is refused as empty.
        if (g == wiki->end() || !g->is_string() || trim_text(g->get<std::string>()).empty())
            f.fail("wiki", "The wiki needs a non-empty 'game'.");
        else
            game = trim_text(g->get<std::string>());
        if (wiki->contains("pages") && !(*wiki)["pages"].is_array())
            f.fail("wiki", "The wiki's 'pages' must be an array.");
    }
    // Runs only when nothing failed before, since game stays empty otherwise and its length would
    // mean nothing.
    if (f.ok() && utf8_length(game) > 200)
        f.fail("wiki", "The wiki's game name is too long.");
    if (f.reject(call.res))
        return;
    // A wiki without pages is accepted and stored with both counts at 0.
    json pages = wiki->contains("pages") ? (*wiki)["pages"] : json::array();
    auto held = ctx.db.lock();
    // squad_id may be dereferenced because reject() has already returned for a missing or mistyped
    // one. On false nothing is sent here, so the reply is left to require_member.
    if (!squads.require_member(call, *squad_id))
        return;
    // Removing the old copy and inserting the new one belong together, and commit() is reached
    // only after the insert worked.
    Transaction tx(ctx.db);
    // A new share of the same game replaces the squad's earlier copy.
    Query del(ctx.db, "DELETE FROM codices WHERE squad_id = ? AND game_name = ? COLLATE NOCASE");
    // The trimmed name is compared without regard to ASCII case, so sharing "chess" replaces the
    // squad's "Chess".
    del.bind(*squad_id).bind(game).run();
    Query ins(ctx.db,
              "INSERT INTO codices (squad_id, game_name, shared_by, wiki_json, written_count, "
              "page_count, shared_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
    ins.bind(*squad_id)
        .bind(game)
        .bind(call.user->id)
        .bind(to_text(*wiki))
        .bind(written_pages(pages));
    ins.bind(static_cast<int64_t>(pages.size())).bind(ctx.clock.now());
    if (!ins.run()) {
        reply_detail(call.res, 500, "Could not store the shared Codex.");
        return;
    }
    // Read while the lock is still held, so it is the id of the row just inserted.
    int64_t id = ctx.db.last_insert_id();
    tx.commit();
    // Reads the new row back through the common SELECT, so the reply has the same shape as a list
    // entry, with the sharer's display name from the join.
    Query q(ctx.db, (std::string(kSummarySelect) + "WHERE c.id = ?").c_str());
    q.bind(id);
    q.step();
    reply_json(call.res, 200, summary_from(q));
}

void list(Context& ctx, Squads& squads, Call& call) {
    auto squad_id = call.id_param(1);
    // An invalid id has already been answered with 404 by id_param, so returning is enough.
    if (!squad_id)
        return;
    auto held = ctx.db.lock();
    if (!squads.require_member(call, *squad_id))
        return;
    static const std::string sql =
        std::string(kSummarySelect) + "WHERE c.squad_id = ? ORDER BY c.game_name COLLATE NOCASE";
    Query q(ctx.db, sql.c_str());
    q.bind(*squad_id);
    json out = json::array();
    while (q.step())
        out.push_back(summary_from(q));
    reply_json(call.res, 200, out);
}

void get_one(Context& ctx, Squads& squads, Call& call) {
    auto squad_id = call.id_param(1);
    if (!squad_id)
        return;
    auto codex_id = call.id_param(2);
    if (!codex_id)
        return;
    auto held = ctx.db.lock();
    if (!squads.require_member(call, *squad_id))
        return;
    // Repeats the summary columns and adds the document as column 7, which the list leaves out.
    static const std::string sql =
        "SELECT c.id, c.squad_id, c.game_name, COALESCE(u.display_name, ''), c.written_count, "
        "c.page_count, c.shared_at, c.wiki_json FROM codices c LEFT JOIN users u ON u.id = "
        "c.shared_by WHERE c.id = ? AND c.squad_id = ?";
    Query q(ctx.db, sql.c_str());
    // Matching the squad as well as the id keeps a member of one squad from reading another
    // squad's entry by its number; such a request gets the same 404 as an unknown id.
    q.bind(*codex_id).bind(*squad_id);
    if (!q.step()) {
        reply_detail(call.res, 404, "Shared Codex not found.");
        return;
    }
    json doc = summary_from(q);
    auto wiki = corvale::parse_json<json>(q.text(7));
    // Stored text that does not parse becomes an empty object, so the reply still has a wiki
    // field.
    doc["wiki"] = wiki.is_discarded() ? json::object() : wiki;
    reply_json(call.res, 200, doc);
}

void unshare(Context& ctx, Squads& squads, Call& call) {
    auto squad_id = call.id_param(1);
    if (!squad_id)
        return;
    auto codex_id = call.id_param(2);
    if (!codex_id)
        return;
    auto held = ctx.db.lock();
    bool creator = false;
    // Also reports through creator whether the caller created the squad, which the permission test
    // below needs.
    if (!squads.require_member(call, *squad_id, &creator))
        return;
    Query q(ctx.db, "SELECT shared_by FROM codices WHERE id = ? AND squad_id = ?");
    q.bind(*codex_id).bind(*squad_id);
    if (!q.step()) {
        reply_detail(call.res, 404, "Shared Codex not found.");
        return;
    }
    // Either role is enough: if user 7 shared the entry, user 9 gets 403 unless user 9 created the
    // squad.
    if (q.integer(0) != call.user->id && !creator) {
        reply_detail(call.res, 403,
                     "Only the member who shared it or the squad creator can remove it.");
        return;
    }
    Query d(ctx.db, "DELETE FROM codices WHERE id = ?");
    // The id alone is enough here, because the query above found it in this squad and the lock has
    // been held since.
    d.bind(*codex_id).run();
    reply_json(call.res, 200, json{{"ok", true}});
}

// Makes the key for comparing names: trimmed and lowercased byte by byte, so " Bosses " equals
// "bosses". The bytes are unsigned because std::tolower is undefined for negative values.
std::string fold(const std::string& text) {
    std::string out;
    for (unsigned char c : trim_text(text))
        out += static_cast<char>(std::tolower(c));
    return out;
}

void topics(Context& ctx, Call& call) {
    std::string game = call.query("game_name");
    std::string topic = call.query("topic");
    // A missing parameter arrives as an empty string, so it ends in the same 422 as a blank one.
    if (trim_text(game).empty() || trim_text(topic).empty()) {
        reply_json(call.res, 422,
                   json{{"detail", json::array({json{{"loc", json::array({"query", "game_name"})},
                                                     {"msg", "game_name and topic are required."},
                                                     {"type", "value_error"}}})}});
        return;
    }
    // Read on each request, so an edited file takes effect without a restart. If it cannot be
    // opened the text stays empty, no object results and the lookup ends in 404.
    std::ifstream in(std::filesystem::path(ctx.options.data_dir) / "codex_topics.json");
    std::stringstream text;
    text << in.rdbuf();
    auto rosters = corvale::parse_json<json>(text.str());
    if (rosters.is_object()) {
        for (auto g = rosters.begin(); g != rosters.end(); ++g) {
            // Both sides are folded, so neither the file's keys nor the query need a fixed
            // spelling. A game whose value is not an object is passed over.
            if (fold(g.key()) != fold(game) || !g.value().is_object())
                continue;
            for (auto t = g.value().begin(); t != g.value().end(); ++t) {
                if (fold(t.key()) != fold(topic) || !t.value().is_object())
                    continue;
                json items = json::array();
                if (t.value().contains("items") && t.value()["items"].is_array()) {
                    for (const auto& item : t.value()["items"]) {
                        // Entries that are not objects are dropped, and a missing title or side
                        // becomes an empty string.
                        if (item.is_object())
                            items.push_back(json{{"title", item.value("title", std::string())},
                                                 {"side", item.value("side", std::string())}});
                    }
                }
                reply_json(
                    call.res, 200,
                    json{{"items", items}, {"source", t.value().value("source", std::string())}});
                // The first matching topic answers the request; without a match in any game the
                // loops run out and the 404 below follows.
                return;
            }
        }
    }
    reply_detail(call.res, 404, "No " + topic + " roster for " + game + ".");
}

}  // namespace

void register_codex_routes(Api& api, Squads& squads) {
    Context& ctx = api.context();
    using F = Api::Flags;
    // A share carries a whole wiki document, hence the large body limit. The handlers keep
    // references to ctx and squads, so both must outlive them.
    api.add("POST", "/squad/codices", F::kAuth | F::kJsonBody | F::kLargeBody,
            [&ctx, &squads](Call& c) { share(ctx, squads, c); });
    api.add("GET", R"(/squad/([^/]+)/codices)", F::kAuth,
            [&ctx, &squads](Call& c) { list(ctx, squads, c); });
    // The groups accept any text without a slash, so a non-numeric id still reaches the handler
    // and gets its 404 from id_param. Group 1 is the squad and group 2 the entry.
    api.add("GET", R"(/squad/([^/]+)/codices/([^/]+))", F::kAuth,
            [&ctx, &squads](Call& c) { get_one(ctx, squads, c); });
    api.add("DELETE", R"(/squad/([^/]+)/codices/([^/]+))", F::kAuth,
            [&ctx, &squads](Call& c) { unshare(ctx, squads, c); });
    api.add("GET", "/ai/codex/topics", F::kAuth, [&ctx](Call& c) { topics(ctx, c); });
}

}  // namespace devserver
