#pragma once
// VoiceListener: the program's one microphone stream turned into VoiceEvents, in three modes
// (wake listener, one-shot capture, the question after a wake phrase).

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/voice/recognizer.h"
#include "core/voice/voice_event.h"
#include "core/voice/voice_rules.h"

namespace corvale::voice {

// A thread-safe flag a thread can wait on.
class Flag {
  public:
    void set();
    void clear();
    bool is_set() const { return value_.load(); }

  private:
    std::atomic<bool> value_{false};
};

class VoiceListener {
  public:
    // `components` defaults to the installed engines and microphone (voice_engines.h).
    explicit VoiceListener(VoiceEventHandler on_event,
                           std::string wake_phrase = DEFAULT_WAKE_PHRASE,
                           std::optional<VoiceComponents> components = std::nullopt);
    ~VoiceListener();  // stops and waits for the worker
    VoiceListener(const VoiceListener&) = delete;
    VoiceListener& operator=(const VoiceListener&) = delete;

    long long start_wake_listener();
    long long capture_once();
    void stop();
    void cancel() { stop(); }
    void confirm();
    bool is_running() const;

    std::string mode() const;
    long long session_id() const;
    const std::string& wake_phrase() const { return wake_phrase_; }

    // Blocks kept between the audio callback and the worker.
    static constexpr size_t QUEUE_BLOCKS = 24;

  private:
    struct Block {
        std::vector<int16_t> samples;
    };

    long long start(const std::string& mode);
    void launch_worker_locked();
    void listen();
    void run_stream();
    void on_audio(const int16_t* samples, size_t count, const std::string& status);
    void wake_step(const Block& block);
    void begin_question_capture();
    void handle_final_text(const std::string& text);
    void emit(const std::string& kind, const std::string& text = "", double level = 0.0);
    void set_mode(const std::string& mode);

    VoiceEventHandler on_event_;
    std::string wake_phrase_;
    std::vector<std::string> aliases_;
    VoiceComponents components_;

    Flag stop_flag_;
    Flag confirm_flag_;
    mutable std::recursive_mutex lock_;
    std::string mode_ = "stopped";
    long long session_ = 0;
    std::optional<std::pair<std::string, long long>> pending_start_;
    std::thread worker_;
    std::atomic<bool> worker_alive_{false};
    std::vector<std::thread> finished_workers_;  // joined by the next start or the destructor
    std::atomic<bool> destroying_{false};

    double last_level_time_ = 0.0;  // written by the audio callback only

    std::mutex queue_mutex_;
    std::condition_variable queue_cv_;
    std::deque<Block> queue_;

    // Worker-owned while it runs.
    std::unique_ptr<Recognizer> free_;
    std::unique_ptr<Recognizer> wake_;
};

}  // namespace corvale::voice
