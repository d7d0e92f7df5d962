/*
 * Links Battle.net and Riot accounts through the app's server and turns the link state into status
 * text and button labels. Each client function describes its request as a Call and hands it to
 * perform(), which adds the session token, sends it and returns either JSON data or an error text.
 * The status results then go to battlenet_view() or riot_view(), which do no network work. Nothing
 * is kept here between calls, so a view is only as fresh as the status passed to it.
 */
#include "core/account/linked_accounts.h"

#include <functional>

#include "core/app/json_parse.h"
#include "core/services/http.h"

namespace corvale {

namespace {

// The Battle.net calls accept 200 alone, the Riot calls anything below 400. A 204 therefore fails
// the first rule and passes the second.
enum class Success { exactly_200, below_400 };

struct Call {
    std::string method;
    std::string path;
    std::optional<json> body;
    Success success = Success::exactly_200;
    // Whether the reply is read (status and connect-url calls).
    bool read_reply = true;
};

// Without a session or a token this fails before any request is sent. Later failures are told
// apart in order: no usable response, a status outside the call's rule, then a body that is not
// JSON.
ServiceResult perform(const ApiContext& api, const Call& call) {
    std::optional<std::string> token;
    if (api.session != nullptr)
        token = api.session->get_token();
    if (!token)
        return ServiceResult::failure(std::string(NOT_LOGGED_IN));
    HttpRequest request;
    request.method = call.method;
    request.url = api.url(call.path);
    request.body = call.body;
    request.bearer_token = std::move(token);
    request.timeout_s = LINKING_TIMEOUT_S;
    const HttpResponse response = http_request(request);
    if (response.error)
        return ServiceResult::failure("Could not reach server: " + *response.error);
    const bool ok =
        call.success == Success::exactly_200 ? response.status == 200 : response.status < 400;
    if (!ok) {
        return ServiceResult::failure(
            _extract_error_detail(response.body, "HTTP " + std::to_string(response.status)));
    }
    json reply = parse_json(response.body);
    // An unreadable body is an error only when the caller needs the reply. Otherwise it becomes an
    // empty object, so a disconnect answered with an empty body still succeeds.
    if (reply.is_discarded()) {
        if (call.read_reply)
            return ServiceResult::failure(std::string(LINKING_REPLY_NOT_JSON));
        reply = json::object();
    }
    return ServiceResult::success(std::move(reply));
}

// Gives an empty string for a non-object, a missing key or a value that is not a string, such as
// null, so callers need only test for empty.
std::string text_member(const json& object, const char* key) {
    if (!object.is_object())
        return {};
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool bool_member(const json& object, const char* key) {
    if (!object.is_object())
        return false;
    const auto found = object.find(key);
    return found != object.end() && json_truthy(*found);
}

}  // namespace

// The match is exact, including case. An unknown region gets the route of the first table row, so
// RIOT_REGIONS must never be empty and its first row serves as the default.
std::string riot_route_for(std::string_view region) {
    for (const auto& r : RIOT_REGIONS)
        if (r.region == region)
            return std::string(r.route);
    return std::string(RIOT_REGIONS[0].route);
}

namespace battlenet_client {

// On success the data is the address itself as a JSON string, not the server's object. A reply
// such as [] passes perform() and is caught here, because it yields no address.
BattleNetResult get_connect_url(const ApiContext& api) {
    BattleNetResult r = perform(api, {"GET", "/battlenet/connect", std::nullopt});
    if (!r.ok())
        return r;
    const std::string url = text_member(*r.data, "authorize_url");
    if (url.empty())
        return BattleNetResult::failure("The server sent no login address.");
    return BattleNetResult::success(url);
}

BattleNetResult get_status(const ApiContext& api) {
    BattleNetResult r = perform(api, {"GET", "/battlenet/status", std::nullopt});
    // perform() accepts any valid JSON, so a reply like [] or null has to be turned away here.
    if (r.ok() && !r.data->is_object())
        return BattleNetResult::failure(std::string(LINKING_REPLY_NOT_JSON));
    return r;
}

BattleNetResult disconnect(const ApiContext& api) {
    return perform(api,
                   {"POST", "/battlenet/disconnect", std::nullopt, Success::exactly_200, false});
}

}  // namespace battlenet_client

namespace riot_client {

RiotResult connect(const std::string& game_name, const std::string& tag_line,
                   const std::string& platform_route, const ApiContext& api) {
    json body = json::object();
    body["game_name"] = game_name;
    body["tag_line"] = tag_line;
    body["platform_route"] = platform_route;
    // Success here means only that the server accepted the request; the reply's content is not
    // needed, and the linked name comes from get_status().
    return perform(api, {"POST", "/riot/connect", std::move(body), Success::below_400, false});
}

RiotResult get_status(const ApiContext& api) {
    RiotResult r = perform(api, {"GET", "/riot/status", std::nullopt, Success::below_400});
    if (r.ok() && !r.data->is_object())
        return RiotResult::failure(std::string(LINKING_REPLY_NOT_JSON));
    return r;
}

RiotResult disconnect(const ApiContext& api) {
    return perform(api, {"POST", "/riot/disconnect", std::nullopt, Success::below_400, false});
}

}  // namespace riot_client

// A failed status offers no buttons. "expired" is looked at only once "connected" is true, so
// {"connected": false, "expired": true} reads as "Not connected."
LinkView battlenet_view(const BattleNetResult& status) {
    if (!status.ok())
        return {"Error: " + *status.error, {}, false};
    const json& s = *status.data;
    if (!bool_member(s, "connected"))
        return {"Not connected.", {"Connect Battle.net", "\u21bb Refresh"}, false};
    std::string tag = text_member(s, "battletag");
    if (tag.empty())
        tag = "Connected";
    if (bool_member(s, "expired")) {
        return {tag + " - connection expired, reconnect to keep character info available.",
                {"Reconnect", "\u21bb Refresh"},
                false};
    }
    return {"Connected: " + tag, {"Disconnect", "\u21bb Refresh"}, false};
}

// The last member is true only in the final return, where the text asks for a Riot ID. A connected
// account without a "riot_id" is shown as "Riot account".
LinkView riot_view(const RiotResult& status) {
    if (!status.ok())
        return {"Error: " + *status.error, {}, false};
    const json& s = *status.data;
    if (bool_member(s, "connected")) {
        std::string id = text_member(s, "riot_id");
        if (id.empty())
            id = "Riot account";
        return {"Connected: " + id, {"Disconnect", "\u21bb Refresh"}, false};
    }
    return {"Not connected. Enter the Riot ID shown as GameName#TAG.", {"Connect"}, true};
}

}  // namespace corvale
