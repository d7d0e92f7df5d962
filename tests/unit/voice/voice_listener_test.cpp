// The listener's state machine over a scripted recogniser and a scripted microphone: each block
// carries its number in its first sample, and the scripts say what the recognisers report for it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/voice/voice_input.h"
#include "platform/audio.h"

namespace corvale::voice {
namespace {

using namespace std::chrono_literals;
// An upper bound for a wait, not a delay: a wait ends as soon as its condition holds, so only a
// failing test takes this long.
constexpr auto DEADLINE = 10s;

// What a recogniser reports for one block: `ends` is what accept() returns, and the two texts are
// what result() and partial() give afterwards.
struct Step {
    bool ends = false;
    std::string result;
    std::string partial;
};

// Shared by every recogniser an engine makes, so the test can read what they saw.
struct Script {
    // Guards the fields below once a listener runs. The tests fill in the steps and `heard` before
    // they start one, so they do that without the lock.
    std::mutex mutex;
    std::condition_variable cv;
    // Keyed by block number. A block without an entry is heard but changes nothing: accept()
    // returns false and keeps the earlier texts.
    std::map<int, Step> free_steps, wake_steps;
    std::string heard;  // the free recogniser's final result
    std::vector<int> free_blocks;
    int free_resets = 0, wake_resets = 0;
    // A gate the free recogniser waits at on block `hold_block`.
    int hold_block = -1;
    // The recogniser sets `holding` when it reaches the gate, and the test sets `released` to let
    // it go on. Both changes are announced through `cv`.
    bool holding = false, released = false;
};

// Plays back the script for one of the two roles: `wake_` picks the step table and the reset
// counter. Only the free role records its blocks and stops at the gate, so the tests follow
// progress through that one.
class ScriptedRecognizer : public Recognizer {
  public:
    ScriptedRecognizer(std::shared_ptr<Script> s, bool wake) : s_(std::move(s)), wake_(wake) {}
    bool accept(const int16_t* samples, size_t count) override {
        // feed() puts the block number in the first sample. An empty block has none and counts as
        // -1.
        const int id = count ? samples[0] : -1;
        std::unique_lock lock(s_->mutex);
        if (!wake_) {
            s_->free_blocks.push_back(id);
            if (id == s_->hold_block) {
                s_->holding = true;
                s_->cv.notify_all();
                // Waiting gives up the mutex, which lets the test thread see `holding` and set
                // `released` while this thread is stuck inside accept().
                s_->cv.wait(lock, [&] { return s_->released; });
            }
        }
        auto& steps = wake_ ? s_->wake_steps : s_->free_steps;
        auto it = steps.find(id);
        if (it == steps.end())
            return false;
        // The texts are kept in this recogniser and not in the script, so the free and the wake
        // recogniser don't overwrite each other's results.
        partial_ = it->second.partial;
        result_ = it->second.result;
        return it->second.ends;
    }
    std::string result() override { return result_; }
    std::string partial() override { return partial_; }
    // Comes from the script and not from the blocks fed, so a reset does not empty it. A test sets
    // `heard` once, and that is the text given whenever the listener asks for the final result.
    std::string final_result() override {
        std::lock_guard lock(s_->mutex);
        return s_->heard;
    }
    void reset() override {
        std::lock_guard lock(s_->mutex);
        (wake_ ? s_->wake_resets : s_->free_resets)++;
        partial_.clear();
    }

  private:
    std::shared_ptr<Script> s_;
    bool wake_;
    std::string result_, partial_;
};

class ScriptedEngine : public RecognitionEngine {
  public:
    explicit ScriptedEngine(std::shared_ptr<Script> s) : s_(std::move(s)) {}
    std::string name() const override { return "scripted"; }
    // The failure tests rely on the listener then asking ScriptedAudio for a rate, which is where
    // `fail_rate` is thrown.
    int preferred_rate() const override { return 0; }
    // Each call makes a new recogniser on the same script, so the recorded blocks and reset counts
    // add up over worker restarts.
    std::unique_ptr<Recognizer> free_recognizer(int) override {
        return std::make_unique<ScriptedRecognizer>(s_, false);
    }
    std::unique_ptr<Recognizer> wake_recognizer(int, const std::vector<std::string>&) override {
        return std::make_unique<ScriptedRecognizer>(s_, true);
    }

