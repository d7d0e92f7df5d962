/*
 * Runs one question at a time from the composer to a recorded answer. submit_question locks the
 * composer, freezes the request on the main thread and starts a worker; the worker streams pieces
 * into a mailbox that repaint drains, then posts the result to _finish_answer, which records it,
 * draws it and frees the composer. ConversationState holds what the steps share: the in-flight
 * flag, the cancel signal, the active bubble and the generation number. Stopping, clearing or
 * asking again raises that number, and callbacks carrying an older one are dropped.
 */
#include "ui/conversation/ask_pipeline.h"

#include <cstdio>
#include <exception>

#include "core/conversation/history_store.h"
#include "core/conversation/local_time.h"
#include "core/conversation/qa_rules.h"
#include "core/services/ai_client.h"
#include "core/text/text_fold.h"
#include "ui/app/qt_dispatcher.h"

namespace corvale {

namespace {

std::string trim_blanks(const std::string& text) {
    constexpr const char* blanks = " \t\n\r\f\v";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    // With two blanks before "hi" and one after, first is 2 and the last kept index is 3, so 3 - 2
    // + 1 = 2 characters are taken.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Each source becomes a [title, age, url] triple, and the bubble's source rows rely on that order.
// The strings are repaired first because JSON text has to be valid UTF-8.
json sources_json(const std::vector<Source>& sources) {
    json out = json::array();
    for (const Source& source : sources) {
        out.push_back(json::array(
            {to_valid_utf8(source.title), to_valid_utf8(source.age), to_valid_utf8(source.url)}));
    }
    return out;
}

// The last `count` records, each reduced to question and answer.
json history_window(const json& history, size_t count) {
    json out = json::array();
    if (!history.is_array())
        return out;
    // With 12 records and a count of 10 the copy starts at index 2; with fewer records than the
    // count it starts at 0, which keeps the unsigned subtraction from wrapping.
    const size_t start = history.size() > count ? history.size() - count : 0;
    for (size_t i = start; i < history.size(); ++i) {
        const json& record = history[i];
        out.push_back(
            {{"question", record.value("question", "")}, {"answer", record.value("answer", "")}});
    }
    return out;
}

std::string messages_text(size_t n) {
    return std::to_string(n) + " message" + (n == 1 ? "" : "s") + " in this conversation";
}

}  // namespace

// Made on the main thread at submission. The capture and the API context are copies, so the
// worker needs nothing of the pipeline or its context; the API context's session is the
// program's own and outlives every worker.
struct AskPipeline::AskJob {
    std::shared_ptr<const AskRequest> request;
    ScreenshotCapture capture;  // empty unless the request asks for a screenshot
    ApiContext api;
    // Shared with the pipeline, so the worker can still read the number after the pipeline is
    // gone.
    std::shared_ptr<const std::atomic<std::int64_t>> current_generation;
    OwnerLink<AskPipeline> owner;
};

AskPipeline::AskPipeline(AskContext& context)
    : context_(context),
      owner_(this, qt_main_loop()),
      current_generation_(
          std::make_shared<std::atomic<std::int64_t>>(context_.conversation()._answer_generation)),
      local_time_source_([] { return _local_time_context(); }) {}

AskPipeline::~AskPipeline() {
    // The stream ends early; the worker is left to finish on its own.
    if (const std::shared_ptr<CancelSignal>& cancel = context_.conversation()._answer_cancel_event)
        cancel->set();
}

// Moves both copies of the number together: the main thread compares the state's one, the worker
// the atomic one. If a question runs as generation 5 and Stop raises it to 6, the worker posts no
// more repaints and a finish carrying 5 is ignored. Changing only one copy would make the two
// checks disagree.
void AskPipeline::raise_generation() {
    ConversationState& state = context_.conversation();
    ++state._answer_generation;
    current_generation_->store(state._answer_generation);
}

ChatThread* AskPipeline::active_thread() {
    AskSurface* surface = context_.active_surface();
    return surface != nullptr ? surface->chat_thread() : nullptr;
}

void AskPipeline::submit_question(const std::optional<std::string>& surface_name) {
    // The switch comes first, so that active_surface below returns the surface named by the
    // caller.
    if (surface_name)
        context_._activate_chat_surface(*surface_name);
    ConversationState& state = context_.conversation();
    if (state._answer_in_flight)
        return;
    AskSurface* surface = context_.active_surface();
    if (surface == nullptr)
        return;
    const std::string question = trim_blanks(surface->_composer_text());
    if (question.empty())
        return;

    // The number is raised before the request takes it as its id; the other way round, the request
    // would be stale from the start.
    raise_generation();
    state._answer_in_flight = true;
    state._answer_cancel_event = std::make_shared<CancelSignal>();

    auto request = std::make_shared<AskRequest>();
    request->question = question;
    request->request_id = state._answer_generation;
    request->mode = _infer_qa_mode(question);
    request->game = context_.detected_game();
    request->cancel_event = state._answer_cancel_event;
    // Copied before this question is recorded, so it holds earlier exchanges only; the question
    // itself travels separately.
    request->history = state.conversation_history;
    ChatThread* thread = surface->chat_thread();

    surface->_clear_composer();
    surface->set_composer_enabled(false);
    surface->set_ask_enabled(false);

    // Without a chat thread the question is still asked; the widget references stay null and the
    // finish uses whatever thread is active then.
    if (thread != nullptr) {
        thread->add_user_message(question);
        ChatBubble* bubble = thread->start_answer(request->mode);
        request->answer_bubble = bubble;
        request->answer_thread = thread;
    }
    state._active_answer_bubble = request->answer_bubble;
    state._active_answer_thread = request->answer_thread;

    context_._set_interrupt_available(true);
    if (!context_.panel_expanded() && !surface->is_compact_chat_layout())
        context_._resize_panel(true);

    surface->set_feedback_enabled(false);
    surface->set_copy_enabled(false);
    surface->set_feedback_status("");
    surface->set_save_build("Save build", false);
    context_.diagrams()._render_loadout_diagram(std::nullopt);
    context_.diagrams()._render_talent_tree_diagram(std::nullopt);

    request->use_search = _should_search_question(question);
    request->include_screen = surface->screen_toggle();
    request->local_time = local_time_source_();
    if (!request->game.empty())
        context_.remember_screenshot_choice(request->game, request->include_screen);

    // screenshot_capture is called here on the main thread and takes the settings as they are now;
    // the function it returns runs later on the worker. Without the screen toggle an empty
    // function goes along, which _ask_model takes as no image.
    AskJob job{request,
               request->include_screen ? context_.screenshot_capture() : ScreenshotCapture{},
               context_.api(), current_generation_, owner_.link()};
    spawn_worker("ondrel-answer", [job = std::move(job)] { _ask_model(job); });
}

// Runs on the worker and gives ask_stream three callbacks: for a piece, a finished answer and a
// failure. They capture locals of this method by reference, so they must be called before
// ask_stream returns; what is posted to the main loop captures shared pointers or moved values
// instead.
void AskPipeline::_ask_model(const AskJob& job) {
    const std::shared_ptr<const AskRequest>& request = job.request;
    ai_client::AskParams params;
    params.question = request->question;
    params.mode = request->mode;
    params.game_name = request->game;
    if (job.capture)
        params.image_b64 = job.capture();
    params.use_search = request->use_search;
    params.history = history_window(request->history, CONVERSATION_WINDOW);
    params.local_time = request->local_time;

    auto mailbox = std::make_shared<LatestStreamUpdate>();
    auto post_finish = [&job](FinishedAnswer finished) {
        job.owner.post([finished = std::move(finished)](AskPipeline& pipeline) {
            pipeline._finish_answer(finished);
        });
    };
    auto base = [&request] {
        FinishedAnswer finished;
        finished.question = request->question;
        finished.answer_bubble = request->answer_bubble;
        finished.answer_thread = request->answer_thread;
        finished.request_id = request->request_id;
        finished.request_mode = request->mode;
        finished.request_game = request->game;
        return finished;
    };

    ApiContext api = job.api;
    ai_client::ask_stream(
        params,
        [&](const std::string& piece, const std::string&) {
            if (job.current_generation->load() != request->request_id)
                return;
            // On false nothing is posted, which keeps a burst of small pieces from flooding the
            // main loop.
            if (!mailbox->append(piece))
                return;
            job.owner.post_after(
                STREAM_RENDER_INTERVAL_MS,
                [request, mailbox](AskPipeline& pipeline) { pipeline.repaint(request, mailbox); });
        },
        [&](const std::string& answer, const std::vector<Source>& sources,
            const std::optional<json>& loadout_diagram,
            const std::optional<json>& talent_tree_diagram) {
            // Closed before the finish is posted, because a repaint delayed by 40 ms may still be
            // waiting when the finish reaches the main loop.
            mailbox->close();
            FinishedAnswer finished = base();
            finished.answer = to_valid_utf8(answer);
            finished.sources = sources_json(sources);
            finished.was_real_answer = true;
            finished.loadout_diagram = loadout_diagram;
            finished.talent_tree_diagram = talent_tree_diagram;
            post_finish(std::move(finished));
        },
        [&](const AskResult& result) {
            mailbox->close();
            FinishedAnswer finished = base();
            // An expired login wins over the error text, and an absent or empty error falls back
            // to the generic sentence.
            if (result.needs_login)
                finished.answer = SESSION_EXPIRED_TEXT;
            else if (result.error && !result.error->empty())
                finished.answer = to_valid_utf8(*result.error);
            else
                finished.answer = GENERIC_FAILURE_TEXT;
            finished.was_real_answer = false;
            post_finish(std::move(finished));
        },
        request->cancel_event.get(), api);
}

// Runs on the main loop some time after the piece arrived, so everything is checked again: the
// mailbox may have no text, the question may be stale, the widgets may be deleted, or the user may
// have moved to another surface. In each case this repaint is skipped.
void AskPipeline::repaint(const std::shared_ptr<const AskRequest>& request,
                          const std::shared_ptr<LatestStreamUpdate>& mailbox) {
    const std::optional<std::string> text = mailbox->take();
    if (!text)
        return;
    if (request->request_id != context_.conversation()._answer_generation)
        return;
    ChatThread* thread = request->answer_thread.data();
    ChatBubble* bubble = request->answer_bubble.data();
    if (thread == nullptr || bubble == nullptr || thread != active_thread())
        return;
    thread->update_answer(bubble, *text);
    if (repaint_observer_)
        repaint_observer_(*text);
}

void AskPipeline::_finish_answer(const FinishedAnswer& finished) {
    ConversationState& state = context_.conversation();
    // A stale result returns before touching anything: interrupt_answer or _clear_conversation has
    // already freed the composer, and a newer question may own the state by now. A result without
    // an id is treated as current.
    if (finished.request_id && *finished.request_id != state._answer_generation)
        return;
    AskSurface* surface = context_.active_surface();
    if (surface != nullptr)
        surface->_update_compact_chat_scrollbar();
    // An exception while recording or drawing is logged and ends here; the block below must still
    // run, or the in-flight flag would stay set and submit_question would refuse later questions.
    try {
        ChatThread* thread = surface != nullptr ? surface->chat_thread() : nullptr;
        if (finished.was_real_answer)
            finish_real_answer(finished, surface, thread);
        else
            finish_failure(finished, surface, thread);
    } catch (const std::exception& e) {
        std::printf("[WARNING] _finish_answer rendering failed (question box still recovers): %s\n",
                    e.what());
        std::fflush(stdout);
    }

    surface = context_.active_surface();
    if (surface != nullptr)
        surface->_update_compact_chat_scrollbar();
    // Compared a second time because the generation may have been raised during the calls above;
    // the state then no longer belongs to this request.
    if (!finished.request_id || *finished.request_id == state._answer_generation) {
        state._answer_in_flight = false;
        state._answer_cancel_event.reset();
        state._active_answer_bubble = nullptr;
        state._active_answer_thread = nullptr;
        if (surface != nullptr) {
            surface->set_composer_enabled(true);
            surface->_clear_composer();
            surface->focus_composer();
            surface->set_ask_enabled(true);
        }
        context_._set_interrupt_available(context_.speech().is_speaking());
    }
}

// Records first and draws second, so an exception in a widget leaves the exchange recorded.
// conversation_history is the short window sent with later questions, the archive is the whole
// conversation as saved, and _last_qa is the latest exchange with its diagrams.
void AskPipeline::finish_real_answer(const FinishedAnswer& f, AskSurface* surface,
                                     ChatThread* active) {
    ConversationState& state = context_.conversation();
    state.conversation_history.push_back(
        {{"question", f.question}, {"answer", f.answer}, {"sources", f.sources}});
    while (state.conversation_history.size() > CONVERSATION_WINDOW)
        state.conversation_history.erase(state.conversation_history.begin());
    state._conversation_archive.push_back({{"question", f.question},
                                           {"answer", f.answer},
                                           {"mode", f.request_mode},
                                           {"sources", f.sources}});
    state._last_qa = json{{"question", f.question},
                          {"answer", f.answer},
                          {"mode", f.request_mode},
                          {"game_name", f.request_game},
                          {"sources", f.sources},
                          {"loadout_diagram", f.loadout_diagram.value_or(json())},
                          {"talent_tree_diagram", f.talent_tree_diagram.value_or(json())}};
    // An empty id goes in for a conversation not yet saved; the returned id is kept and passed
    // with the next save.
    state._history_conversation_id = history_store::save_conversation(
        state._history_conversation_id.value_or(""), state._conversation_archive, f.request_game,
        context_.history_file());

    ChatThread* thread = f.answer_thread.data();
    ChatBubble* bubble = f.answer_bubble.data();
    if (thread != nullptr && bubble != nullptr && thread == active) {
        thread->finish_answer(bubble, f.answer, f.sources);
    } else if (active != nullptr) {
        // The surface changed during the stream: the answer lands where the user now is.
        active->add_user_message(f.question);
        active->finish_answer(active->start_answer(f.request_mode), f.answer, f.sources);
    }

    if (surface != nullptr) {
        const size_t n = state._conversation_archive.size();
        surface->set_conversation_status(n > 1 ? messages_text(n) : "");
        if (n > 1)
            surface->show_conversation_controls(true);
        surface->show_feedback_row(true);
        surface->set_feedback_enabled(true);
        surface->set_copy_enabled(true);
        surface->set_save_build("Save build", f.request_mode == "build_loadout");
    }
    context_.diagrams()._render_loadout_diagram(f.loadout_diagram);
    context_.diagrams()._render_talent_tree_diagram(f.talent_tree_diagram);

    const json& settings = context_.settings();
    const auto tts = settings.find("tts_enabled");
    if (tts != settings.end() && tts->is_boolean() && tts->get<bool>()) {
        // Playback ends on a speech thread; the pipeline may be gone by then.
        context_.speech().speak_async(
            f.answer, f.request_mode, [owner = owner_.link()](bool, const std::string&) {
                // Posted rather than called, because the launcher belongs to the main thread. With
                // speech the pending mark lasts until playback reports back; without it the mark
                // falls at once.
                owner.post([](AskPipeline& pipeline) {
                    pipeline.context_.launcher()._set_pill_response_pending(false);
                });
            });
    } else {
        context_.launcher()._set_pill_response_pending(false);
    }
}

// Nothing is added to the history, the archive or _last_qa, so a failed question is not sent along
// with the next one. When its bubble is gone or on another surface, the text appears as a notice
// in the active thread.
void AskPipeline::finish_failure(const FinishedAnswer& f, AskSurface*, ChatThread* active) {
    context_.launcher()._set_pill_response_pending(false);
    ChatThread* thread = f.answer_thread.data();
    ChatBubble* bubble = f.answer_bubble.data();
    if (thread != nullptr && bubble != nullptr && thread == active)
        thread->fail_answer(bubble, f.answer);
    else if (active != nullptr)
        active->add_notice(f.answer);
    context_.diagrams()._render_loadout_diagram(std::nullopt);
    context_.diagrams()._render_talent_tree_diagram(std::nullopt);
}

// Cancelling asks the worker to end; raising the generation makes whatever it has already posted
// stale, so the user can ask again without waiting for it. The bubble is marked before the
// references to it are dropped.
void AskPipeline::interrupt_answer() {
    ConversationState& state = context_.conversation();
    if (!state._answer_in_flight)
        return;
    if (state._answer_cancel_event)
        state._answer_cancel_event->set();
    raise_generation();
    ChatThread* thread = state._active_answer_thread.data();
    ChatBubble* bubble = state._active_answer_bubble.data();
    if (thread != nullptr && bubble != nullptr)
        thread->stop_answer(bubble);
    state._answer_in_flight = false;
    state._answer_cancel_event.reset();
    state._active_answer_bubble = nullptr;
    state._active_answer_thread = nullptr;
    if (AskSurface* surface = context_.active_surface()) {
        surface->set_composer_enabled(true);
        surface->set_ask_enabled(true);
        surface->focus_composer();
    }
    context_._set_interrupt_available(context_.speech().is_speaking());
}

void AskPipeline::_clear_conversation() {
    ConversationState& state = context_.conversation();
    // A running answer becomes stale; its stream runs to its end unseen.
    raise_generation();
    state._answer_in_flight = false;
    state._answer_cancel_event.reset();
    state._active_answer_bubble = nullptr;
    state._active_answer_thread = nullptr;
    state.conversation_history = json::array();
    state._conversation_archive = json::array();
    state._history_conversation_id.reset();
    AskSurface* surface = context_.active_surface();
    if (surface == nullptr)
        return;
    surface->set_conversation_status("");
    if (surface->surface_name() != "expanded") {
        surface->show_conversation_controls(false);
        surface->show_feedback_row(false);
    }
    if (ChatThread* thread = surface->chat_thread())
        thread->clear();
    surface->_update_compact_chat_scrollbar();
    surface->set_composer_enabled(true);
    surface->set_ask_enabled(true);
}

// Adds what _clear_conversation leaves alone: the last exchange with its rating and copy buttons,
// the panel's size, the diagrams and a toast.
void AskPipeline::_clear_conversation_and_notify() {
    _clear_conversation();
    ConversationState& state = context_.conversation();
    state._last_qa.reset();
    if (AskSurface* surface = context_.active_surface()) {
        surface->set_feedback_enabled(false);
        surface->set_feedback_status("");
        surface->set_copy_enabled(false);
        if (context_.panel_expanded() && !surface->is_compact_chat_layout())
            context_._resize_panel(false);
    }
    context_.diagrams()._render_loadout_diagram(std::nullopt);
    context_.diagrams()._render_talent_tree_diagram(std::nullopt);
    context_._show_toast("Started a new conversation.");
}

}  // namespace corvale
