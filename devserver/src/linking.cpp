/*
 * Links Battle.net and Riot accounts to a user without contacting either service. Battle.net takes
 * two steps: the signed-in client asks for a URL with a random state, and opening that URL turns
 * the pending row into a link with a made-up tag. Riot takes one step, which looks the ID up in a
 * local roster file. Links live in the database with one row per user, so linking again replaces
 * the earlier link. Each handler takes the database lock before its queries.
 */
#include "linking.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "accounts.h"
#include "core/app/json_parse.h"
#include "squads.h"

namespace devserver {

namespace {

constexpr int64_t kBattleNetLinkSeconds = 30LL * 24 * 3600;
constexpr int64_t kPendingLinkSeconds = 15 * 60;

const char* const kRiotRoutes[] = {"na1", "euw1", "eun1", "kr",  "br1",
                                   "la1", "la2",  "oc1",  "jp1", "tr1"};

// Replaces characters in a single pass, so the ampersands of inserted entities are not escaped
// again.
std::string html_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void html_page(httplib::Response& res, int status, const std::string& title,
               const std::string& text) {
    res.status = status;
    res.set_content(
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + html_escape(title) +
            "</title></head><body style=\"font-family:sans-serif;background:#111;color:#eee;"
            "padding:3em\"><h1>" +
            html_escape(title) + "</h1><p>" + html_escape(text) + "</p></body></html>",
        "text/html; charset=utf-8");
}

// Stores only the hash of the state; the plain value goes out in the URL and is hashed again when
// it comes back. Calling this again adds another pending row and leaves earlier URLs valid until
// they expire.
void battlenet_connect(Context& ctx, Call& call) {
    std::string state = random_hex(24);
    auto held = ctx.db.lock();
    Query q(ctx.db,
            "INSERT INTO battlenet_pending (state_hash, user_id, created_at) VALUES (?, ?, ?)");
    q.bind(sha256_hex(state)).bind(call.user->id).bind(ctx.clock.now()).run();
    reply_json(call.res, 200,
               json{{"authorize_url", ctx.base_url + "/battlenet/authorize?state=" + state}});
}

// Opened in the player's browser: no bearer token, the one-time state names the account.
void battlenet_authorize(Context& ctx, Call& call) {
    std::string state = call.query("state");
    auto held = ctx.db.lock();
    Query q(ctx.db, "SELECT user_id, created_at FROM battlenet_pending WHERE state_hash = ?");
    q.bind(sha256_hex(state));
    // The order matters: the row may be read only after step() has found one. A state created at
    // second 1000 still works at 1900 and is refused from 1901.
    if (state.empty() || !q.step() || q.integer(1) + kPendingLinkSeconds < ctx.clock.now()) {
        html_page(call.res, 400, "Link failed",
                  "This Battle.net login link is unknown or has expired.");
        return;
    }
    int64_t user_id = q.integer(0);
    std::string name;
    {
        Query u(ctx.db, "SELECT display_name FROM users WHERE id = ?");
        u.bind(user_id);
        name = u.step() ? u.text(0) : "Player";
    }
    // Keeps at most 12 letters and digits of the display name, falling back to "Player" if none
    // are left.
    std::string tag;
    for (char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) && tag.size() < 12)
            tag += c;
    }
    if (tag.empty())
        tag = "Player";
    // Derives the number from the user id, so linking again gives the same one, between 1000 and
    // 9999 for ids that are not negative. For id 2, 15838 % 9000 is 6838, so "Ana Kay" becomes
    // "AnaKay#7838".
    tag += "#" + std::to_string(1000 + (user_id * 7919) % 9000);
    // Using up the state and storing the link belong in one transaction, so that a state is not
    // spent without a link to show for it.
    Transaction tx(ctx.db);
    Query d(ctx.db, "DELETE FROM battlenet_pending WHERE state_hash = ?");
    d.bind(sha256_hex(state)).run();
    Query l(ctx.db,
            "INSERT INTO battlenet_links (user_id, battletag, linked_at, expires_at) VALUES (?, ?, "
            "?, ?) "
            "ON CONFLICT (user_id) DO UPDATE SET battletag = excluded.battletag, "
            "linked_at = excluded.linked_at, expires_at = excluded.expires_at");
    int64_t now = ctx.clock.now();
    l.bind(user_id).bind(tag).bind(now).bind(now + kBattleNetLinkSeconds).run();
    tx.commit();
    html_page(
        call.res, 200, "Battle.net linked",
        "Your Battle.net account " + tag + " is linked. Return to Corvale and click Refresh.");
}

// An expired link still counts as connected and is only flagged as expired; the row stays until
// the user disconnects or links again. A link is expired from the very second in expires_at.
void battlenet_status(Context& ctx, Call& call) {
    auto held = ctx.db.lock();
    Query q(ctx.db, "SELECT battletag, expires_at FROM battlenet_links WHERE user_id = ?");
    q.bind(call.user->id);
    if (!q.step()) {
        reply_json(call.res, 200, json{{"connected", false}});
        return;
    }
    reply_json(call.res, 200,
               json{{"connected", true},
                    {"battletag", q.text(0)},
                    {"expired", q.integer(1) <= ctx.clock.now()}});
}