  private:
    std::shared_ptr<Script> s_;
};

// The microphone: the test thread plays the audio system's callback thread.
struct Mic {
    // Taken by the test thread in feed() and by the listener through ScriptedAudio. `fail_rate` is
    // the exception: it is set before the listener starts and read without the lock.
    std::mutex mutex;
    std::condition_variable cv;
    // Null while no stream is open, which is how wait_open() and feed() tell.
    AudioBlockHandler handler;
    int opens = 0, closes = 0;
    // `hold_close` keeps close() from returning, and `closing` tells the test that close() has
    // been entered. Together they freeze a worker in the middle of its shutdown.
    bool hold_close = false, closing = false;
    std::string fail_rate;  // default_sample_rate throws this when set
    std::string gone;       // the stream's failure() once the device went away
};

class ScriptedAudio : public AudioSource {
  public:
    explicit ScriptedAudio(std::shared_ptr<Mic> m) : m_(std::move(m)) {}
    int default_sample_rate() override {
        // Thrown before open() is reached, so a failed start leaves `opens` at 0.
        if (!m_->fail_rate.empty())
            throw platform::AudioError(m_->fail_rate);
        return 16000;
    }
    void open(int, AudioBlockHandler h) override {
        std::lock_guard lock(m_->mutex);
        m_->handler = std::move(h);
        ++m_->opens;
        m_->cv.notify_all();
    }
    void close() override {
        std::unique_lock lock(m_->mutex);
        // The handler goes first, so blocks fed while close() is held back are dropped. The wait
        // then releases the mutex, or the test could not clear `hold_close`.
        m_->handler = nullptr;
        m_->closing = true;
        m_->cv.notify_all();
        m_->cv.wait(lock, [&] { return !m_->hold_close; });
        ++m_->closes;
    }
    std::string failure() override {
        std::lock_guard lock(m_->mutex);
        return m_->gone;
    }

  private:
    std::shared_ptr<Mic> m_;
};

// Collects the listener's events under a lock, since they can come from the worker while the test
// thread reads. The wait methods look at the events already stored before they sleep, so an event
// that came early is not missed.
class Events {
  public:
    void add(const VoiceEvent& e) {
        std::lock_guard lock(mutex_);
        events_.push_back(e);
        cv_.notify_all();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }
    // Returns a copy, so a test can walk the list without a lock while more events arrive.
    std::vector<VoiceEvent> all() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<VoiceEvent> of(const std::string& kind) {
        std::vector<VoiceEvent> out;
        // all() takes the lock, so this method must not hold it: locking a std::mutex twice on one
        // thread is undefined behaviour.
        for (const auto& e : all())
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }
    // Satisfied by n or more events since the last clear(). It counts in `events_` directly
    // because the lock is held here and of() would take it again.
    bool wait_count(const std::string& kind, size_t n) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, DEADLINE, [&] {
            size_t c = 0;
            for (const auto& e : events_)
                c += e.kind == kind;
            return c >= n;
        });
    }
    // Matches the whole text, not a part of it. Pass n = 2 to wait for a repeat of a status that
    // was already sent once.
    bool wait_text(const std::string& text, size_t n = 1) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, DEADLINE, [&] {
            size_t c = 0;
            for (const auto& e : events_)
                c += e.text == text;
            return c >= n;
        });
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<VoiceEvent> events_;
};

