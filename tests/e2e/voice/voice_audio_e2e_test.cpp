// The voice engines end to end on a private PulseAudio (run_with_pulse.sh): flite speaks into
// the virtual microphone, the listener hears it through PortAudio and PocketSphinx or Vosk;
// speech output goes to the speaker sink and is recorded back from its monitor.
#include <gtest/gtest.h>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "core/services/auth_session.h"
#include "core/voice/tts.h"
#include "core/voice/tts_rules.h"
#include "core/voice/voice_engines.h"
#include "core/voice/voice_input.h"
#include "devserver_fixture.h"
#include "platform/offline_speech.h"
#include "temp_dir.h"

namespace corvale::voice {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Returns the shell's exit status, or -1 when there is no normal exit, such as a shell ended by a
// signal. A command that isn't installed gives the shell's 127, so a caller's check for 0 catches
// every one of these cases.
int run(const std::string& command) {
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Collects standard output only, so a command that reports on standard error needs `2>&1` in its
// text. The exit status is dropped, and a failed popen gives an empty string.
std::string capture(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Hands events from the listener's callback to the test. The mutex guards the list, so add may run
// on another thread while the test sits in wait.
class Events {
  public:
    void add(const VoiceEvent& e) {
        std::lock_guard lock(mutex_);
        // Level events are left out of the log but still stored, since a test checks that some
        // arrived.
        if (e.kind != "level")
            std::printf("  event %s [%s] %s\n", e.kind.c_str(), e.mode.c_str(), e.text.c_str());
        events_.push_back(e);
        cv_.notify_all();
    }
    // Returns copies, so a result stays valid while later events are added.
    std::vector<VoiceEvent> of(const std::string& kind) {
        std::lock_guard lock(mutex_);
        std::vector<VoiceEvent> out;
        for (const auto& e : events_)
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }
    // The condition sees the whole history, so an event that came before the call still counts. It
    // runs with the mutex held and must not call add or of on the same object, which would lock it
    // twice. Returns false when the limit passes first.
    bool wait(const std::function<bool(const std::vector<VoiceEvent>&)>& done,
              std::chrono::seconds limit = 60s) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, limit, [&] { return done(events_); });
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<VoiceEvent> events_;
};

// Takes the bare list so it can be used inside a wait condition, where of would deadlock.
size_t count_kind(const std::vector<VoiceEvent>& events, const std::string& kind) {
    size_t n = 0;
    for (const auto& e : events)
        n += e.kind == kind;
    return n;
}

// Tells a test that it may start speaking. rfind with position 0 can match only at the start of
// the text, and the event's kind is ignored.
bool listening(const std::vector<VoiceEvent>& events) {
    for (const auto& e : events)
        if (e.text.rfind("Listening for", 0) == 0)
            return true;
    return false;
}

class VoiceAudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("CORVALE_TEST_PULSE"))
            GTEST_SKIP() << "needs run_with_pulse.sh";
    }

    // flite's voice, resampled for the 16 kHz microphone sink, played into it (returns once
    // played).
    void say(const std::string& text) {
        // The text sits between single quotes in a shell command, so it must not hold an
        // apostrophe. A failed ASSERT here leaves only this helper; the calling test goes on and
        // fails later in its own wait.
        const fs::path raw = dir.path() / "flite.wav", wav = dir.path() / "say.wav";
        // flite's rms voice is the one PocketSphinx hears best ("hey" stays "hey").
        ASSERT_EQ(run("flite -voice rms -t '" + text + "' -o " + raw.string()), 0);
        ASSERT_EQ(run("sox " + raw.string() + " -r 16000 -c 1 " + wav.string() + " pad 0.2 0.2"),
                  0);
        ASSERT_EQ(run("paplay --device=mic " + wav.string()), 0);
    }

    testing::TempDir dir;
};

TEST_F(VoiceAudioTest, WakePhraseAndQuestionInOneBreath) {
    Events events;
    // The callback refers to events, which is declared first so that it is destroyed after the
    // listener.
    VoiceListener listener([&](const VoiceEvent& e) { events.add(e); });
    listener.start_wake_listener();
    // Speech played before the listener is ready could be missed, so each listener test waits for
    // this first.
    ASSERT_TRUE(events.wait(listening));
    say("hey ondrel what is the best build");
    ASSERT_TRUE(events.wait([](const auto& ev) { return count_kind(ev, "transcript") >= 1; }));
    const auto t = events.of("transcript");
    EXPECT_EQ(t[0].text, "what is the best build");
    EXPECT_EQ(t[0].mode, "wake");
    // With the question in the same breath the phrase is cut from the transcript and no separate
    // wake_detected event is expected.
    EXPECT_TRUE(events.of("wake_detected").empty());
    EXPECT_TRUE(events.of("error").empty());
    EXPECT_FALSE(events.of("level").empty());
}

