#pragma once
// Speech output: answers and pages read aloud in the backend's neural voice, cached on disk,
// with the OS's own speech engine as the fallback. At most one session speaks at a time.

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/services/auth_session.h"
#include "platform/audio.h"
#include "platform/offline_speech.h"

namespace corvale::voice {

inline constexpr long TTS_TIMEOUT_S = 40;
inline constexpr int OFFLINE_RATE_WPM = 185;
inline constexpr double OFFLINE_VOLUME = 0.95;

using ItemStarted = std::function<void(size_t index)>;
// (stopped, failure or none)
using SpeechFinished = std::function<void(bool stopped, std::optional<std::string> failure)>;

// What a speech service talks to; tests replace any of them.
struct SpeechEnvironment {
    std::function<ApiContext()> api;  // backend and sign-in, read for each chunk
    std::filesystem::path cache_dir;
    std::function<void(const platform::PcmAudio&, const std::atomic<bool>& stop)> play;
    std::function<std::unique_ptr<platform::OfflineSpeechEngine>()> offline_engine;
    std::function<void(const std::string&)> log;  // one line to standard output by default
};

// The environment of the program: default_api_context(), voice-cache/ in the app-data folder,
// the platform's audio output and OS speech engine.
SpeechEnvironment default_speech_environment();

class SpeechService;

class SpeechSession : public std::enable_shared_from_this<SpeechSession> {
  public:
    const std::vector<std::string>& items() const { return items_; }
    const std::string& mode() const { return mode_; }

    // Sets the stop flag and stops a speaking OS engine from a short-lived thread; never blocks.
    void stop();
    bool stopped() const { return stop_flag_.load(); }
    // For tests and shutdown: true once the worker has called on_finished.
    bool wait_finished(double timeout_s);

  private:
    friend class SpeechService;
    SpeechSession(std::shared_ptr<struct SpeechState> state, std::vector<std::string> items,
                  std::string mode, ItemStarted on_item_started, SpeechFinished on_finished);
    void run();
    void announce(size_t index, bool& announced);
    void speak_chunk(const std::string& chunk, size_t index, bool& announced);
    void offline_speak(const std::string& chunk);

    std::shared_ptr<struct SpeechState> state_;
    std::vector<std::string> items_;
    std::string mode_;
    ItemStarted on_item_started_;
    SpeechFinished on_finished_;
    std::atomic<bool> stop_flag_{false};
    std::mutex finished_mutex_;
    std::condition_variable finished_cv_;
    bool finished_ = false;
};

using ActivityListenerId = long long;

class SpeechService {
  public:
    explicit SpeechService(SpeechEnvironment environment);
    ~SpeechService();  // stops the active session; its worker holds what it needs
    SpeechService(const SpeechService&) = delete;
    SpeechService& operator=(const SpeechService&) = delete;

    std::shared_ptr<SpeechSession> speak_sequence_async(std::vector<std::string> items,
                                                        std::string mode = "general",
                                                        ItemStarted on_item_started = {},
                                                        SpeechFinished on_finished = {});
    std::shared_ptr<SpeechSession> speak_async(std::string text, std::string mode = "general",
                                               SpeechFinished on_finished = {});
    void stop_speaking();
    bool is_speaking() const;

    ActivityListenerId add_activity_listener(std::function<void(bool)> callback);
    void remove_activity_listener(ActivityListenerId id);

  private:
    std::shared_ptr<struct SpeechState> state_;
};

// The program's one speech service, on default_speech_environment().
SpeechService& speech_service();

}  // namespace corvale::voice