// Builds listeners on a script and a microphone that the test also holds. The callbacks capture
// `this` and read `script`, `mic` and `engine_missing` when they run, so a test sets these before
// it starts the listener and must destroy the listener before it replaces them.
class ListenerTest : public ::testing::Test {
  protected:
    std::shared_ptr<Script> script = std::make_shared<Script>();
    std::shared_ptr<Mic> mic = std::make_shared<Mic>();
    Events events;
    bool engine_missing = false;

    std::unique_ptr<VoiceListener> make(bool throwing_consumer = false) {
        VoiceComponents components;
        components.load_engine = [this]() -> std::unique_ptr<RecognitionEngine> {
            if (engine_missing)
                throw MissingComponent("no vosk");
            return std::make_unique<ScriptedEngine>(script);
        };
        components.open_audio = [this] { return std::make_unique<ScriptedAudio>(mic); };
        return std::make_unique<VoiceListener>(
            [this, throwing_consumer](const VoiceEvent& e) {
                // Stored before the throw, so a test with a failing consumer can still check what
                // was delivered.
                events.add(e);
                if (throwing_consumer)
                    throw std::runtime_error("consumer failed");
            },
            "hey ondrel", components);
    }

    // Pass the number of opens expected so far: after a restart, 1 would already be met by the
    // first stream. The handler check rejects a stream that has been closed again.
    bool wait_open(int opens = 1) {
        std::unique_lock lock(mic->mutex);
        return mic->cv.wait_for(lock, DEADLINE,
                                [&] { return mic->opens >= opens && mic->handler; });
    }

    // Sends block `id` as the audio system would; a closed stream takes nothing.
    void feed(int id, int16_t amplitude = 0) {
        // 160 samples are 10 ms at the 16000 Hz that ScriptedAudio reports. The number replaces
        // the first sample, so that one does not carry the amplitude.
        std::vector<int16_t> block(160, amplitude);
        block[0] = static_cast<int16_t>(id);
        AudioBlockHandler handler;
        {
            std::lock_guard lock(mic->mutex);
            // Copied under the lock but called outside it, so a close() on another thread is not
            // blocked while the handler runs.
            handler = mic->handler;
        }
        if (handler)
            handler(block.data(), block.size(), "");
    }

    // Polls because accept() notifies `cv` only at the gate. As accept() holds the mutex until it
    // returns, a block seen here has also had its step applied, except one waiting at the gate.
    bool wait_free_saw(int id) {
        const auto until = std::chrono::steady_clock::now() + DEADLINE;
        while (std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard lock(script->mutex);
                for (int b : script->free_blocks)
                    if (b == id)
                        return true;
            }
            std::this_thread::yield();
        }
        return false;
    }
};

TEST_F(ListenerTest, WakePhraseAndQuestionInOneBreathGiveOnlyTheTranscript) {
    script->wake_steps[1] = {true, "hey ondrel", ""};
    // The wake recogniser only reports the phrase. The question is taken from the free
    // recogniser's text with the phrase cut off, leaving "what is the best build".
    script->heard = "hey ondrel what is the best build";
    auto listener = make();
    const long long session = listener->start_wake_listener();
    ASSERT_TRUE(wait_open());
    feed(1);
    ASSERT_TRUE(events.wait_count("transcript", 1));
    const auto t = events.of("transcript");
    EXPECT_EQ(t[0].text, "what is the best build");
    EXPECT_EQ(t[0].mode, "wake");
    EXPECT_EQ(t[0].session_id, session);
    EXPECT_TRUE(events.of("wake_detected").empty());
    EXPECT_EQ(listener->mode(), "wake");
    // Both recognisers start afresh.
    std::unique_lock lock(script->mutex);
    const auto until = std::chrono::steady_clock::now() + DEADLINE;
    // The transcript can arrive before the resets are done, so this polls, and it drops the mutex
    // each round because reset() needs it.
    while (script->wake_resets < 1 && std::chrono::steady_clock::now() < until) {
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
    }
    EXPECT_EQ(script->free_resets, 1);
    EXPECT_EQ(script->wake_resets, 1);
}

