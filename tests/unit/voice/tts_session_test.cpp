// Speech sessions against a private development backend, with a stand-in player and OS engine
// that record what would have been heard.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "core/services/auth_session.h"
#include "core/voice/tts.h"
#include "core/voice/tts_rules.h"
#include "devserver_fixture.h"
#include "temp_dir.h"

namespace corvale::voice {
namespace {

namespace fs = std::filesystem;
// Upper limit for each wait, so a session that hangs fails its test instead of blocking the run.
// Waits return as soon as their condition holds.
constexpr double DEADLINE_S = 30.0;

TokenProtector memory_only() {
    TokenProtector p;
    // Reporting protection as unavailable keeps the session from relying on the system's token
    // storage; the reason below is the text that goes with it.
    p.available = [] { return false; };
    p.problem = [] { return std::string("tests keep the token in memory"); };
    return p;
}

// What the stand-ins heard, in order: "neural:<samples>" or "offline:<text>".
struct Heard {
    // Guards the recorded lines, the log and the stop count, which speech threads write while the
    // test reads. It is not recursive, so do not call add() or snapshot() while holding it.
    std::mutex mutex;
    // Shared by two kinds of waiter: a test waiting for lines and an engine waiting to be stopped.
    // That is why notify_all() is used, as waking one could wake the wrong one.
    std::condition_variable cv;
    std::vector<std::string> lines;
    std::vector<std::string> log;
    // Set this and offline_fails before starting a session, because the tests write them without
    // taking the lock.
    bool block_offline = false;  // the OS engine speaks until stopped
    bool offline_fails = false;
    int offline_stops = 0;

    void add(std::string line) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
        cv.notify_all();
    }
    // Returns false if fewer than n lines have arrived by the deadline. More than n also counts,
    // so a late call does not miss its moment.
    bool wait_lines(size_t n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::duration<double>(DEADLINE_S),
                           [&] { return lines.size() >= n; });
    }
    // Hands out a copy, so a test can loop over it without the lock while speech goes on.
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return lines;
    }
};

// Stands in for the system voice. It records what it is told to speak together with the rate and
// volume set before, and can be made to fail or to keep speaking until stop() is called from
// another thread.
class FakeOfflineEngine : public platform::OfflineSpeechEngine {
  public:
    explicit FakeOfflineEngine(std::shared_ptr<Heard> heard) : heard_(std::move(heard)) {}
    void set_rate(int wpm) override { rate_ = wpm; }
    void set_volume(double v) override { volume_ = v; }
    void speak_and_wait(const std::string& text) override {
        // Throws before recording, so a failed item leaves no line behind.
        if (heard_->offline_fails)
            throw platform::OfflineSpeechError("no voices installed");
        // A rate of 185 and a volume of 0.95 end the line with "@185/95", the suffix the tests
        // expect.
        heard_->add("offline:" + text + "@" + std::to_string(rate_) + "/" +
                    std::to_string(static_cast<int>(volume_ * 100)));
        // Taken only now, because add() above locks the same mutex itself.
        std::unique_lock lock(heard_->mutex);
        // Returns at once unless block_offline is set. stopped_ stays true once set, so a stop
        // that arrives before this wait is not lost.
        heard_->cv.wait(lock, [&] { return !heard_->block_offline || stopped_; });
    }
    void stop() override {
        std::lock_guard lock(heard_->mutex);
        // Counts an engine once, however often it is stopped.
        if (!stopped_)
            ++heard_->offline_stops;
        stopped_ = true;
        heard_->cv.notify_all();
    }

  private:
    std::shared_ptr<Heard> heard_;
    int rate_ = 0;
    double volume_ = 0;
    bool stopped_ = false;
};

