/*
 * Turns each squad operation into one blocking HTTP request and its reply into a SquadResult. A
 * method fills a Call with verb, path, optional body, timeout and extractor; perform then checks
 * the sign-in, sends the request and maps the outcome to data or an error. The free functions at
 * the end do the same through a client built for that one call from the default context.
 */
#include "core/squad/squad_client.h"

#include <functional>

#include "core/app/json_parse.h"
#include "core/services/http.h"

namespace corvale {

namespace {

// Turns the parsed status-200 reply into the result's `data`.
using Extract = std::function<json(json&&)>;

// Default extractor: the reply becomes the data unchanged, whatever its JSON type, so callers must
// check the type themselves.
json whole_reply(json&& reply) {
    return std::move(reply);
}

// The reply's `key`, or `fallback` when the reply is not an object or the key is missing/null.
Extract member_or(std::string key, json fallback) {
    // The fallback is copied out on return because the closure is const, so one extractor can be
    // used repeatedly. For "count" with fallback 0, {"count":3} gives 3, while {"count":null} and
    // a bare array give 0. A member of an unexpected type passes through as it is.
    return [key = std::move(key), fallback = std::move(fallback)](json&& reply) -> json {
        if (!reply.is_object())
            return fallback;
        auto found = reply.find(key);
        if (found == reply.end() || found->is_null())
            return fallback;
        return std::move(*found);
    };
}

std::string id_text(SquadId id) {
    return std::to_string(id);
}

// The rest is appended as it stands, so it must bring its own leading slash and already be
// encoded: 7 and "/games" give /squad/7/games.
std::string squad_path(SquadId squad_id, const std::string& rest = "") {
    return "/squad/" + id_text(squad_id) + rest;
}

// Filled by position with braces, so the field order is part of the call sites. Trailing fields
// may be left out and take their defaults; a caller that wants its own extractor has to spell out
// the timeout before it.
struct Call {
    std::string method;
    std::string path;  // with its query string, if any
    std::optional<json> body;
    long timeout_s = SQUAD_TIMEOUT_S;
    Extract extract = whole_reply;
};

// Failures are settled in order: no token, no answer, a status other than 200, a body that is not
// JSON. Only a reply that passes all four reaches the extractor, so extractors never see an error
// body or a discarded value.
SquadResult perform(const ApiContext& api, const Call& call) {
    std::optional<std::string> token;
    // A missing session and a session without a token end alike, before anything is sent.
    if (api.session != nullptr)
        token = api.session->get_token();
    if (!token)
        return SquadResult::failure(std::string(NOT_LOGGED_IN));

    HttpRequest request;
    request.method = call.method;
    request.url = api.url(call.path);
    request.body = call.body;
    request.bearer_token = std::move(token);
    request.timeout_s = call.timeout_s;

    HttpResponse response = http_request(request);
    if (response.error)
        return SquadResult::failure("Could not reach server: " + *response.error);
    // Other 2xx codes count as failures too. A 404 with {"detail":"No such squad"} yields that
    // text; without a usable detail the message is "HTTP 404".
    if (response.status != 200) {
        return SquadResult::failure(
            _extract_error_detail(response.body, "HTTP " + std::to_string(response.status)));
    }
    json reply = parse_json(response.body);
    if (reply.is_discarded())
        return SquadResult::failure(std::string(SQUAD_REPLY_NOT_JSON));
    return SquadResult::success(call.extract(std::move(reply)));
}

json object_with(const char* key, const std::string& value) {
    json body = json::object();
    body[key] = value;
    return body;
}

// "?a=1&b=2" from the non-empty values, or "" when there are none.
std::string query_string(std::initializer_list<std::pair<const char*, const std::string*>> pairs) {
    // The pointed-to strings need only live until the call returns. Keys go in unencoded, so they
    // must be plain literals; values are encoded.
    std::string query;
    for (const auto& [key, value] : pairs) {
        if (value->empty())
            continue;
        // The first value kept gets '?', even when earlier ones were skipped: an empty game_name
        // and the kind "build" give ?attachment_kind=build.
        query += query.empty() ? '?' : '&';
        query += key;
        query += '=';
        query += url_encode(*value);
    }
    return query;
}

}  // namespace

SquadResult SquadClient::create_squad(const std::string& name) const {
    return perform(api_, {"POST", "/squad/create", object_with("name", name)});
}

SquadResult SquadClient::join_squad(const std::string& invite_code) const {
    return perform(api_, {"POST", "/squad/join", object_with("invite_code", invite_code)});
}

// The id comes last here, so squad_path, which puts it right after /squad/, does not fit.
SquadResult SquadClient::leave_squad(SquadId squad_id) const {
    return perform(api_, {"POST", "/squad/leave/" + id_text(squad_id), std::nullopt});
}

SquadResult SquadClient::my_squads() const {
    return perform(api_, {"GET", "/squad/mine", std::nullopt});
}

// A reply without a games member still succeeds, with an empty array as its data.
SquadResult SquadClient::squad_games(SquadId squad_id) const {
    return perform(api_, {"GET", squad_path(squad_id, "/games"), std::nullopt, SQUAD_TIMEOUT_S,
                          member_or("games", json::array())});
}

SquadResult SquadClient::squad_game_sections(SquadId squad_id) const {
    return perform(api_, {"GET", squad_path(squad_id, "/game-sections"), std::nullopt,
                          SQUAD_TIMEOUT_S, member_or("sections", json::array())});
}

SquadResult SquadClient::add_game_section(SquadId squad_id, const std::string& game_name) const {
    return perform(api_, {"POST", squad_path(squad_id, "/game-sections"),
                          object_with("game_name", game_name)});
}

// Addresses the section by its id in the path; delete_populated_game_section goes by the game's
// name instead.
SquadResult SquadClient::delete_game_section(SquadId squad_id, SquadId section_id) const {
    return perform(api_, {"DELETE", squad_path(squad_id, "/game-sections/" + id_text(section_id)),
                          std::nullopt});
}

SquadResult SquadClient::leave_game_section(SquadId squad_id, const std::string& game_name) const {
    return perform(api_, {"POST", squad_path(squad_id, "/game-sections/leave"),
                          object_with("game_name", game_name)});
}

// A DELETE with a JSON body: the name travels there and not in the path, so it needs no URL
// encoding.
SquadResult SquadClient::delete_populated_game_section(SquadId squad_id,
                                                       const std::string& game_name) const {
    return perform(api_, {"DELETE", squad_path(squad_id, "/game-sections/by-name"),
                          object_with("game_name", game_name)});
}

SquadResult SquadClient::remove_member(SquadId squad_id, SquadId user_id) const {
    return perform(api_,
                   {"DELETE", squad_path(squad_id, "/members/" + id_text(user_id)), std::nullopt});
}

SquadResult SquadClient::delete_squad(SquadId squad_id) const {
    return perform(api_, {"DELETE", squad_path(squad_id), std::nullopt});
}

// Posts to the common /squad/notes path with the squad in the body, unlike the other note calls,
// which carry it in the path. The longer note timeout applies with or without an attachment.
SquadResult SquadClient::add_note(SquadId squad_id, const std::string& text,
                                  const std::string& game_name,
                                  std::optional<SquadId> reply_to_note_id,
                                  const std::optional<json>& attachment) const {
    json body = json::object();
    body["squad_id"] = squad_id;
    body["text"] = text;
    body["game_name"] = game_name;
    if (reply_to_note_id)
        body["reply_to_note_id"] = *reply_to_note_id;
    if (attachment && !attachment->is_null())
        body["attachment"] = *attachment;
    return perform(api_, {"POST", "/squad/notes", std::move(body), SQUAD_NOTE_TIMEOUT_S});
}

// With both filters empty the query is "" and the path ends in /notes, which asks for notes
// without a filter.
SquadResult SquadClient::list_notes(SquadId squad_id, const std::string& game_name,
                                    const std::string& attachment_kind) const {
    const std::string query =
        query_string({{"game_name", &game_name}, {"attachment_kind", &attachment_kind}});
    return perform(api_, {"GET", squad_path(squad_id, "/notes" + query), std::nullopt});
}

SquadResult SquadClient::edit_note(SquadId squad_id, SquadId note_id,
                                   const std::string& text) const {
    return perform(api_, {"PATCH", squad_path(squad_id, "/notes/" + id_text(note_id)),
                          object_with("text", text)});
}

SquadResult SquadClient::delete_note(SquadId squad_id, SquadId note_id) const {
    return perform(api_,
                   {"DELETE", squad_path(squad_id, "/notes/" + id_text(note_id)), std::nullopt});
}

SquadResult SquadClient::react_to_note(SquadId squad_id, SquadId note_id,
                                       const std::string& emoji) const {
    return perform(api_, {"POST", squad_path(squad_id, "/notes/" + id_text(note_id) + "/react"),
                          object_with("emoji", emoji)});
}

// Uses the shortest of the three timeouts, 10 seconds against 15 and 30, so a stalled server holds
// the worker for less time.
SquadResult SquadClient::send_presence_heartbeat(SquadId squad_id) const {
    return perform(api_, {"POST", squad_path(squad_id, "/presence/heartbeat"), std::nullopt,
                          SQUAD_HEARTBEAT_TIMEOUT_S});
}

SquadResult SquadClient::squad_presence(SquadId squad_id) const {
    return perform(api_, {"GET", squad_path(squad_id, "/presence"), std::nullopt, SQUAD_TIMEOUT_S,
                          member_or("online_display_names", json::array())});
}

// The fallback is the number 0, so a missing or null count reads as nothing unread.
SquadResult SquadClient::unread_count(SquadId squad_id) const {
    return perform(api_, {"GET", squad_path(squad_id, "/unread"), std::nullopt, SQUAD_TIMEOUT_S,
                          member_or("count", json(0))});
}

SquadResult SquadClient::mark_read(SquadId squad_id) const {
    return perform(api_, {"POST", squad_path(squad_id, "/read"), std::nullopt});
}

namespace {

// Asks for the default context on each use, so no backend or session is held here between calls of
// the free functions.
SquadClient program_client() {
    return SquadClient(default_api_context());
}

}  // namespace

// From here on each free function forwards its arguments to the method of the same name and
// returns its result as it is.
SquadResult create_squad(const std::string& name) {
    return program_client().create_squad(name);
}
SquadResult join_squad(const std::string& invite_code) {
    return program_client().join_squad(invite_code);
}
SquadResult leave_squad(SquadId squad_id) {
    return program_client().leave_squad(squad_id);
}
SquadResult my_squads() {
    return program_client().my_squads();
}
SquadResult squad_games(SquadId squad_id) {
    return program_client().squad_games(squad_id);
}
SquadResult squad_game_sections(SquadId squad_id) {
    return program_client().squad_game_sections(squad_id);
}
SquadResult add_game_section(SquadId squad_id, const std::string& game_name) {
    return program_client().add_game_section(squad_id, game_name);
}
SquadResult delete_game_section(SquadId squad_id, SquadId section_id) {
    return program_client().delete_game_section(squad_id, section_id);
}
SquadResult leave_game_section(SquadId squad_id, const std::string& game_name) {
    return program_client().leave_game_section(squad_id, game_name);
}
SquadResult delete_populated_game_section(SquadId squad_id, const std::string& game_name) {
    return program_client().delete_populated_game_section(squad_id, game_name);
}
SquadResult remove_member(SquadId squad_id, SquadId user_id) {
    return program_client().remove_member(squad_id, user_id);
}
SquadResult delete_squad(SquadId squad_id) {
    return program_client().delete_squad(squad_id);
}
SquadResult add_note(SquadId squad_id, const std::string& text, const std::string& game_name,
                     std::optional<SquadId> reply_to_note_id,
                     const std::optional<json>& attachment) {
    return program_client().add_note(squad_id, text, game_name, reply_to_note_id, attachment);
}
SquadResult list_notes(SquadId squad_id, const std::string& game_name,
                       const std::string& attachment_kind) {
    return program_client().list_notes(squad_id, game_name, attachment_kind);
}
SquadResult edit_note(SquadId squad_id, SquadId note_id, const std::string& text) {
    return program_client().edit_note(squad_id, note_id, text);
}
SquadResult delete_note(SquadId squad_id, SquadId note_id) {
    return program_client().delete_note(squad_id, note_id);
}
SquadResult react_to_note(SquadId squad_id, SquadId note_id, const std::string& emoji) {
    return program_client().react_to_note(squad_id, note_id, emoji);
}
SquadResult send_presence_heartbeat(SquadId squad_id) {
    return program_client().send_presence_heartbeat(squad_id);
}
SquadResult squad_presence(SquadId squad_id) {
    return program_client().squad_presence(squad_id);
}
SquadResult unread_count(SquadId squad_id) {
    return program_client().unread_count(squad_id);
}
SquadResult mark_read(SquadId squad_id) {
    return program_client().mark_read(squad_id);
}

}  // namespace corvale