TEST_F(ListenerTest, WakePhraseAloneThenQuestionThenBackToWake) {
    // Capitals and punctuation must not matter: this has to match the phrase "hey ondrel".
    script->wake_steps[1] = {true, "Hey, Ondrel!", ""};
    // Nothing follows the phrase here, so there is no question yet and the listener has to wait
    // for one in mode "after_wake".
    script->heard = "hey ondrel";
    // The expected transcript has its outer and repeated spaces removed and "plane" corrected to
    // "playing".
    script->free_steps[3] = {true, "  what am I plane   right now ", ""};
    auto listener = make();
    listener->start_wake_listener();
    ASSERT_TRUE(wait_open());
    feed(1);
    ASSERT_TRUE(events.wait_count("wake_detected", 1));
    EXPECT_EQ(events.of("wake_detected")[0].text, "Ondrel is listening…");
    EXPECT_EQ(events.of("wake_detected")[0].mode, "after_wake");
    ASSERT_TRUE(events.wait_text("Wake word heard — ask Ondrel your question…"));
    // Block 2 has no step, so it must pass without ending the capture. Block 3 then completes the
    // question.
    feed(2);
    feed(3);
    ASSERT_TRUE(events.wait_count("transcript", 1));
    EXPECT_EQ(events.of("transcript")[0].text, "what am I playing right now");
    EXPECT_EQ(events.of("transcript")[0].mode, "after_wake");
    // The wake-form status follows the question, and the stream stays open.
    ASSERT_TRUE(events.wait_text("Listening for ‘hey ondrel’…", 2));
    const auto statuses = events.of("status");
    EXPECT_EQ(statuses.back().text, "Listening for ‘hey ondrel’…");
    EXPECT_EQ(statuses.back().mode, "wake");
    EXPECT_TRUE(listener->is_running());
}

TEST_F(ListenerTest, WakeDecisionsByWhatTheRecognisersReport) {
    struct Case {
        const char* name;
        Step wake;
        std::string heard;
        bool wake_detected;
        std::string transcript;  // "" when none
    };
    // A partial result equal to the phrase is enough to wake, even though the utterance has not
    // ended. "so hey ondrel" is not, as the phrase must come first. Once the wake recogniser has
    // matched exactly, the free text may be off: "hey orel where is the boss" still gives "where
    // is the boss". Free text without the phrase, "hello there", only wakes and is not taken as a
    // question.
    for (const Case& c : std::vector<Case>{
             {"partial starts capture at once", {false, "", "hey ondrel"}, "", true, ""},
             {"mid-utterance wake is no wake",
              {true, "so hey ondrel", ""},
              "so hey ondrel x",
              false,
              ""},
             {"unknown words", {true, "[unk]", ""}, "whatever", false, ""},
             {"fuzzy second word after an exact wake",
              {true, "hey ondrel", ""},
              "hey orel where is the boss",
              false,
              "where is the boss"},
             {"free text without a wake phrase", {true, "hey ondrel", ""}, "hello there", true, ""},
         }) {
        SCOPED_TRACE(c.name);
        // A new script and microphone for each case, so blocks seen and streams opened earlier
        // cannot satisfy this case's waits.
        script = std::make_shared<Script>();
        mic = std::make_shared<Mic>();
        script->wake_steps[1] = c.wake;
        script->heard = c.heard;
        auto listener = make();
        listener->start_wake_listener();
        ASSERT_TRUE(wait_open());
        feed(1);
        feed(2);  // a marker: once the free recogniser saw it, block 1 was handled
        ASSERT_TRUE(wait_free_saw(2));
        listener->stop();
        ASSERT_TRUE(events.wait_count("stopped", 1));
        EXPECT_EQ(events.of("wake_detected").size(), c.wake_detected ? 1u : 0u);
        const auto t = events.of("transcript");
        if (c.transcript.empty()) {
            EXPECT_TRUE(t.empty());
        } else {
            ASSERT_EQ(t.size(), 1u);
            EXPECT_EQ(t[0].text, c.transcript);
        }
        // Destroying the listener joins its worker, so no late event can land in the list after it
        // is cleared for the next case.
        listener.reset();
        events.clear();
    }
}

