/*
 * Sends a question to the server and delivers the answer, either whole through ask or piece by
 * piece through ask_stream. Both need a session token first and build their request with the same
 * helper, so the two endpoints receive the same body. Failures become an AskResult with an error
 * text; ask returns it, while ask_stream passes it to on_error. In the streaming path, chunks are
 * split into lines, lines become events, and flags set by the line handler decide what is reported
 * after the transfer ends.
 */
#include "core/services/ai_client.h"

#include "core/app/json_parse.h"
#include "core/services/cancel_signal.h"
#include "core/services/http.h"
#include "core/services/service_result.h"

namespace corvale::ai_client {

namespace {

// The answer argument carries text already streamed, so an interrupted reply can be delivered
// along with its error.
AskResult failure(std::string message, std::string answer = {}, bool needs_login = false) {
    AskResult result;
    result.error = std::move(message);
    result.answer = std::move(answer);
    result.needs_login = needs_login;
    return result;
}

AskResult not_logged_in() {
    return failure(std::string(NOT_LOGGED_IN), {}, true);
}

// Two of the branches dereference response.error, so callers must check that it is set. A refused
// redirect is tested first, so it keeps its own message whatever the connected flag says.
AskResult send_failure(const HttpResponse& response, const ApiContext& ctx) {
    if (response.redirect_refused)
        return failure("Could not reach the Companion server: " + *response.error);
    if (!response.connected)
        return failure(unreachable_server_text(ctx.base_url));
    return failure("Unexpected error: " + *response.error);
}

HttpRequest ask_request(const AskParams& params, const ApiContext& ctx, const char* path,
                        const std::string& token) {
    HttpRequest request;
    request.method = "POST";
    request.url = ctx.url(path);
    request.body = ask_body(params);
    request.bearer_token = token;
    request.timeout_s = ASK_TIMEOUT_S;
    return request;
}

// A piece of answer longer than any reply we accept whole is not an answer.
constexpr size_t MAX_STREAM_LINE_BYTES = MAX_REPLY_BYTES;
constexpr size_t MAX_ANSWER_BYTES = MAX_REPLY_BYTES;

}  // namespace

json ask_body(const AskParams& params) {
    json body = json::object();
    body["question"] = params.question;
    body["mode"] = params.mode;
    body["game_name"] = params.game_name;
    // Without an image the key is still sent, with an explicit null. In the same way, a history
    // that is not an array is sent as an empty one.
    body["image_b64"] = params.image_b64 ? json(*params.image_b64) : json(nullptr);
    body["use_search"] = params.use_search;
    body["history"] = params.history.is_array() ? params.history : json::array();
    body["local_time"] = params.local_time;
    return body;
}

AskResult status_failure(long status, const std::string& body) {
    // A 401 is singled out because it sets needs_login; other statuses leave that flag false and
    // report an error text with the HTTP status supplied as the default.
    if (status == 401)
        return failure("Your session expired - please log in again.", {}, true);
    return failure(
        _extract_error_detail(body, "Server error (HTTP " + std::to_string(status) + ")."));
}

AskResult ask(const AskParams& params, ApiContext& ctx) {
    const std::optional<std::string> token = ctx.session->get_token();
    if (!token)
        return not_logged_in();
    const HttpResponse response = http_request(ask_request(params, ctx, "/ai/ask", *token));
    if (response.error)
        return send_failure(response, ctx);
    if (response.status != 200)
        return status_failure(response.status, response.body);

    const json reply = parse_json(response.body);
    if (reply.is_discarded())
        return failure("Unexpected error: the server's reply is not JSON");
    // A reply that is valid JSON but not an object, such as a bare list, takes end() here and is
    // rejected below together with a missing or non-string answer.
    const auto answer = reply.is_object() ? reply.find("answer") : reply.end();
    if (!reply.is_object() || answer == reply.end() || !answer->is_string())
        return failure("Unexpected error: the server's reply has no answer");
    const auto sources_it = reply.find("sources");
    std::string problem;
    // A missing "sources" key is passed on as a null pointer, leaving that case to parse_sources.
    // If parsing fails, the whole ask fails, even though an answer was found.
    std::optional<std::vector<Source>> sources =
        parse_sources(sources_it == reply.end() ? nullptr : &*sources_it, &problem);
    if (!sources)
        return failure("Unexpected error: " + problem);

    AskResult result;
    result.answer = answer->get<std::string>();
    result.sources = std::move(*sources);
    result.loadout_diagram = diagram_from(reply, "loadout_diagram");
    result.talent_tree_diagram = diagram_from(reply, "talent_tree_diagram");
    return result;
}

// Reports through the callbacks: on_delta for each accepted piece, then on_done or on_error for
// the outcome. A cancelled request ends without either of those two. A missing token is checked
// before the cancel signal, so it is reported even when the signal is already set.
void ask_stream(const AskParams& params, const OnDelta& on_delta, const OnDone& on_done,
                const OnError& on_error, CancelSignal* cancel_event, ApiContext& ctx) {
    const std::optional<std::string> token = ctx.session->get_token();
    if (!token) {
        on_error(not_logged_in());
        return;
    }
    if (cancel_event != nullptr && cancel_event->is_set())
        return;

    HttpRequest request = ask_request(params, ctx, "/ai/ask/stream", *token);
    request.headers.push_back("Accept: text/event-stream");

    // The signal pointer may be null, which means the request cannot be cancelled.
    const auto cancelled = [&] { return cancel_event != nullptr && cancel_event->is_set(); };
    std::string text;
    bool finished = false;          // on_done or on_error has been called
    bool stopped_silently = false;  // the cancel signal was seen between lines
    std::optional<std::string> malformed;
    SseLineSplitter splitter(MAX_STREAM_LINE_BYTES);

    // Handles one line, returning false to stop reading. It captures the locals above by
    // reference, and those flags are the way it tells the code after the transfer why it stopped.
    const auto handle_line = [&](std::string_view line) -> bool {
        if (cancelled()) {
            stopped_silently = true;
            return false;
        }
        StreamEvent event = parse_stream_line(line);
        switch (event.kind) {
            case StreamEvent::Kind::Ignore:
                return true;
            case StreamEvent::Kind::Error:
                finished = true;
                on_error(failure(std::move(event.text), text));
                return false;
            case StreamEvent::Kind::Delta:
                // Checked before appending, so the accumulated text stays within the limit and the
                // piece that would exceed it is not passed to on_delta.
                if (text.size() + event.text.size() > MAX_ANSWER_BYTES) {
                    malformed = "the answer is larger than 16 MB";
                    return false;
                }
                text += event.text;
                // The callback gets the new piece and the full text so far, so the append has to
                // come first.
                on_delta(event.text, text);
                return true;
            case StreamEvent::Kind::Done:
                finished = true;
                // Text in the final event replaces the accumulated pieces; when it is empty, the
                // pieces are the answer.
                on_done(event.text.empty() ? text : event.text, event.sources,
                        event.loadout_diagram, event.talent_tree_diagram);
                return false;
            case StreamEvent::Kind::Malformed:
                malformed = std::move(event.text);
                return false;
        }
        return true;
    };

    const auto on_chunk = [&](std::string_view chunk) -> bool {
        if (splitter.feed(chunk, handle_line))
            return true;
        // A stop can come from handle_line, which has already recorded its reason, or from an
        // overlong line, which is recorded here.
        if (splitter.overflow())
            malformed = "an event line is longer than 16 MB";
        return false;
    };

    HttpResponse response = http_stream(request, on_chunk, cancel_event, STREAM_CLOSER_THREAD_NAME);
    // Tested ahead of the status and error checks, so a stop caused by cancelling or by a
    // delivered result is not also reported as a lost connection.
    if (finished || stopped_silently || response.cancelled || cancelled())
        return;
    if (response.status == 0) {
        // Nothing came back: the request could not be sent.
        on_error(response.error ? send_failure(response, ctx)
                                : failure("Unexpected error: the server sent no reply"));
        return;
    }
    // Comes before the malformed check, so a refused request is reported by its status even if its
    // body also failed to parse as events.
    if (response.status != 200) {
        on_error(status_failure(response.status, response.body));
        return;
    }
    // Takes precedence over response.error, so the specific reason for stopping is the one shown.
    // The partial answer goes along with it.
    if (malformed) {
        on_error(failure("Connection interrupted while streaming: " + *malformed, text));
        return;
    }
    if (response.error) {
        on_error(failure("Connection interrupted while streaming: " + *response.error, text));
        return;
    }
    // A last line without its newline still counts.
    const std::string last(splitter.remainder());
    // This goes through the same handler and can set any of the flags again, which is why they are
    // tested a second time below.
    if (!last.empty())
        handle_line(last);
    if (finished || stopped_silently)
        return;
    if (malformed) {
        on_error(failure("Connection interrupted while streaming: " + *malformed, text));
        return;
    }
    // Reached when the reply was 200 and ended cleanly but held no final event. Pieces already
    // received do not count as a finished answer, though they are passed on.
    on_error(failure("The connection ended unexpectedly before the answer finished.", text));
}

}  // namespace corvale::ai_client
