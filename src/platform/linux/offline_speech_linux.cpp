/*
 * Turns text into speech with espeak-ng, loaded at run time through a table of function pointers.
 * An engine first synthesises the whole text into memory under a process-wide lock, with the
 * callback appending each block of samples, then plays the buffer after releasing the lock. One
 * atomic stop flag is watched by both the callback and the playback call.
 */
#include <espeak-ng/speak_lib.h>

#include <atomic>
#include <mutex>

#include "platform/audio.h"
#include "platform/lazy_library.h"
#include "platform/offline_speech.h"

namespace corvale::platform {

namespace {

// espeak-ng's functions, opened when speech is first wanted rather than at every start.
struct EspeakFunctions {
    decltype(&espeak_Initialize) Initialize;
    decltype(&espeak_SetSynthCallback) SetSynthCallback;
    decltype(&espeak_SetParameter) SetParameter;
    decltype(&espeak_Synth) Synth;
};

void bind_espeak(EspeakFunctions& f, SymbolBinder& bind) {
    bind(f.Initialize, "espeak_Initialize");
    bind(f.SetSynthCallback, "espeak_SetSynthCallback");
    bind(f.SetParameter, "espeak_SetParameter");
    bind(f.Synth, "espeak_Synth");
}

LazyLibrary<EspeakFunctions> espeak_library("libespeak-ng.so.1", bind_espeak);

// espeak-ng keeps global state: one synthesis at a time in this process.
std::mutex& espeak_mutex() {
    static std::mutex m;
    return m;
}

// Reaches the callback through user_data. It lives on the caller's stack, which works because
// synchronous mode finishes the callbacks before Synth returns.
struct Synthesis {
    std::vector<int16_t>* samples;
    const std::atomic<bool>* stop;
};

int on_synth(short* wav, int count, espeak_EVENT* events) {
    auto* synth = static_cast<Synthesis*>(events ? events->user_data : nullptr);
    if (!synth)
        return 0;
    if (synth->stop->load())
        return 1;  // abandons the synthesis
    if (wav && count > 0)
        synth->samples->insert(synth->samples->end(), wav, wav + count);
    return 0;
}

class EspeakEngine : public OfflineSpeechEngine {
  public:
    explicit EspeakEngine(const EspeakFunctions& espeak) : espeak_(espeak) {
        std::lock_guard guard(espeak_mutex());
        // Static, so the library is initialised once per process and later engines reuse the
        // stored sample rate.
        static int rate = espeak_.Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
        if (rate <= 0)
            throw OfflineSpeechError("espeak-ng could not start");
        sample_rate_ = rate;
    }

    void set_rate(int wpm) override { rate_ = wpm; }
    void set_volume(double volume) override { volume_ = volume; }

    void speak_and_wait(const std::string& text) override {
        PcmAudio audio;
        audio.rate = sample_rate_;
        {
            // Held from setting the parameters to the end of synthesis, so another engine cannot
            // change the rate or volume in between.
            std::lock_guard guard(espeak_mutex());
            espeak_.SetSynthCallback(on_synth);
            espeak_.SetParameter(espeakRATE, rate_, 0);
            // Adding 0.5 rounds to the nearest percent: 0.29 * 100.0 comes out just under 29 and
            // would otherwise be cut to 28.
            espeak_.SetParameter(espeakVOLUME, static_cast<int>(volume_ * 100.0 + 0.5), 0);
            Synthesis synth{&audio.samples, &stop_};
            // The size includes the terminating zero.
            const espeak_ERROR err = espeak_.Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER,
                                                   0, espeakCHARS_UTF8, nullptr, &synth);
            if (err != EE_OK)
                throw OfflineSpeechError("espeak-ng could not synthesise speech");
        }
        // A stop during synthesis leaves a partial buffer, which is dropped here rather than
        // played.
        if (stop_.load() || audio.samples.empty())
            return;
        try {
            play_pcm(audio, stop_);
        } catch (const AudioError& e) {
            throw OfflineSpeechError(e.what());
        }
    }

    // Nothing here clears the flag, so once stopped an engine plays nothing in later calls either.
    void stop() override { stop_.store(true); }

  private:
    const EspeakFunctions& espeak_;
    int sample_rate_ = 22050;
    int rate_ = 175;
    double volume_ = 1.0;
    std::atomic<bool> stop_{false};
};

}  // namespace

std::unique_ptr<OfflineSpeechEngine> create_offline_speech_engine() {
    const EspeakFunctions* espeak = espeak_library.get();
    if (!espeak)
        throw OfflineSpeechError(espeak_library.error());
    return std::make_unique<EspeakEngine>(*espeak);
}

}  // namespace corvale::platform
