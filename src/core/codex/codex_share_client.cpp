/*
 * Each call builds a path, and for sharing a JSON body, then hands it to one helper that does the
 * token check, the blocking HTTP request and the reply parsing. Every outcome comes back as a
 * CodexShareResult holding either the parsed reply or an error text. Nothing is kept here between
 * calls; the token is asked for afresh from the context's session.
 */
#include "core/codex/codex_share_client.h"

#include "core/app/json_parse.h"
#include "core/services/http.h"

namespace corvale::codex {

namespace {

CodexShareResult call(ApiContext& ctx, const char* method, const std::string& path,
                      std::optional<json> body, long timeout_s) {
    const std::optional<std::string> token = ctx.session->get_token();
    // Without a token no request is sent.
    if (!token)
        return CodexShareResult::failure(std::string(NOT_LOGGED_IN));
    HttpRequest request;
    request.method = method;
    request.url = ctx.url(path);
    request.body = std::move(body);
    request.bearer_token = *token;
    request.timeout_s = timeout_s;
    const HttpResponse response = http_request(request);
    if (response.error)
        return CodexShareResult::failure("Could not reach server: " + *response.error);
    // Only 200 counts as success; any other code, 201 and 204 included, becomes a failure.
    if (response.status != 200) {
        return CodexShareResult::failure(
            _extract_error_detail(response.body, "HTTP " + std::to_string(response.status)));
    }
    json data = parse_json(response.body);
    if (data.is_discarded())
        return CodexShareResult::failure("Could not reach server: the reply is not JSON");
    return CodexShareResult::success(std::move(data));
}

// Squad 7 gives "/squad/7/codices"; the calls for one codex append its id, as in
// "/squad/7/codices/12".
std::string squad_path(std::int64_t squad_id) {
    return "/squad/" + std::to_string(squad_id) + "/codices";
}

}  // namespace

CodexShareResult share_codex(std::int64_t squad_id, const json& wiki, ApiContext& ctx) {
    json body = json::object();
    body["squad_id"] = squad_id;
    // The document is copied into the body, so the caller's wiki stays untouched.
    body["wiki"] = wiki;
    return call(ctx, "POST", "/squad/codices", std::move(body), SHARE_CODEX_TIMEOUT_S);
}

CodexShareResult list_squad_codices(std::int64_t squad_id, ApiContext& ctx) {
    return call(ctx, "GET", squad_path(squad_id), std::nullopt, LIST_SQUAD_CODICES_TIMEOUT_S);
}

CodexShareResult get_squad_codex(std::int64_t squad_id, std::int64_t codex_id, ApiContext& ctx) {
    return call(ctx, "GET", squad_path(squad_id) + "/" + std::to_string(codex_id), std::nullopt,
                GET_SQUAD_CODEX_TIMEOUT_S);
}

CodexShareResult unshare_codex(std::int64_t squad_id, std::int64_t codex_id, ApiContext& ctx) {
    return call(ctx, "DELETE", squad_path(squad_id) + "/" + std::to_string(codex_id), std::nullopt,
                UNSHARE_CODEX_TIMEOUT_S);
}

}  // namespace corvale::codex