class SpeechTest : public ::testing::Test {
  protected:
    // The order matters: the account needs a running server, and the session must hold the token
    // before the service is built and used.
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.last_error();
        session = std::make_unique<AuthSession>(dir.path() / "auth_token.json", memory_only());
        token = server.create_account("voice@example.com", "correct horse battery");
        ASSERT_FALSE(token.empty());
        session->store_token(token);
        service = std::make_unique<SpeechService>(environment());
    }

    SpeechEnvironment environment() {
        SpeechEnvironment env;
        // Evaluated when the service asks for it, so it uses the session as it is then. Clearing
        // the token in a test therefore takes effect without a new service.
        env.api = [this] { return ApiContext{server.base_url(), session.get()}; };
        env.cache_dir = cache_dir();
        // Records the sample count and rate and returns immediately, so no test waits for real
        // playback. The capture shares ownership of the record instead of pointing into the
        // fixture.
        env.play = [h = heard](const platform::PcmAudio& audio, const std::atomic<bool>&) {
            h->add("neural:" + std::to_string(audio.samples.size()) + "@" +
                   std::to_string(audio.rate));
        };
        // Each call makes a fresh engine with its own stopped flag, so stopping one session does
        // not silence the next.
        env.offline_engine = [h = heard] { return std::make_unique<FakeOfflineEngine>(h); };
        env.log = [h = heard](const std::string& line) {
            std::lock_guard lock(h->mutex);
            h->log.push_back(line);
        };
        return env;
    }

    fs::path cache_dir() const { return dir.path() / "voice-cache"; }

    std::vector<fs::path> cached() const {
        std::vector<fs::path> out;
        std::error_code ec;
        // With an error code a missing folder yields an empty range instead of an exception, so
        // this also works before anything was cached.
        for (const auto& e : fs::directory_iterator(cache_dir(), ec))
            out.push_back(e.path());
        return out;
    }

    size_t speech_requests() { return server.request_log("/tts/speech").size(); }

    // Speaks and waits for the end; returns (stopped, failure).
    std::pair<bool, std::optional<std::string>> speak(const std::string& text,
                                                      const std::string& mode = "general") {
        // The callback may run on another thread, so the result is handed over under this lock.
        std::mutex m;
        std::condition_variable cv;
        std::optional<std::pair<bool, std::optional<std::string>>> result;
        auto s = service->speak_async(text, mode, [&](bool stopped, std::optional<std::string> f) {
            std::lock_guard lock(m);
            result.emplace(stopped, std::move(f));
            cv.notify_all();
        });
        // Not a fatal assertion, since those cannot be used in a function that returns a value;
        // hence the separate early return.
        EXPECT_TRUE(s);
        if (!s)
            return {false, "no session"};
        EXPECT_TRUE(s->wait_finished(DEADLINE_S));
        std::lock_guard lock(m);
        // If no result was stored, the caller gets the failure "not finished", so a test that
        // expects no failure cannot pass by accident.
        return result.value_or(std::make_pair(false, std::optional<std::string>("not finished")));
    }

    testing::TempDir dir;
    testing::DevServer server;
    std::unique_ptr<AuthSession> session;
    std::string token;
    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
    // Declared last and so destroyed first, while the session, server and folder its environment
    // refers to still exist.
    std::unique_ptr<SpeechService> service;
};

TEST_F(SpeechTest, NeuralVoiceIsFetchedOncePerTextAndModeThenPlayedFromTheCache) {
    EXPECT_EQ(speak("Flank left and hold the ridge.", "tactical").second, std::nullopt);
    EXPECT_EQ(speak("Flank left and hold the ridge.", "tactical").second, std::nullopt);
    // Two readings but one request: the second came from the cache.
    EXPECT_EQ(speech_requests(), 1u);
    // Same delivery, other mode: a second request.
    speak("Flank left and hold the ridge.", "enemy_id");
    const auto log = server.request_log("/tts/speech");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["body"]["delivery"], "tactical");
    EXPECT_EQ(log[1]["body"]["delivery"], "tactical");
    EXPECT_EQ(log[0]["body"]["text"], "Flank left and hold the ridge.");
    EXPECT_EQ(log[0]["token_present"], true);

    const auto lines = heard->snapshot();
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.rfind("neural:", 0), 0u) << line;
        // A line with zero samples would mean that playback was called with no sound in it.
        EXPECT_NE(line, "neural:0@22050");
    }
    EXPECT_EQ(lines[0], lines[1]);
    // One file for each mode, although text and delivery are the same.
    EXPECT_EQ(cached().size(), 2u);
    EXPECT_TRUE(fs::exists(cache_dir() /
                           voice_cache_file_name("tactical", "Flank left and hold the ridge.")));
}

