#include "core/services/auth_client.h"

#include "core/app/json_parse.h"
#include "core/services/http.h"

namespace corvale::auth_client {

namespace {

constexpr long TIMEOUT_S = 15;
constexpr long ONBOARDING_TIMEOUT_S = 20;

std::string status_fallback(const char* lead, long status) {
    return std::string(lead) + std::to_string(status) + ").";
}

// Sign-up and sign-in: no bearer header; the reply's access_token becomes the held token.
ResultPair sign_in_call(ApiContext& ctx, const char* path, const std::string& email,
                        const std::string& password, const std::string& fallback_lead,
                        bool fallback_has_status) {
    HttpRequest request;
    request.method = "POST";
    request.url = ctx.url(path);
    request.body = json{{"email", email}, {"password", password}};
    request.timeout_s = TIMEOUT_S;
    const HttpResponse response = http_request(request);
    if (response.error) {
        if (response.redirect_refused)
            return {false, "Could not reach the Companion server: " + *response.error};
        if (!response.connected)
            return {false, unreachable_server_text(ctx.base_url)};
        return {false, "Unexpected error: " + *response.error};
    }
    if (response.status != 200) {
        const std::string fallback = fallback_has_status
                                         ? status_fallback(fallback_lead.c_str(), response.status)
                                         : fallback_lead;
        return {false, _extract_error_detail(response.body, fallback)};
    }
    const json reply = parse_json(response.body);
    if (reply.is_discarded())
        return {false, "Unexpected error: the server's reply is not JSON"};
    const auto token = reply.is_object() ? reply.find("access_token") : reply.end();
    if (!reply.is_object() || token == reply.end() || !token->is_string() ||
        token->get_ref<const std::string&>().empty()) {
        return {false, "Unexpected error: the server's reply has no access_token"};
    }
    ctx.session->store_token(token->get<std::string>());
    return {true, ""};
}

// An authenticated account operation returning (success, text).
ResultPair account_call(ApiContext& ctx, const char* method, const char* path,
                        std::optional<json> body, long timeout_s, const char* fallback_lead,
                        bool want_display_name) {
    const std::optional<std::string> token = ctx.session->get_token();
    if (!token)
        return {false, std::string(NOT_LOGGED_IN)};
    HttpRequest request;
    request.method = method;
    request.url = ctx.url(path);
    request.body = std::move(body);
    request.bearer_token = *token;
    request.timeout_s = timeout_s;
    const HttpResponse response = http_request(request);
    if (response.error)
        return {false, "Could not reach the Companion server: " + *response.error};
    if (response.status != 200)
        return {false, _extract_error_detail(response.body,
                                             status_fallback(fallback_lead, response.status))};
    if (!want_display_name)
        return {true, ""};
    const json reply = parse_json(response.body);
    if (reply.is_discarded() || !reply.is_object())
        return {false,
                "Could not reach the Companion server: the server's reply is not a JSON object"};
    const auto name = reply.find("display_name");
    return {true, name != reply.end() && name->is_string() ? name->get<std::string>() : ""};
}

}  // namespace

ResultPair signup(const std::string& email, const std::string& password, ApiContext& ctx) {
    return sign_in_call(ctx, "/auth/signup", email, password, "Signup failed (HTTP ", true);
}

ResultPair login(const std::string& email, const std::string& password, ApiContext& ctx) {
    return sign_in_call(ctx, "/auth/login", email, password, "Incorrect email or password.", false);
}

std::optional<json> fetch_entitlements(ApiContext& ctx) {
    const std::optional<std::string> token = ctx.session->get_token();
    if (!token)
        return std::nullopt;
    HttpRequest request;
    request.url = ctx.url("/entitlements/me");
    request.bearer_token = *token;
    request.timeout_s = TIMEOUT_S;
    const HttpResponse response = http_request(request);
    if (response.error)
        return std::nullopt;
    if (response.status == 401) {
        ctx.session->clear_if_token(*token);
        return std::nullopt;
    }
    if (response.status != 200)
        return std::nullopt;
    json document = parse_json(response.body);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    ctx.session->set_cached_entitlements(document, *token);
    return document;
}

std::optional<json> get_cached_entitlements(ApiContext& ctx) {
    return ctx.session->get_cached_entitlements();
}

ResultPair update_display_name(const std::string& name, ApiContext& ctx) {
    return account_call(ctx, "PATCH", "/auth/display-name", json{{"display_name", name}}, TIMEOUT_S,
                        "Could not update name (HTTP ", true);
}

ResultPair randomize_display_name(ApiContext& ctx) {
    return account_call(ctx, "POST", "/auth/display-name/randomize", std::nullopt, TIMEOUT_S,
                        "Could not generate a name (HTTP ", true);
}

ResultPair complete_memory_onboarding(const std::vector<std::string>& games,
                                      const std::string& playstyle, const std::string& answer_style,
                                      ApiContext& ctx) {
    json body = json::object();
    body["games"] = games;
    body["playstyle"] = playstyle;
    body["answer_style"] = answer_style;
    return account_call(ctx, "POST", "/memory/onboarding", std::move(body), ONBOARDING_TIMEOUT_S,
                        "Could not save preferences (HTTP ", false);
}

std::optional<std::string> get_token(ApiContext& ctx) {
    return ctx.session->get_token();
}

bool is_logged_in(ApiContext& ctx) {
    return ctx.session->is_logged_in();
}

void clear_saved_token(ApiContext& ctx) {
    ctx.session->clear_saved_token();
}

}  // namespace corvale::auth_client
