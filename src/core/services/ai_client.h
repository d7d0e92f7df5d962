#pragma once
// The answer service: a whole answer (`ask`) or a stream of pieces (`ask_stream`). Blocking
// calls for worker threads; none throws. Further answer-service calls (Codex topics) join this
// module.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/services/answer_format.h"
#include "core/services/auth_session.h"

namespace corvale {
class CancelSignal;
}

namespace corvale::ai_client {

inline constexpr long ASK_TIMEOUT_S = 100;
inline constexpr const char* STREAM_CLOSER_THREAD_NAME = "ondrel-stream-cancel";

// The question and its context, as sent to both endpoints.
struct AskParams {
    std::string question;
    std::string mode = "general";
    std::string game_name;
    std::optional<std::string> image_b64;
    bool use_search = false;
    json history = json::array();  // [{question, answer}, ...], oldest first
    std::string local_time;
};

// The request body of both endpoints.
json ask_body(const AskParams& params);

AskResult ask(const AskParams& params, ApiContext& ctx = default_api_context());

using OnDelta = std::function<void(const std::string& piece, const std::string& full_text)>;
using OnDone = std::function<void(const std::string& answer, const std::vector<Source>& sources,
                                  const std::optional<json>& loadout_diagram,
                                  const std::optional<json>& talent_tree_diagram)>;
using OnError = std::function<void(const AskResult& result)>;

// Streams the answer, calling on_delta per piece and then exactly one of on_done / on_error,
// all on the calling thread; when `cancel_event` is set (from any thread) the call returns at
// once and calls neither. `cancel_event` may be null and must outlive the call.
void ask_stream(const AskParams& params, const OnDelta& on_delta, const OnDone& on_done,
                const OnError& on_error, CancelSignal* cancel_event = nullptr,
                ApiContext& ctx = default_api_context());

// The AskResult of a failing status of either endpoint.
AskResult status_failure(long status, const std::string& body);

}  // namespace corvale::ai_client
