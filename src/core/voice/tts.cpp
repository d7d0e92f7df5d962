/*
 * Speaks lists of texts on background threads, one session at a time. SpeechService makes a
 * session the active one, stops the one before it and starts a detached worker in
 * SpeechSession::run. The worker cuts each item into chunks, plays each from the WAV cache or the
 * speech server, and falls back to the offline engine when that fails. Service and sessions share
 * a SpeechState, which therefore outlives the service while a worker still runs. Stopping only
 * sets a flag and nudges the offline engine, so the worker ends at its next check.
 */
#include "core/voice/tts.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/app/config.h"
#include "core/services/http.h"
#include "core/voice/tts_rules.h"
#include "platform/thread_name.h"

namespace corvale::voice {

namespace fs = std::filesystem;

// Locks nest in two ways: engine_lock, or session_lock, may be held while offline_lock or
// activity_lock is taken. Nothing else is locked under those last two, and new code must keep it
// so to avoid deadlock.
struct SpeechState {
    SpeechEnvironment env;

    std::mutex session_lock;
    // The session that owns the speaking state. One that has been replaced no longer matches and
    // must not report silence.
    std::shared_ptr<SpeechSession> active;

    std::mutex engine_lock;  // held by a session's worker for its whole run

    std::mutex offline_lock;
    // The engine speaking right now, placed here so that stop() can reach it from another thread;
    // null between offline chunks.
    std::shared_ptr<platform::OfflineSpeechEngine> offline;

    std::mutex activity_lock;
    bool speaking = false;
    std::map<ActivityListenerId, std::function<void(bool)>> listeners;
    ActivityListenerId next_listener = 1;

    void log(const std::string& line) const {
        if (env.log)
            env.log(line);
    }

    // Reports changes only. When one session replaces another in mid-speech, the new one's `true`
    // changes nothing, so listeners hear a single `true` and then `false` at the end.
    void set_speaking(bool value) {
        std::vector<std::function<void(bool)>> copy;
        {
            std::lock_guard guard(activity_lock);
            if (speaking == value)
                return;
            speaking = value;
            for (const auto& [id, fn] : listeners)
                copy.push_back(fn);
        }
        // Called from a copy with activity_lock released, so a listener may call is_speaking or
        // add and remove listeners without blocking on that lock.
        for (const auto& fn : copy) {
            try {
                fn(value);
            } catch (const std::exception& e) {
                log(std::string("[TTS] Speech activity callback failed: ") + e.what());
            } catch (...) {
                log("[TTS] Speech activity callback failed: unknown error");
            }
        }
    }
};

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file_atomically(const fs::path& path, const std::string& bytes) {
    const fs::path tmp = path.string() + ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write " + tmp.string());
    }
    // The stream is closed by the end of the block above. The rename then puts the file under its
    // final name in one step, so speak_chunk does not find a half-written one there.
    fs::rename(tmp, path);
}

// Runs from a destructor in speak_chunk, possibly while another exception is passing, so file
// system errors are logged here and must not leave.
void prune_cache(const SpeechState& state) {
    try {
        std::vector<std::pair<fs::file_time_type, fs::path>> files;
        for (const auto& entry : fs::directory_iterator(state.env.cache_dir)) {
            if (entry.path().extension() != ".wav" || !entry.is_regular_file())
                continue;
            files.emplace_back(entry.last_write_time(), entry.path());
        }
        if (files.size() <= VOICE_CACHE_FILES)
            return;
        // Newest first, so everything past the limit is oldest: two files too many means the last
        // two go. Age is the time of writing; playing a cached file does not renew it.
        std::sort(files.begin(), files.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        for (size_t i = VOICE_CACHE_FILES; i < files.size(); ++i) {
            std::error_code ec;
            fs::remove(files[i].second, ec);  // one that cannot go is skipped
        }
    } catch (const std::exception& e) {
        state.log(std::string("[TTS] Could not prune the voice cache: ") + e.what());
    }
}

}  // namespace

SpeechEnvironment default_speech_environment() {
    SpeechEnvironment env;
    // Called again for each chunk that needs the server, so a changed login is picked up in the
    // middle of a session.
    env.api = [] { return default_api_context(); };
    env.cache_dir = config().VOICE_CACHE_DIR;
    env.play = [](const platform::PcmAudio& audio, const std::atomic<bool>& stop) {
        platform::play_pcm(audio, stop);
    };
    env.offline_engine = [] { return platform::create_offline_speech_engine(); };
    env.log = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    return env;
}

SpeechSession::SpeechSession(std::shared_ptr<SpeechState> state, std::vector<std::string> items,
                             std::string mode, ItemStarted on_item_started,
                             SpeechFinished on_finished)
    : state_(std::move(state)),
      items_(std::move(items)),
      mode_(std::move(mode)),
      on_item_started_(std::move(on_item_started)),
      on_finished_(std::move(on_finished)) {}

