/*
 * Posts one answer's rating as JSON with the session's token and reduces the outcome to a
 * ResultPair: true with an empty text, or false with a message. Without a token it returns before
 * a request is built.
 */
#include "core/services/feedback_client.h"

#include "core/services/http.h"

namespace corvale::feedback_client {

ResultPair submit_feedback(const std::string& question, const std::string& answer,
                           const std::string& mode, const std::string& game_name,
                           const std::string& rating, const std::optional<std::string>& description,
                           ApiContext& ctx) {
    const std::optional<std::string> token = ctx.session->get_token();
    if (!token)
        return {false, std::string(NOT_LOGGED_IN)};
    json body = json::object();
    body["question"] = question;
    body["answer"] = answer;
    body["mode"] = mode;
    body["game_name"] = game_name;
    body["rating"] = rating;
    // The key is present even without a description, as JSON null, so the body has the same six
    // fields in every call.
    body["description"] = description ? json(*description) : json(nullptr);

    HttpRequest request;
    request.method = "POST";
    request.url = ctx.url("/ai/feedback");
    request.body = std::move(body);
    request.bearer_token = *token;
    request.timeout_s = 15;
    const HttpResponse response = http_request(request);
    // Tested before the status, because a transfer that broke off may already have received a
    // status of 200.
    if (response.error)
        return {false, "Could not reach the Companion server: " + *response.error};
    if (response.status != 200) {
        return {false,
                _extract_error_detail(response.body, "Could not submit feedback (HTTP " +
                                                         std::to_string(response.status) + ").")};
    }
    return {true, ""};
}

}  // namespace corvale::feedback_client
