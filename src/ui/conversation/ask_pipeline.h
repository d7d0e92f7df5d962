#pragma once
// The path of one question: from the composer, through a streamed answer on a worker thread, to
// a finished answer in the chat thread and the history. Main-thread operations only, except the
// worker `_ask_model`, which touches nothing but its repaint mailbox and hands everything else
// to the main loop.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "core/conversation/latest_stream_update.h"
#include "ui/conversation/ask_context.h"

namespace corvale {

inline constexpr int STREAM_RENDER_INTERVAL_MS = 40;
inline constexpr const char* SESSION_EXPIRED_TEXT =
    "Your session expired. Please restart the app to log in again.";
inline constexpr const char* GENERIC_FAILURE_TEXT = "Something went wrong. Try again.";

// Captured on the main thread at submission and carried to the worker unchanged. The worker
// reads only the plain values; the widget references are for the main-loop callbacks.
struct AskRequest {
    std::string question;
    bool use_search = false;
    bool include_screen = false;
    std::string local_time;
    QPointer<ChatBubble> answer_bubble;
    QPointer<ChatThread> answer_thread;
    std::int64_t request_id = 0;
    std::string mode;
    std::string game;
    std::shared_ptr<CancelSignal> cancel_event;
    json history = json::array();  // a copy of conversation_history
};

// The arguments of _finish_answer.
struct FinishedAnswer {
    std::string question;
    std::string answer;
    json sources = json::array();
    bool was_real_answer = false;
    std::optional<json> loadout_diagram;
    QPointer<ChatBubble> answer_bubble;
    std::optional<json> talent_tree_diagram;
    QPointer<ChatThread> answer_thread;
    std::optional<std::int64_t> request_id;
    std::string request_mode;
    std::string request_game;
};

class AskPipeline {
  public:
    explicit AskPipeline(AskContext& context);
    // Cancels running requests and waits (bounded) for their workers, which hold references
    // to the context's dispatcher and API.
    ~AskPipeline();
    AskPipeline(const AskPipeline&) = delete;
    AskPipeline& operator=(const AskPipeline&) = delete;

    void submit_question(const std::optional<std::string>& surface_name = std::nullopt);
    void _finish_answer(const FinishedAnswer& finished);
    void _clear_conversation();
    void _clear_conversation_and_notify();
    // The answer half of the Stop control: cancel, mark the bubble stopped, free the composer.
    void interrupt_answer();

    // Seams for tests: the clock and zone of the local time text.
    void set_local_time_source(std::function<std::string()> source) {
        local_time_source_ = std::move(source);
    }

    // Called after every repaint of a streaming answer with the text shown (benchmarks, tests).
    void set_repaint_observer(std::function<void(const std::string&)> observer) {
        repaint_observer_ = std::move(observer);
    }

  private:
    struct Shared;  // outlives the pipeline while workers run

    void _ask_model(std::shared_ptr<const AskRequest> request);
    void repaint(const std::shared_ptr<const AskRequest>& request,
                 const std::shared_ptr<LatestStreamUpdate>& mailbox);
    void finish_real_answer(const FinishedAnswer& finished, AskSurface* surface,
                            ChatThread* active_thread);
    void finish_failure(const FinishedAnswer& finished, AskSurface* surface,
                        ChatThread* active_thread);
    void raise_generation();
    ChatThread* active_thread();

    AskContext& context_;
    std::shared_ptr<Shared> shared_;
    std::function<std::string()> local_time_source_;
    std::function<void(const std::string&)> repaint_observer_;
};

}  // namespace corvale