void SpeechSession::stop() {
    // The flag is set before the engine is looked up, while offline_speak registers its engine
    // before testing the flag. Whichever thread comes first, either this call finds the engine or
    // the worker sees the flag; swapping either pair would let a chunk slip through.
    stop_flag_.store(true);
    std::shared_ptr<platform::OfflineSpeechEngine> engine;
    {
        std::lock_guard guard(state_->offline_lock);
        engine = state_->offline;
    }
    if (engine) {
        // The engine may take its time to stop; the caller never waits for it.
        std::thread([engine] {
            platform::set_current_thread_name("tts-offline-stop");
            engine->stop();
        }).detach();
    }
}

bool SpeechSession::wait_finished(double timeout_s) {
    std::unique_lock lock(finished_mutex_);
    // The predicate covers a session that ended before the wait began, as well as spurious
    // wake-ups. False means the time ran out first.
    return finished_cv_.wait_for(lock, std::chrono::duration<double>(timeout_s),
                                 [this] { return finished_; });
}

void SpeechSession::announce(size_t index, bool& announced) {
    if (announced)
        return;
    // Set before the callback runs, so an item is reported once even if its first chunk starts in
    // the neural voice and then falls back offline. run keeps one flag per item.
    announced = true;
    state_->set_speaking(true);
    if (!on_item_started_)
        return;
    try {
        on_item_started_(index);
    } catch (const std::exception& e) {
        state_->log(std::string("[TTS] Speech progress callback failed: ") + e.what());
    } catch (...) {
        state_->log("[TTS] Speech progress callback failed: unknown error");
    }
}

void SpeechSession::speak_chunk(const std::string& chunk, size_t index, bool& announced) {
    const SpeechEnvironment& env = state_->env;
    // Pruning happens on each way out, exceptions included, and after a new file has been written,
    // so that file is counted too.
    struct Pruner {
        const SpeechState& state;
        ~Pruner() { prune_cache(state); }
    } pruner{*state_};

    fs::create_directories(env.cache_dir);
    // The name depends on mode and text, so the same words in another mode are fetched separately.
    const fs::path file = env.cache_dir / voice_cache_file_name(mode_, chunk);
    std::string wav;
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) {
        wav = read_file(file);
    } else {
        const ApiContext api = env.api ? env.api() : ApiContext{};
        const std::optional<std::string> token =
            api.session ? api.session->get_token() : std::nullopt;
        // This and the other exceptions below send run to the offline engine for the chunk.
        if (!token)
            throw std::runtime_error("No authenticated session");
        HttpRequest request;
        request.method = "POST";
        request.url = api.url("/tts/speech");
        request.body = json{{"text", chunk}, {"delivery", delivery_for_mode(mode_)}};
        request.bearer_token = *token;
        request.timeout_s = TTS_TIMEOUT_S;
        const HttpResponse response = http_request(request);
        if (response.error)
            throw std::runtime_error(*response.error);
        if (response.status != 200 || response.body.empty()) {
            throw std::runtime_error("Neural voice unavailable (" +
                                     std::to_string(response.status) + ")");
        }
        wav = normalize_wav_header(response.body);
        decode_wav(wav);  // a reply that cannot be played is not kept
        write_file_atomically(file, wav);
    }
    // A stop does not interrupt the request. The finished reply is cached first and only then left
    // unplayed, so asking again needs no new request.
    if (stopped())
        return;
    const PcmWav pcm = decode_wav(wav);
    // Comes after decoding, so a chunk that cannot be decoded is not announced as started by this
    // path.
    announce(index, announced);
    platform::PcmAudio audio{pcm.rate, pcm.channels, pcm.samples};
    env.play(audio, stop_flag_);
}

void SpeechSession::offline_speak(const std::string& chunk) {
    std::shared_ptr<platform::OfflineSpeechEngine> engine = state_->env.offline_engine();
    if (!engine)
        throw std::runtime_error("no offline speech engine");
    {
        std::lock_guard guard(state_->offline_lock);
        state_->offline = engine;
    }
    // Stops the engine on each way out, then clears the shared slot only if it still holds this
    // engine.
    struct Unregister {
        SpeechState& state;
        std::shared_ptr<platform::OfflineSpeechEngine> engine;
        ~Unregister() {
            engine->stop();
            std::lock_guard guard(state.offline_lock);
            if (state.offline == engine)
                state.offline.reset();
        }
    } unregister{*state_, engine};
    if (stopped())
        return;  // a stop that came before the engine was registered
    engine->set_rate(OFFLINE_RATE_WPM);
    engine->set_volume(OFFLINE_VOLUME);
    engine->speak_and_wait(chunk);
}