TEST_F(SpeechTest, StreamedPlaceholderSizesAreCachedRepaired) {
    // Makes the server stream its speech, so the sizes in the header cannot be relied on. What
    // lands in the cache must have them corrected.
    ASSERT_TRUE(server.configure({{"tts_stream", true}}));
    speak("Streamed reply.");
    const auto files = cached();
    ASSERT_EQ(files.size(), 1u);
    std::ifstream in(files[0], std::ios::binary);
    // The extra parentheses keep this from being read as a function declaration.
    const std::string wav((std::istreambuf_iterator<char>(in)), {});
    // Makes sure that the fixed header offsets read below lie inside the file.
    ASSERT_GE(wav.size(), 44u);
    uint32_t riff = 0;
    std::memcpy(&riff, wav.data() + 4, 4);
    EXPECT_EQ(riff, wav.size() - 8);
    // Starts behind the 12-byte RIFF header and looks the chunk up rather than assuming its place.
    const size_t data = wav.find("data", 12);
    ASSERT_NE(data, std::string::npos);
    uint32_t data_size = 0;
    std::memcpy(&data_size, wav.data() + data + 4, 4);
    EXPECT_EQ(data_size, wav.size() - data - 8);
    EXPECT_EQ(heard->snapshot().at(0).rfind("neural:", 0), 0u);
}

TEST_F(SpeechTest, BadRepliesAreNotCachedAndTheOsEngineSpeaks) {
    // log_tail is the reason expected after the fallback message. An empty body fails although its
    // status is 200, and the 100 MB reply must be stopped by the 16 MB limit.
    struct Case {
        const char* name;
        nlohmann::json script;
        std::string log_tail;
    };
    for (const Case& c : std::vector<Case>{
             {"html page",
              {{"status", 200}, {"content_type", "text/html"}, {"body", "<html>busy</html>"}},
              "TTS response was not a WAV file"},
             {"empty body", {{"status", 200}, {"body", ""}}, "Neural voice unavailable (200)"},
             {"reply of 100 MB",
              {{"status", 200},
               {"content_type", "audio/wav"},
               {"body", "RIFF"},
               {"body_bytes", 100 * 1024 * 1024}},
              "The server's reply is larger than 16 MB."},
             {"server error",
              {{"status", 503}, {"body", "down"}},
              "Neural voice unavailable (503)"},
         }) {
        SCOPED_TRACE(c.name);
        nlohmann::json script = c.script;
        script["method"] = "POST";
        script["path"] = "/tts/speech";
        ASSERT_TRUE(server.queue(script));
        // A text of its own for each case, so the last spoken line can only come from this one.
        const std::string text = std::string("Reply for ") + c.name;
        // No failure is reported, because the system voice took over and the item was spoken.
        EXPECT_EQ(speak(text).second, std::nullopt);
        EXPECT_TRUE(cached().empty());
        const auto lines = heard->snapshot();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "offline:" + text + "@185/95");
        // Locked only after snapshot() has returned, since that takes the same mutex.
        std::lock_guard lock(heard->mutex);
        EXPECT_EQ(heard->log.back(),
                  "[TTS] Neural voice unavailable, using offline fallback: " + c.log_tail);
    }
}

TEST_F(SpeechTest, WithoutATokenOnlyCachedChunksUseTheNeuralVoice) {
    // Fills the cache while a token is still there.
    speak("Already cached.");
    session->clear_saved_token();
    const size_t before = speech_requests();
    speak("Already cached.");
    // Not in the cache and no token to fetch it with, so this one falls to the system voice
    // without a request being sent.
    speak("Never fetched.");
    EXPECT_EQ(speech_requests(), before);
    const auto lines = heard->snapshot();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], lines[0]);
    EXPECT_EQ(lines[2], "offline:Never fetched.@185/95");
    std::lock_guard lock(heard->mutex);
    EXPECT_EQ(heard->log.back(),
              "[TTS] Neural voice unavailable, using offline fallback: No authenticated session");
}

TEST_F(SpeechTest, OsEngineFailureEndsTheSessionWithTheFailure) {
    session->clear_saved_token();
    // Without a token the neural voice is out, and now the fallback fails too, so nothing is left
    // to speak the item.
    heard->offline_fails = true;
    auto [stopped, failure] = speak("First item.");
    // Ending through a failure is not the same as being stopped, and the callback keeps the two
    // apart.
    EXPECT_FALSE(stopped);
    EXPECT_EQ(failure, "no voices installed");
    std::lock_guard lock(heard->mutex);
    EXPECT_EQ(heard->log.back(), "[TTS] Could not speak answer: no voices installed");
}

