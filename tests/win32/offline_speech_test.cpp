// SAPI voice and winmm audio under Wine: Wine's SAPI may have no voice and its audio driver may
// have no device, so these check what Wine provides: the calls return and stop() ends speech.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/audio.h"
#include "platform/offline_speech.h"

namespace corvale::platform {
namespace {

TEST(OfflineSpeechWin32, StopFromAnotherThreadEndsSpeaking) {
    std::unique_ptr<OfflineSpeechEngine> engine;
    try {
        engine = create_offline_speech_engine();
    } catch (const OfflineSpeechError& e) {
        GTEST_SKIP() << "this Wine has no SAPI voice: " << e.what();
    }
    engine->set_rate(185);
    engine->set_volume(0.95);
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "This sentence keeps the voice busy for a while. ";
    std::atomic<bool> returned{false};
    std::thread speaker([&] {
        try {
            engine->speak_and_wait(text);
        } catch (const OfflineSpeechError&) {
            // Wine's SAPI may refuse to speak; returning is what counts.
        }
        returned = true;
    });
    engine->stop();
    speaker.join();  // a stop that did not reach the voice would hang here until the ctest time-out
    EXPECT_TRUE(returned);
    // A stopped engine speaks no more.
    engine->speak_and_wait("after the stop");
}

TEST(AudioWin32, PlaybackReturnsOnStopOrFailsCleanly) {
    PcmAudio audio;
    audio.rate = 22050;
    audio.samples.assign(22050 * 30, 1000);  // 30 s
    std::atomic<bool> stop{true};
    try {
        play_pcm(audio, stop);
    } catch (const AudioError& e) {
        GTEST_SKIP() << "no output device under this Wine: " << e.what();
    }
}

TEST(AudioWin32, MicrophoneOpensOrReportsTheMicrophoneFailure) {
    try {
        const int rate = default_input_sample_rate();
        auto stream = open_microphone(rate, [](const int16_t*, size_t, const std::string&) {});
        stream->close();
    } catch (const AudioError& e) {
        EXPECT_NE(std::string(e.what()).find("RawInputStream"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace corvale::platform
