/*
 * Fetches a list of topics for a game over one blocking GET and turns each outcome into a
 * CodexTopics value. The steps run in order, token, request, transport error, status, JSON, and
 * the first that fails returns early with only its message set. Callers therefore look at the
 * error before the items and source.
 */
#include "core/codex/codex_topics.h"

#include "core/app/json_parse.h"
#include "core/services/http.h"
#include "core/services/service_result.h"

namespace corvale::ai_client {

namespace {

CodexTopics failure(std::string message) {
    CodexTopics topics;
    topics.error = std::move(message);
    return topics;
}

}  // namespace

CodexTopics codex_topics(std::string_view game_name, std::string_view topic, ApiContext& ctx) {
    const std::optional<std::string> token = ctx.session->get_token();
    if (!token)
        return failure("Please log in again.");
    HttpRequest request;
    request.method = "GET";
    // Both values are encoded, so a name holding & or = cannot start another query parameter.
    request.url = ctx.url("/ai/codex/topics") + "?game_name=" + url_encode(game_name) +
                  "&topic=" + url_encode(topic);
    request.bearer_token = *token;
    request.timeout_s = CODEX_TOPICS_TIMEOUT_S;
    const HttpResponse response = http_request(request);
    if (response.error) {
        // Tested before connected, so a refused redirect gets its own message whatever that flag
        // says.
        if (response.redirect_refused)
            return failure("Could not reach the Companion server: " + *response.error);
        if (!response.connected)
            return failure(unreachable_server_text(ctx.base_url));
        return failure("Unexpected error: " + *response.error);
    }
    if (response.status != 200) {
        return failure(_extract_error_detail(
            response.body, "Server error (HTTP " + std::to_string(response.status) + ")."));
    }
    const json body = parse_json(response.body);
    if (body.is_discarded())
        return failure("Unexpected error: the server's reply is not JSON");
    // A key that is missing or of the wrong type leaves its field at the default and sets no
    // error, so a reply of [] still counts as success.
    CodexTopics topics;
    if (body.is_object()) {
        const auto items = body.find("items");
        if (items != body.end() && items->is_array())
            topics.items = *items;
        const auto source = body.find("source");
        if (source != body.end() && source->is_string())
            topics.source = source->get<std::string>();
    }
    return topics;
}

}  // namespace corvale::ai_client