TEST_F(ListenerTest, OneShotCaptureTakesTheFirstNonEmptyUtteranceAndStops) {
    // Only spaces, so it counts as an empty utterance and the capture goes on to block 2.
    script->free_steps[1] = {true, "   ", ""};
    script->free_steps[2] = {true, "where is the vendor", ""};
    script->free_steps[3] = {true, "second sentence", ""};
    auto listener = make();
    const long long session = listener->capture_once();
    ASSERT_TRUE(wait_open());
    ASSERT_TRUE(events.wait_text("Listening for your question…"));
    feed(1);
    feed(2);
    // Whether this block is still queued or meets a closed stream, it must not give a second
    // transcript.
    feed(3);
    ASSERT_TRUE(events.wait_count("stopped", 1));
    const auto t = events.of("transcript");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].text, "where is the vendor");
    EXPECT_EQ(t[0].mode, "manual");
    EXPECT_EQ(t[0].session_id, session);
    EXPECT_EQ(events.of("stopped")[0].mode, "stopped");
    EXPECT_EQ(listener->mode(), "stopped");
    // The worker ends on its own; the listener never restarts the wake mode by itself.
    const auto until = std::chrono::steady_clock::now() + DEADLINE;
    // The "stopped" event comes from a worker that is still finishing, so is_running() may stay
    // true for a moment after it.
    while (listener->is_running() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_FALSE(listener->is_running());
    EXPECT_EQ(mic->opens, 1);
}

TEST_F(ListenerTest, ConfirmFinishesOnlyAManualCapture) {
    script->heard = "what I said so far";
    auto listener = make();
    listener->start_wake_listener();
    ASSERT_TRUE(wait_open());
    listener->confirm();  // ignored in mode "wake"
    // Block 1 has no step. It serves as a marker: once the free recogniser has seen it, a confirm
    // that wrongly counted would have had time to show.
    feed(1);
    ASSERT_TRUE(wait_free_saw(1));
    EXPECT_TRUE(events.of("transcript").empty());
    EXPECT_TRUE(listener->is_running());

    listener->capture_once();  // same stream, announced
    ASSERT_TRUE(events.wait_text("Listening for your question…"));
    EXPECT_EQ(events.of("status").back().mode, "manual");
    // No block ended an utterance, so the transcript must come from the final result, which is
    // `heard`.
    listener->confirm();
    ASSERT_TRUE(events.wait_count("stopped", 1));
    ASSERT_EQ(events.of("transcript").size(), 1u);
    EXPECT_EQ(events.of("transcript")[0].text, "what I said so far");
    EXPECT_EQ(events.of("transcript")[0].mode, "manual");
    // Still one open: going from wake to manual mode reuses the running stream.
    EXPECT_EQ(mic->opens, 1);
    // One worker start: the mode switch did not prepare the model again.
    size_t preparing = 0;
    for (const auto& e : events.of("status"))
        preparing += e.text == "Preparing local voice recognition…";
    // Counted from the exact status text. A second one would mean that a new worker had been
    // started for the switch.
    EXPECT_EQ(preparing, 1u);
}