TEST_F(VoiceAudioTest, WakePhraseAlonePauseThenQuestion) {
    Events events;
    VoiceListener listener([&](const VoiceEvent& e) { events.add(e); });
    listener.start_wake_listener();
    ASSERT_TRUE(events.wait(listening));
    say("hey ondrel");
    // The question must wait for the wake event, otherwise the two clips could be heard as one and
    // the mode would not be after_wake.
    ASSERT_TRUE(events.wait([](const auto& ev) { return count_kind(ev, "wake_detected") >= 1; }));
    say("what is the best build");
    ASSERT_TRUE(events.wait([](const auto& ev) { return count_kind(ev, "transcript") >= 1; }));
    const auto t = events.of("transcript");
    EXPECT_EQ(t[0].mode, "after_wake");
    EXPECT_EQ(t[0].text, "what is the best build");
    // Once the question is answered with a transcript, the listener is back to waiting for the
    // phrase.
    EXPECT_EQ(listener.mode(), "wake");
}

TEST_F(VoiceAudioTest, OneShotCaptureHearsOneSentenceAndStops) {
    Events events;
    VoiceListener listener([&](const VoiceEvent& e) { events.add(e); });
    listener.capture_once();
    ASSERT_TRUE(events.wait(listening));
    say("what is the best build");
    // Waiting for the stop rather than the transcript means the count below is taken after the
    // capture has ended.
    ASSERT_TRUE(events.wait([](const auto& ev) { return count_kind(ev, "stopped") >= 1; }));
    ASSERT_EQ(events.of("transcript").size(), 1u);
    EXPECT_EQ(events.of("transcript")[0].mode, "manual");
}

