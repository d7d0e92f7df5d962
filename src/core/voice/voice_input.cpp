/*
 * Runs speech recognition on a worker thread and reports what it hears as events. The audio
 * callback puts blocks in a bounded queue; run_stream() takes them out and feeds the recognisers
 * according to the mode, which goes from "wake" to "after_wake" and back, or is "manual" for one
 * question. lock_ guards mode, session and worker handles, while queue_mutex_ guards the queue. A
 * start that arrives while a worker is stopping waits in pending_start_, and that worker launches
 * its successor.
 */
#include "core/voice/voice_input.h"

#include <chrono>
#include <exception>
#include <utility>

#include "core/voice/voice_engines.h"
#include "platform/thread_name.h"

namespace corvale::voice {

namespace {

// The flags change without queue_mutex_ held, so a notification can come just before the wait
// begins; this limit bounds the delay. It also sets how often a silent stream is checked for
// failure.
constexpr auto QUEUE_WAIT = std::chrono::milliseconds(250);
constexpr double LEVEL_INTERVAL_S = 1.0 / 30.0;

double now_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void Flag::set() {
    value_.store(true);
}
void Flag::clear() {
    value_.store(false);
}

// Members are initialised in declaration order and aliases_ reads wake_phrase_, so wake_phrase_
// must be declared first.
VoiceListener::VoiceListener(VoiceEventHandler on_event, std::string wake_phrase,
                             std::optional<VoiceComponents> components)
    : on_event_(std::move(on_event)),
      wake_phrase_(std::move(wake_phrase)),
      aliases_(wake_aliases(wake_phrase_)),
      components_(components ? std::move(*components) : installed_voice_components()) {}

// destroying_ is set first so that an ending worker no longer launches a successor. The join
// happens without lock_, which the worker needs in order to finish, and the loop looks again in
// case a successor was launched just before.
VoiceListener::~VoiceListener() {
    destroying_.store(true);
    stop();
    for (;;) {
        std::thread worker;
        {
            std::lock_guard guard(lock_);
            pending_start_.reset();
            if (!worker_.joinable())
                break;
            worker = std::move(worker_);
        }
        worker.join();
    }
    std::lock_guard guard(lock_);
    for (auto& t : finished_workers_) {
        if (t.joinable())
            t.join();
    }
}

long long VoiceListener::start_wake_listener() {
    return start("wake");
}
long long VoiceListener::capture_once() {
    return start("manual");
}

long long VoiceListener::start(const std::string& mode) {
    std::lock_guard guard(lock_);
    ++session_;
    mode_ = mode;
    // listen() reads pending_start_ and clears worker_alive_ under one hold of lock_, so a start
    // finds either a worker that will pick up the request or none at all. A live worker that is
    // not stopping just switches mode. The emit() below takes lock_ again, so the mutex must be
    // recursive.
    if (worker_alive_.load()) {
        if (stop_flag_.is_set()) {
            pending_start_ = std::make_pair(mode, session_);
        } else {
            emit("status", mode == "manual" ? TEXT_LISTENING_QUESTION
                                            : listening_for_wake_text(wake_phrase_));
        }
        return session_;
    }
    stop_flag_.clear();
    confirm_flag_.clear();
    // Ended workers only return once they released this lock, so joining here cannot wait long.
    if (worker_.joinable())
        worker_.join();
    for (auto& t : finished_workers_) {
        if (t.joinable())
            t.join();
    }
    finished_workers_.clear();
    launch_worker_locked();
    return session_;
}

void VoiceListener::launch_worker_locked() {
    if (worker_.joinable()) {
        // The previous worker has finished its work under this lock's last release.
        finished_workers_.push_back(std::move(worker_));
    }
    worker_alive_.store(true);
    worker_ = std::thread([this] {
        platform::set_current_thread_name("ondrel-voice-input");
        listen();
    });
}

// Does not wait for the worker. The new session number tells events sent from now on, the closing
// "stopped" included, from earlier ones.
void VoiceListener::stop() {
    stop_flag_.set();
    std::lock_guard guard(lock_);
    mode_ = "stopped";
    ++session_;
    pending_start_.reset();
    queue_cv_.notify_all();
}

void VoiceListener::confirm() {
    std::lock_guard guard(lock_);
    if (mode_ == "manual") {
        confirm_flag_.set();
        queue_cv_.notify_all();
    }
}

bool VoiceListener::is_running() const {
    return worker_alive_.load();
}

std::string VoiceListener::mode() const {
    std::lock_guard guard(lock_);
    return mode_;
}

long long VoiceListener::session_id() const {
    std::lock_guard guard(lock_);
    return session_;
}

void VoiceListener::set_mode(const std::string& mode) {
    std::lock_guard guard(lock_);
    mode_ = mode;
}

// Runs the handler on the calling thread, which may be the worker, the audio callback or a caller
// of start(). The event is filled under lock_, which this function releases before the handler
// runs.
void VoiceListener::emit(const std::string& kind, const std::string& text, double level) {
    VoiceEvent event;
    {
        std::lock_guard guard(lock_);
        event = VoiceEvent{kind, text, session_, level, mode_};
    }
    try {
        if (on_event_)
            on_event_(event);
    } catch (...) {
        // A failing consumer must not kill the worker or the audio callback.
    }
}

void VoiceListener::listen() {
    try {
        run_stream();
    } catch (const MissingComponent&) {
        emit("error", voice_error_text(VoiceFailure::MissingComponent, ""));
    } catch (const std::exception& e) {
        emit("error", voice_error_text(VoiceFailure::Other, e.what()));
    } catch (...) {
        emit("error", voice_error_text(VoiceFailure::Other, "unknown error"));
    }
    // Set after a failure too, so that a start() arriving during the clean-up is queued as pending
    // and not taken for a mode switch.
    stop_flag_.set();
    free_.reset();
    wake_.reset();
    {
        std::lock_guard guard(queue_mutex_);
        queue_.clear();
    }
    set_mode("stopped");
    emit("stopped");

    std::lock_guard guard(lock_);
    auto pending = std::exchange(pending_start_, std::nullopt);
    if (pending && !destroying_.load()) {
        // set_mode("stopped") above may have overwritten the mode that start() stored, so it is
        // put back.
        mode_ = pending->first;
        stop_flag_.clear();
        confirm_flag_.clear();
        // The successor starts once this lock is released; this thread is joined later.
        launch_worker_locked();
        return;
    }
    worker_alive_.store(false);
}

void VoiceListener::run_stream() {
    if (!components_.load_engine || !components_.open_audio) {
        throw MissingComponent("no voice components");
    }
    emit("status", TEXT_PREPARING);
    emit("status", TEXT_PREPARING_MODEL);
    auto engine = components_.load_engine();
    auto audio = components_.open_audio();
    if (!engine || !audio)
        throw MissingComponent("no voice components");

    int rate = engine->preferred_rate();
    const int device_rate = audio->default_sample_rate();
    if (rate <= 0)
        rate = device_rate;
    {
        std::lock_guard guard(queue_mutex_);
        queue_.clear();
    }
    free_ = engine->free_recognizer(rate);
    wake_ = engine->wake_recognizer(rate, aliases_);

    emit("status",
         mode() == "manual" ? TEXT_LISTENING_QUESTION : listening_for_wake_text(wake_phrase_));
    audio->open(rate, [this](const int16_t* samples, size_t count, const std::string& status) {
        on_audio(samples, count, status);
    });
    // Closes the source on every way out, exceptions included. Being declared after audio, it is
    // destroyed first, while the source still exists.
    struct Closer {
        AudioSource* source;
        ~Closer() { source->close(); }
    } closer{audio.get()};

    while (!stop_flag_.is_set()) {
        std::optional<Block> block;
        {
            std::unique_lock queue_lock(queue_mutex_);
            queue_cv_.wait_for(queue_lock, QUEUE_WAIT, [this] {
                return !queue_.empty() || stop_flag_.is_set() || confirm_flag_.is_set();
            });
            if (!queue_.empty()) {
                block = std::move(queue_.front());
                queue_.pop_front();
            }
        }
        if (stop_flag_.is_set())
            break;
        if (!block) {
            // Silence and a vanished device look alike from here; the stream knows.
            if (const std::string failed = audio->failure(); !failed.empty())
                throw std::runtime_error(failed);
        }
        const std::string current = mode();
        if (current == "manual" && confirm_flag_.is_set()) {
            confirm_flag_.clear();
            handle_final_text(free_->final_result());
            // Needed even when the final text is empty, because handle_final_text() then returns
            // without stopping.
            stop_flag_.set();
            break;
        }
        if (!block)
            continue;
        if (current == "wake") {
            wake_step(*block);
        } else if (free_->accept(block->samples.data(), block->samples.size())) {
            handle_final_text(free_->result());
        }
    }
}

void VoiceListener::on_audio(const int16_t* samples, size_t count, const std::string& status) {
    if (!status.empty())
        emit("status", TEXT_MICROPHONE_STATUS_PREFIX + status);
    {
        std::lock_guard guard(queue_mutex_);
        // A recogniser that falls behind loses the oldest audio, and a full queue does not hold up
        // the callback.
        if (queue_.size() >= QUEUE_BLOCKS)
            queue_.pop_front();
        queue_.push_back(Block{std::vector<int16_t>(samples, samples + count)});
    }
    queue_cv_.notify_one();
    const double now = now_seconds();
    // With a block every 10 ms, the fourth after the last report sends the next one: 40 ms against
    // 33.3.
    if (now - last_level_time_ >= LEVEL_INTERVAL_S) {
        last_level_time_ = now;
        emit("level", "", block_level(samples, count));
    }
}

void VoiceListener::wake_step(const Block& block) {
    // Fed in wake mode as well, so words spoken right after the phrase can already be in free_
    // when the phrase is recognised. Phrase and question in one breath give a transcript at once
    // and the mode stays "wake"; the phrase alone moves on to "after_wake".
    free_->accept(block.samples.data(), block.samples.size());
    if (wake_->accept(block.samples.data(), block.samples.size())) {
        const std::string wake_text = wake_->result();
        if (!has_wake_phrase(wake_text, aliases_))
            return;
        const std::string heard = free_->final_result();
        const auto question = question_after_any_alias(heard, aliases_, wake_phrase_);
        if (question && !question->empty()) {
            const std::string text = normalize_transcript(*question);
            if (!text.empty())
                emit("transcript", text);
            free_->reset();
            wake_->reset();
            return;
        }
        begin_question_capture();
        free_->reset();
        return;
    }
    // Reacts to the phrase before the utterance has ended. Both recognisers are reset so that the
    // phrase does not turn up in the question.
    if (has_wake_phrase(wake_->partial(), aliases_)) {
        begin_question_capture();
        free_->reset();
        wake_->reset();
    }
}

void VoiceListener::begin_question_capture() {
    {
        std::lock_guard guard(lock_);
        // start() or stop() may have changed the mode since wake_step() was chosen, and the phrase
        // is then ignored. Check and change share one hold of the lock.
        if (mode_ != "wake")
            return;
        mode_ = "after_wake";
    }
    emit("wake_detected", TEXT_ONDREL_LISTENING);
    emit("status", TEXT_WAKE_HEARD);
}

// Empty text changes nothing, so silence keeps a capture open. Manual mode ends after one
// transcript and "after_wake" returns to "wake"; text arriving in another mode is dropped.
void VoiceListener::handle_final_text(const std::string& raw) {
    const std::string text = normalize_transcript(raw);
    if (text.empty())
        return;
    const std::string current = mode();
    if (current == "manual") {
        emit("transcript", text);
        stop_flag_.set();
    } else if (current == "after_wake") {
        emit("transcript", text);
        set_mode("wake");
        emit("status", listening_for_wake_text(wake_phrase_));
    }
}

}  // namespace corvale::voice