TEST_F(ListenerTest, StartWhileTheWorkerEndsStartsANewWorkerAfterStopped) {
    auto listener = make();
    const long long first = listener->start_wake_listener();
    ASSERT_TRUE(wait_open());
    {
        std::lock_guard lock(mic->mutex);
        // Set before stop(), so the worker gets stuck in close() and the next start meets a worker
        // that has not ended.
        mic->hold_close = true;
    }
    listener->stop();
    {
        std::unique_lock lock(mic->mutex);
        ASSERT_TRUE(mic->cv.wait_for(lock, DEADLINE, [&] { return mic->closing; }));
    }
    ASSERT_TRUE(listener->is_running());  // still ending
    const long long second = listener->capture_once();
    // With the first start as 1, the stop makes it 2 and this start 3.
    EXPECT_EQ(second, first + 2);  // the stop counted too
    {
        std::lock_guard lock(mic->mutex);
        mic->hold_close = false;
    }
    mic->cv.notify_all();
    // The second stream can open only after the first worker has been let out of close().
    ASSERT_TRUE(wait_open(2));
    ASSERT_TRUE(events.wait_count("stopped", 1));
    const auto all = events.all();
    // Positions are stored plus one, so 0 means not found.
    size_t stopped_at = 0, restart_at = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].kind == "stopped" && !stopped_at)
            stopped_at = i + 1;
        if (all[i].text == "Listening for your question…")
            restart_at = i + 1;
    }
    // The new worker's status may not have arrived when the list was copied above, so the test
    // waits for it and looks again.
    ASSERT_TRUE(events.wait_text("Listening for your question…"));
    for (size_t i = 0; i < events.all().size(); ++i) {
        if (events.all()[i].text == "Listening for your question…")
            restart_at = i + 1;
    }
    // Checks the order a consumer sees: the old worker's "stopped" comes before the new capture is
    // announced. It would also fail if the announcement were not found, as that leaves 0.
    EXPECT_LT(stopped_at, restart_at);
    EXPECT_EQ(listener->mode(), "manual");
    EXPECT_EQ(events.of("stopped").size(), 1u);
}

TEST_F(ListenerTest, FailuresGiveOneErrorAndOneStopped) {
    struct Case {
        const char* name;
        bool missing;
        std::string rate_failure;
        std::string error;
    };
    // The failure text decides the error: the one naming no default input device becomes the
    // microphone error, while "device busy" is passed on behind the start prefix. The engine case
    // leaves `rate_failure` empty, so the engine is its only cause.
    for (const Case& c : std::vector<Case>{
             {"no microphone", false, "RawInputStream: no default input device (PaErrorCode -9996)",
              ERROR_MICROPHONE},
             {"missing engine", true, "", ERROR_MISSING},
             {"other failure", false, "device busy",
              std::string(ERROR_START_PREFIX) + "device busy"},
         }) {
        SCOPED_TRACE(c.name);
        mic = std::make_shared<Mic>();
        mic->fail_rate = c.rate_failure;
        engine_missing = c.missing;
        auto listener = make();
        listener->start_wake_listener();
        ASSERT_TRUE(events.wait_count("stopped", 1));
        listener.reset();  // joins the worker: nothing more can arrive
        ASSERT_EQ(events.of("error").size(), 1u);
        EXPECT_EQ(events.of("error")[0].text, c.error);
        EXPECT_EQ(events.of("stopped").size(), 1u);
        EXPECT_EQ(events.all().back().kind, "stopped");
        events.clear();
    }
}

TEST_F(ListenerTest, AMicrophoneThatGoesAwayMidStreamGivesTheMicrophoneError) {
    auto listener = make();
    listener->start_wake_listener();
    ASSERT_TRUE(wait_open());
    {
        std::lock_guard lock(mic->mutex);
        // No block is fed in this test, so the listener can learn of the loss only by asking
        // failure() itself.
        mic->gone = "RawInputStream: the input stream stopped";
    }
    ASSERT_TRUE(events.wait_count("stopped", 1));
    listener.reset();
    ASSERT_EQ(events.of("error").size(), 1u);
    EXPECT_EQ(events.of("error")[0].text, ERROR_MICROPHONE);
    EXPECT_EQ(events.all().back().kind, "stopped");
    // The stream must be closed exactly once even though it had already failed.
    EXPECT_EQ(mic->closes, 1);
}