void SpeechSession::run() {
    std::optional<std::string> failure;
    {
        // Held for the whole run: a new session waits here until the stopped one has left its
        // playback, so two voices do not overlap. It is released before the callbacks below.
        std::lock_guard engine_guard(state_->engine_lock);
        const size_t max_chars = chunk_chars_for_mode(mode_);
        for (size_t index = 0; index < items_.size() && !failure; ++index) {
            if (stopped())
                break;
            bool announced = false;
            for (const auto& chunk : speech_chunks(items_[index], max_chars)) {
                if (stopped())
                    break;
                try {
                    speak_chunk(chunk, index, announced);
                    continue;
                } catch (const std::exception& e) {
                    state_->log(
                        std::string("[TTS] Neural voice unavailable, using offline fallback: ") +
                        e.what());
                }
                // A neural failure that arrives together with a stop must not start the offline
                // voice.
                if (stopped())
                    break;
                announce(index, announced);
                try {
                    offline_speak(chunk);
                } catch (const std::exception& e) {
                    state_->log(std::string("[TTS] Could not speak answer: ") + e.what());
                    // Ends both loops, so later items are not tried. A neural failure that the
                    // offline engine made up for never gets here and is not reported to the
                    // caller.
                    failure = e.what();
                    break;
                }
            }
        }
    }
    {
        std::lock_guard guard(state_->session_lock);
        if (state_->active.get() == this) {
            state_->active.reset();
            // Still under session_lock, so a new session cannot be installed between the reset and
            // this report, and its `true` cannot be followed by this `false`.
            state_->set_speaking(false);
        }
    }
    if (on_finished_) {
        try {
            on_finished_(stopped(), failure);
        } catch (const std::exception& e) {
            state_->log(std::string("[TTS] Speech completion callback failed: ") + e.what());
        } catch (...) {
            state_->log("[TTS] Speech completion callback failed: unknown error");
        }
    }
    // Comes last, so wait_finished returns true only after on_finished_ has returned. Waiting from
    // inside that callback can only time out.
    std::lock_guard lock(finished_mutex_);
    finished_ = true;
    finished_cv_.notify_all();
}

SpeechService::SpeechService(SpeechEnvironment environment)
    : state_(std::make_shared<SpeechState>()) {
    state_->env = std::move(environment);
}

SpeechService::~SpeechService() {
    // Does not wait for the worker, which holds its own reference to the state.
    stop_speaking();
}

std::shared_ptr<SpeechSession> SpeechService::speak_sequence_async(std::vector<std::string> items,
                                                                   std::string mode,
                                                                   ItemStarted on_item_started,
                                                                   SpeechFinished on_finished) {
    std::vector<std::string> kept;
    for (auto& item : items) {
        // Items with nothing to say are dropped before numbering, so on_item_started counts the
        // kept ones: if the second of three is dropped, the third is reported as index 1.
        if (!clean_spoken_text(item).empty())
            kept.push_back(std::move(item));
    }
    // Returns before touching the active session, so speech already running goes on.
    if (kept.empty())
        return nullptr;
    std::shared_ptr<SpeechSession> session(
        new SpeechSession(state_, std::move(kept), std::move(mode), std::move(on_item_started),
                          std::move(on_finished)));
    std::shared_ptr<SpeechSession> previous;
    {
        std::lock_guard guard(state_->session_lock);
        // Swapped under the lock, so each session is stopped by the one that replaced it, even
        // when two calls race. The stop itself follows outside the lock.
        previous = std::exchange(state_->active, session);
    }
    if (previous)
        previous->stop();
    // The worker keeps the session (and through it the service's state) alive until it ends.
    std::thread([session] {
        platform::set_current_thread_name("tts-session");
        session->run();
    }).detach();
    return session;
}

std::shared_ptr<SpeechSession> SpeechService::speak_async(std::string text, std::string mode,
                                                          SpeechFinished on_finished) {
    return speak_sequence_async({std::move(text)}, std::move(mode), {}, std::move(on_finished));
}

void SpeechService::stop_speaking() {
    std::shared_ptr<SpeechSession> active;
    {
        std::lock_guard guard(state_->session_lock);
        active = state_->active;
    }
    if (active)
        active->stop();
}

bool SpeechService::is_speaking() const {
    std::lock_guard guard(state_->activity_lock);
    // Turns true at the first announcement, not at the speak call, so it is still false while the
    // first chunk is being fetched.
    return state_->speaking;
}

ActivityListenerId SpeechService::add_activity_listener(std::function<void(bool)> callback) {
    std::lock_guard guard(state_->activity_lock);
    // Ids count up from 1 and are not reused after removal. The current state is not reported to a
    // new listener; it hears the next change.
    const ActivityListenerId id = state_->next_listener++;
    state_->listeners.emplace(id, std::move(callback));
    return id;
}

void SpeechService::remove_activity_listener(ActivityListenerId id) {
    std::lock_guard guard(state_->activity_lock);
    // A change being reported works from its own copy, so the callback may still run once after
    // this returns; what it captures must last that long.
    state_->listeners.erase(id);
}

SpeechService& speech_service() {
    // Never deleted, so the service stays usable for threads still running while the program
    // exits, and its destructor does not run.
    static SpeechService* service = new SpeechService(default_speech_environment());
    return *service;
}

}  // namespace corvale::voice