// Succeeds as well when there is no link to delete.
void battlenet_disconnect(Context& ctx, Call& call) {
    auto held = ctx.db.lock();
    Query q(ctx.db, "DELETE FROM battlenet_links WHERE user_id = ?");
    q.bind(call.user->id).run();
    reply_json(call.res, 200, json{{"ok", true}});
}

// Reads the file on each call, so edits to the roster apply without a restart. Content that does
// not parse to an array counts as an empty roster, and every Riot ID is then reported as not
// found.
json riot_roster(const Context& ctx) {
    std::ifstream in(std::filesystem::path(ctx.options.data_dir) / "riot_accounts.json");
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = corvale::parse_json<json>(text.str());
    return parsed.is_array() ? parsed : json::array();
}

// Works byte by byte, so UTF-8 characters of several bytes are not folded as a whole. The loop
// variable is unsigned because tolower() is undefined for negative values.
std::string fold(const std::string& text) {
    std::string out;
    for (unsigned char c : text)
        out += static_cast<char>(std::tolower(c));
    return out;
}

void riot_connect(Context& ctx, Call& call) {
    Fields f(call.body);
    std::string game_name = f.text("game_name", 0, 100);
    std::string tag_line = f.text("tag_line", 0, 20);
    std::string route = f.text("platform_route", 1, 10);
    // The f.ok() guards let each of these checks speak only if nothing failed before it, so the
    // user gets the first problem rather than a string of them.
    if (f.ok() && trim_text(game_name).empty())
        f.fail("game_name", "Enter the game name of your Riot ID.");
    if (f.ok() && trim_text(tag_line).empty())
        f.fail("tag_line", "Enter the tag of your Riot ID.");
    bool known_route = false;
    // Routes must match exactly, including case: "euw1" is known and "EUW1" is not.
    for (const char* r : kRiotRoutes)
        known_route = known_route || route == r;
    if (f.ok() && !known_route)
        f.fail("platform_route", "Unknown region route '" + route + "'.");
    if (f.reject(call.res))
        return;
    std::string name = trim_text(game_name);
    std::string tag = trim_text(tag_line);
    // Accepts the tag with or without its leading #, and removes just one.
    if (!tag.empty() && tag[0] == '#')
        tag.erase(0, 1);
    std::string riot_id;
    for (const auto& entry : riot_roster(ctx)) {
        if (!entry.is_object())
            continue;
        std::string n = entry.value("game_name", std::string());
        std::string t = entry.value("tag_line", std::string());
        // Matching ignores case, but the roster's spelling is what gets stored: "ana" and "#euw"
        // find an entry Ana / EUW and give "Ana#EUW". If several entries match, the last one wins.
        if (fold(n) == fold(name) && fold(t) == fold(tag))
            riot_id = n + "#" + t;
    }
    if (riot_id.empty()) {
        reply_detail(call.res, 404, "Riot ID " + name + "#" + tag + " was not found.");
        return;
    }
    auto held = ctx.db.lock();
    Query q(
        ctx.db,
        "INSERT INTO riot_links (user_id, riot_id, platform_route, linked_at) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (user_id) DO UPDATE SET riot_id = excluded.riot_id, "
        "platform_route = excluded.platform_route, linked_at = excluded.linked_at");
    q.bind(call.user->id).bind(riot_id).bind(route).bind(ctx.clock.now()).run();
    reply_json(call.res, 200,
               json{{"connected", true}, {"riot_id", riot_id}, {"platform_route", route}});
}

void riot_status(Context& ctx, Call& call) {
    auto held = ctx.db.lock();
    Query q(ctx.db, "SELECT riot_id, platform_route FROM riot_links WHERE user_id = ?");
    q.bind(call.user->id);
    if (!q.step()) {
        reply_json(call.res, 200, json{{"connected", false}, {"riot_id", ""}});
        return;
    }
    reply_json(call.res, 200,
               json{{"connected", true}, {"riot_id", q.text(0)}, {"platform_route", q.text(1)}});
}

void riot_disconnect(Context& ctx, Call& call) {
    auto held = ctx.db.lock();
    Query q(ctx.db, "DELETE FROM riot_links WHERE user_id = ?");
    q.bind(call.user->id).run();
    reply_json(call.res, 200, json{{"ok", true}});
}

}  // namespace

// The handlers keep a reference to the context, so it must outlive the routes. Handlers that use
// call.user are registered with kAuth, since they dereference it without checking.
void register_linking_routes(Api& api) {
    Context& ctx = api.context();
    using F = Api::Flags;
    api.add("GET", "/battlenet/connect", F::kAuth, [&ctx](Call& c) { battlenet_connect(ctx, c); });
    api.add("GET", "/battlenet/authorize", F::kNone,
            [&ctx](Call& c) { battlenet_authorize(ctx, c); });
    api.add("GET", "/battlenet/status", F::kAuth, [&ctx](Call& c) { battlenet_status(ctx, c); });
    api.add("POST", "/battlenet/disconnect", F::kAuth,
            [&ctx](Call& c) { battlenet_disconnect(ctx, c); });
    api.add("POST", "/riot/connect", F::kAuth | F::kJsonBody,
            [&ctx](Call& c) { riot_connect(ctx, c); });
    api.add("GET", "/riot/status", F::kAuth, [&ctx](Call& c) { riot_status(ctx, c); });
    api.add("POST", "/riot/disconnect", F::kAuth, [&ctx](Call& c) { riot_disconnect(ctx, c); });
}

}  // namespace devserver