TEST_F(ListenerTest, SessionNumbersCountEveryStartAndStop) {
    auto listener = make();
    EXPECT_EQ(listener->session_id(), 0);
    EXPECT_EQ(listener->mode(), "stopped");
    EXPECT_EQ(listener->start_wake_listener(), 1);
    ASSERT_TRUE(wait_open());
    EXPECT_EQ(listener->capture_once(), 2);
    // Read without a wait: when capture_once() switches a running listener, its status is expected
    // to be there by the time it returns.
    EXPECT_EQ(events.of("status").back().session_id, 2);
    listener->stop();
    EXPECT_EQ(listener->session_id(), 3);
    ASSERT_TRUE(events.wait_count("stopped", 1));
    // The event carries the number that stop() produced, not the 2 of the session it ended.
    EXPECT_EQ(events.of("stopped")[0].session_id, 3);
}

TEST_F(ListenerTest, AFailingConsumerDoesNotStopTheListener) {
    script->free_steps[1] = {true, "still heard", ""};
    auto listener = make(/*throwing_consumer=*/true);
    listener->capture_once();
    ASSERT_TRUE(wait_open());
    // An amplitude of 6000 should give a level near 0.5. The tolerance covers the first sample,
    // which holds the block number 1 and pulls the average slightly down.
    feed(1, 6000);
    ASSERT_TRUE(events.wait_count("stopped", 1));
    EXPECT_EQ(events.of("transcript").size(), 1u);
    ASSERT_FALSE(events.of("level").empty());
    EXPECT_NEAR(events.of("level")[0].level, 0.5, 0.01);
}

TEST_F(ListenerTest, LevelEventsAreLimitedToThirtyASecond) {
    auto listener = make();
    listener->start_wake_listener();
    ASSERT_TRUE(wait_open());
    const auto start = std::chrono::steady_clock::now();
    // Fed without pauses, so one event for each block would give 300 in a very short time.
    for (int i = 0; i < 300; ++i)
        feed(100 + i, 1000);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto levels = events.of("level");
    ASSERT_FALSE(levels.empty());
    // The extra 1 allows for the first event, which needs no waiting time. In 0.1 s, for example,
    // at most 4 events may come.
    EXPECT_LE(static_cast<double>(levels.size()), elapsed * 30.0 + 1.0);
}

TEST_F(ListenerTest, AFullQueueDropsTheOldestBlocks) {
    script->hold_block = 1;
    auto listener = make();
    listener->capture_once();
    ASSERT_TRUE(wait_open());
    feed(1);
    {
        std::unique_lock lock(script->mutex);
        // Block 1 must have left the queue before more are fed, or it would take up a place and
        // shift which blocks are dropped.
        ASSERT_TRUE(script->cv.wait_for(lock, DEADLINE, [&] { return script->holding; }));
    }
    // Six more than the queue holds, so the six oldest, 10 to 15, have to go.
    const int extra = static_cast<int>(VoiceListener::QUEUE_BLOCKS) + 6;
    for (int i = 0; i < extra; ++i)
        feed(10 + i);
    {
        std::lock_guard lock(script->mutex);
        script->released = true;
    }
    script->cv.notify_all();
    const int last = 10 + extra - 1;
    ASSERT_TRUE(wait_free_saw(last));
    std::lock_guard lock(script->mutex);
    std::vector<int> expected{1};
    // The first block kept is 16: `last` is QUEUE_BLOCKS + 15, and taking off QUEUE_BLOCKS and
    // adding 1 leaves 16. Block 1 comes before it because it was already with the recogniser.
    for (int id = last - static_cast<int>(VoiceListener::QUEUE_BLOCKS) + 1; id <= last; ++id)
        expected.push_back(id);
    EXPECT_EQ(script->free_blocks, expected);
}

}  // namespace
}  // namespace corvale::voice
