// The voice features when their system libraries lack what they need: stand-ins named like them
// come first on this program's run path. Each feature answers through its usual failure (no
// audio, no speech output, a failed engine start) and says once which library it could not use.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "core/voice/sphinx_engine.h"
#include "core/voice/voice_engines.h"
#include "core/voice/voice_input.h"
#include "core/voice/voice_rules.h"
#include "platform/audio.h"
#include "platform/offline_speech.h"
#include "temp_dir.h"

namespace corvale::voice {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each search resumes one character after the last match, so overlapping matches count too: "aa"
// occurs twice in "aaa".
size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Catches only the given error type, so an exception of another type escapes and fails the test.
// The marker returned for a call that did not throw contains no library name, so the searches in
// the tests fail on it and print it.
template <typename Error, typename F>
std::string failure_of(F call) {
    try {
        call();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no failure)";
}

// One-byte files are enough to make the model folder look complete, so a failure to start the
// engine comes from the library and not from a model file that isn't there. The folders come first
// because an ofstream does not create them.
fs::path complete_sphinx_model(const fs::path& dir) {
    for (const fs::path& file :
         {dir / "en-us" / "mdef", dir / "en-us.lm.bin", dir / "cmudict-en-us.dict"}) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }
    return dir;
}

TEST(VoiceLibraries, WithoutPortAudioThereIsNoAudioDevice) {
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(platform::audio_available());
    EXPECT_THROW(platform_audio_source(), MissingComponent);
    const std::atomic<bool> stop{false};
    // 160 samples at 16000 Hz are 10 ms of silence. The stop flag stays false, so playback has no
    // other reason to end early.
    platform::PcmAudio audio{16000, 1, std::vector<int16_t>(160)};
    const std::vector<std::string> failures = {
        failure_of<platform::AudioError>([] { platform::default_input_sample_rate(); }),
        failure_of<platform::AudioError>([] {
            platform::open_microphone(16000, [](const int16_t*, size_t, const std::string&) {});
        }),
        failure_of<platform::AudioError>([&] { platform::play_pcm(audio, stop); }),
    };
    const std::string log = ::testing::internal::GetCapturedStdout();
    for (const auto& failure : failures)
        EXPECT_NE(failure.find("libportaudio.so.2 could not be loaded"), std::string::npos)
            << failure;
    // Five calls ran into the same library, yet the log may name it once only. This is why the
    // capture starts before the first of them.
    EXPECT_EQ(count_of(log, "libportaudio.so.2 could not be loaded"), 1u) << log;
}

TEST(VoiceLibraries, WithoutEspeakThereIsNoOfflineSpeech) {
    ::testing::internal::CaptureStdout();
    // The second attempt must fail with the same text as the first but add no second log line.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string failure = failure_of<platform::OfflineSpeechError>(
            [] { platform::create_offline_speech_engine(); });
        EXPECT_NE(failure.find("libespeak-ng.so.1 could not be loaded"), std::string::npos)
            << failure;
    }
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(count_of(log, "libespeak-ng.so.1 could not be loaded"), 1u) << log;
}

TEST(VoiceLibraries, WithoutPocketSphinxTheListenerReportsMissingComponents) {
    testing::TempDir dir;
    const fs::path model = complete_sphinx_model(dir.path());
    EXPECT_NE(failure_of<MissingComponent>([&] {
                  make_sphinx_engine(model);
              }).find("libsphinxbase.so.3 could not be loaded"),
              std::string::npos);

    std::mutex mutex;
    std::condition_variable cv;
    std::vector<VoiceEvent> events;
    VoiceListener listener(
        [&](const VoiceEvent& event) {
            std::lock_guard lock(mutex);
            events.push_back(event);
            cv.notify_all();
        },
        "Ondrel",
        VoiceComponents{[model] { return make_sphinx_engine(model); }, platform_audio_source});
    listener.capture_once();
    // Declared after the listener, so it is released before the listener is destroyed and a late
    // event can still take the mutex.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(
        cv.wait_for(lock, 10s, [&] { return !events.empty() && events.back().kind == "stopped"; }));
    std::vector<std::string> errors;
    for (const auto& event : events) {
        if (event.kind == "error")
            errors.push_back(event.text);
    }
    // Comparing the whole list also rules out a second error, for instance from the audio source,
    // which throws MissingComponent as well.
    EXPECT_EQ(errors, std::vector<std::string>{ERROR_MISSING});
}

}  // namespace
}  // namespace corvale::voice