TEST_F(SpeechTest, ASecondSessionStopsTheFirstAndTheSpeakingFlagSpansTheHandOver) {
    session->clear_saved_token();  // both speak through the OS engine, which waits for a stop
    heard->block_offline = true;
    std::vector<bool> activity;
    std::mutex activity_mutex;
    service->add_activity_listener([&](bool on) {
        std::lock_guard lock(activity_mutex);
        activity.push_back(on);
    });
    bool first_stopped = false;
    auto first = service->speak_async("First answer.", "general",
                                      [&](bool stopped, auto) { first_stopped = stopped; });
    // Waits until the first answer is really being spoken. Starting the second earlier could stop
    // the first before it left a line, and the final comparison would fail.
    ASSERT_TRUE(heard->wait_lines(1));
    EXPECT_TRUE(service->is_speaking());
    auto second = service->speak_async("Second answer.");
    // Nobody stopped the first session by hand; starting the second did it. Its flag is read only
    // after this wait.
    ASSERT_TRUE(first->wait_finished(DEADLINE_S));
    EXPECT_TRUE(first_stopped);
    ASSERT_TRUE(heard->wait_lines(2));
    EXPECT_TRUE(service->is_speaking());
    // Needed to end the second session, since the engine keeps speaking until it is stopped.
    service->stop_speaking();
    ASSERT_TRUE(second->wait_finished(DEADLINE_S));
    EXPECT_FALSE(service->is_speaking());
    EXPECT_EQ(heard->snapshot(), (std::vector<std::string>{"offline:First answer.@185/95",
                                                           "offline:Second answer.@185/95"}));
    std::lock_guard lock(activity_mutex);
    // One change to true and one to false for two sessions. A false and true in between would show
    // the flag dropping during the hand-over.
    EXPECT_EQ(activity, (std::vector<bool>{true, false}));
}

TEST_F(SpeechTest, NothingToSayMakesNoSession) {
    bool called = false;
    // The code block and the address are both removed by cleaning, leaving no text. The caller
    // gets a null session and no callback, so it must not wait for one.
    EXPECT_EQ(service->speak_async("```\ncode only\n```\nhttps://example.com/x", "general",
                                   [&](bool, auto) { called = true; }),
              nullptr);
    EXPECT_FALSE(called);
    EXPECT_FALSE(service->is_speaking());
}

TEST_F(SpeechTest, ItemsAreAnnouncedWithTheirKeptIndices) {
    std::vector<size_t> started;
    std::mutex m;
    // The middle item cleans to nothing and is dropped. Indices count the kept items, so "Page
    // two." is announced as 1, not 2.
    auto s = service->speak_sequence_async({"Page one.", "```only code```", "Page two."}, "codex",
                                           [&](size_t i) {
                                               std::lock_guard lock(m);
                                               started.push_back(i);
                                           },
                                           {});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->items().size(), 2u);
    ASSERT_TRUE(s->wait_finished(DEADLINE_S));
    std::lock_guard lock(m);
    EXPECT_EQ(started, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(server.request_log("/tts/speech").back()["body"]["delivery"], "narration");
}

TEST_F(SpeechTest, TheCacheKeepsTheSixtyNewestFiles) {
    fs::create_directories(cache_dir());
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 70; ++i) {
        const fs::path f = cache_dir() / ("old" + std::to_string(i) + ".wav");
        std::ofstream(f) << "x";
        // Sets the ages explicitly, because files written this quickly could share a time. old0 is
        // 100 hours old and old69 is 31, so lower numbers are older.
        fs::last_write_time(f, now - std::chrono::hours(100 - i));
    }
    std::ofstream(cache_dir() / "notes.txt") << "kept";
    // Adds the 71st .wav file, so 71 - 60 = 11 have to go: old0 to old10, the ones checked at the
    // end.
    speak("Newest of all.");
    const auto files = cached();
    EXPECT_EQ(files.size(), 61u);  // 60 .wav files and the unrelated file
    EXPECT_TRUE(fs::exists(cache_dir() / voice_cache_file_name("general", "Newest of all.")));
    EXPECT_TRUE(fs::exists(cache_dir() / "notes.txt"));
    for (int i = 0; i < 11; ++i) {
        EXPECT_FALSE(fs::exists(cache_dir() / ("old" + std::to_string(i) + ".wav"))) << i;
    }
}

}  // namespace
}  // namespace corvale::voice