// What the speaker sink played, recorded from its monitor while `play` runs.
std::string record_speaker_while(const fs::path& file, const std::function<void()>& play) {
    const pid_t pid = fork();
    if (pid == 0) {
        // execlp returns only on failure. _exit then ends the child without running the parent's
        // exit handlers or flushing its copied output buffers.
        execlp("parec", "parec", "--device=speaker.monitor", "--file-format=wav", file.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    play();
    // parec shuts down in order on SIGINT and closes its WAV file. Waiting for its exit ensures
    // that sox reads a finished recording.
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    return capture("sox " + file.string() + " -n stat 2>&1");
}

// Finds the name, then reads the number after the next colon: "RMS     amplitude:     0.043" gives
// 0.043. The spaces in the name must match sox's column padding exactly. A missing name gives -1,
// which fails the callers' lower bound.
double stat_value(const std::string& stats, const std::string& name) {
    const auto at = stats.find(name);
    if (at == std::string::npos)
        return -1;
    return std::atof(stats.c_str() + stats.find(':', at) + 1);
}

TEST_F(VoiceAudioTest, OfflineEngineSpeaksIntoTheSpeaker) {
    auto engine = platform::create_offline_speech_engine();
    engine->set_rate(185);
    engine->set_volume(0.95);
    const std::string stats = record_speaker_while(dir.path() / "rec.wav", [&] {
        engine->speak_and_wait("The boss is weak to fire on its second phase.");
    });
    std::printf("%s", stats.c_str());
    // Full scale is 1.0, so this asks for an average level above one percent, which a silent sink
    // does not reach.
    EXPECT_GT(stat_value(stats, "RMS     amplitude"), 0.01);
}

TEST_F(VoiceAudioTest, StoppingTheOfflineEngineEndsSpeechAtOnce) {
    auto engine = platform::create_offline_speech_engine();
    std::string long_text;
    for (int i = 0; i < 40; ++i)
        long_text += "This sentence keeps the voice busy for a while. ";
    // speak_and_wait blocks the test's thread, so the stop has to come from a second one.
    std::thread stopper([&] {
        std::this_thread::sleep_for(300ms);  // lets speech begin; the outcome is waited for below
        engine->stop();
    });
    const auto start = std::chrono::steady_clock::now();
    engine->speak_and_wait(long_text);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A std::thread destroyed while still joinable ends the process, so the join comes before any
    // check.
    stopper.join();
    std::printf("  speak_and_wait returned %.3f s after it started (the text lasts > 60 s)\n",
                took);
    EXPECT_LT(took, 30.0);
}

TokenProtector memory_only() {
    TokenProtector p;
    p.available = [] { return false; };
    return p;
}

// The backend's voice (espeak-ng in the devserver) played through PortAudio into the speaker.
TEST_F(VoiceAudioTest, NeuralVoiceFromTheBackendIsHeardOnTheSpeaker) {
    testing::DevServer server;
    ASSERT_TRUE(server.start()) << server.last_error();
    AuthSession session(dir.path() / "auth_token.json", memory_only());
    const std::string token = server.create_account("speaker@example.com", "correct horse battery");
    ASSERT_FALSE(token.empty());
    session.store_token(token);
    SpeechEnvironment env = default_speech_environment();
    // Evaluated at each call, so the service sees the session as it is then. The server and
    // session are declared before the service and outlive it.
    env.api = [&] { return ApiContext{server.base_url(), &session}; };
    env.cache_dir = dir.path() / "voice-cache";
    SpeechService service(env);
    for (const bool signed_in : {true, false}) {
        SCOPED_TRACE(signed_in ? "neural voice" : "OS engine");
        if (!signed_in)
            session.clear_saved_token();
        const std::string text =
            signed_in ? "Hold the ridge until the second wave." : "Fall back to the bridge now.";
        // An ASSERT inside the lambda returns from the lambda only, so the recorder is still
        // stopped and reaped.
        const std::string stats = record_speaker_while(dir.path() / "rec.wav", [&] {
            auto s = service.speak_async(text);
            ASSERT_TRUE(s);
            ASSERT_TRUE(s->wait_finished(60));
        });
        std::printf("%s", stats.c_str());
        EXPECT_GT(stat_value(stats, "RMS     amplitude"), 0.01);
    }
    // Only the signed-in pass may ask the backend for speech; a second request would mean the
    // signed-out pass did too.
    EXPECT_EQ(server.request_log("/tts/speech").size(), 1u);
}

// Ten minutes of speech-free audio (noise and synthesised music) through the wake recogniser,
// faster than real time: no wake phrase may be reported.
TEST(VoiceFalseWakes, NoneInTenMinutesOfNoiseAndMusic) {
    testing::TempDir dir;
    const fs::path raw = dir.path() / "audio.raw";
    ASSERT_EQ(run("sox -n -r 16000 -c 1 -b 16 -e signed " + (dir.path() / "noise.raw").string() +
                  " synth 300 pinknoise vol 0.4"),
              0);
    ASSERT_EQ(run("sox -n -r 16000 -c 1 -b 16 -e signed " + (dir.path() / "music.raw").string() +
                  " synth 300 pluck C3 pluck E3 pluck G3 tremolo 2 40 vol 0.6"),
              0);
    std::string audio;
    for (const char* name : {"noise.raw", "music.raw"}) {
        std::ifstream in(dir.path() / name, std::ios::binary);
        audio.append(std::istreambuf_iterator<char>(in), {});
    }
    // Each 300 s file should hold 9,600,000 bytes (16000 samples of 2 bytes a second). The bound
    // of 590 s out of 600 allows a little slack but catches a missing or short file.
    ASSERT_GE(audio.size(), 2u * 16000 * 590);
    auto engine = load_installed_engine();
    const auto aliases = wake_aliases(DEFAULT_WAKE_PHRASE);
    auto wake = engine->wake_recognizer(16000, aliases);
    const auto* samples = reinterpret_cast<const int16_t*>(audio.data());
    // A block is 1600 samples, or 100 ms. A last piece shorter than a block is not fed.
    const size_t total = audio.size() / 2, block = 1600;
    int false_wakes = 0;
    for (size_t at = 0; at + block <= total; at += block) {
        // accept returning true means an utterance has ended and result holds its text; until then
        // only the partial guess can be checked.
        if (wake->accept(samples + at, block)) {
            false_wakes += has_wake_phrase(wake->result(), aliases);
        } else if (has_wake_phrase(wake->partial(), aliases)) {
            ++false_wakes;
            // Without the reset the same partial text could be counted again at each following
            // block.
            wake->reset();
        }
    }
    std::printf("false wakes with %s: %d in %.0f s of noise and music\n", engine->name().c_str(),
                false_wakes, static_cast<double>(total) / 16000.0);
    EXPECT_EQ(false_wakes, 0);
}

}  // namespace
}  // namespace corvale::voice
