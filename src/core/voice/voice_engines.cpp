/*
 * Picks the speech recogniser that can run here, wraps the platform microphone, and offers both as
 * functions for the listener to call. load_installed_engine() pairs the Vosk libraries it finds
 * with a model, downloading one if needed, and otherwise falls back to PocketSphinx. A failed
 * download is remembered between calls under a mutex.
 */
#include "core/voice/voice_engines.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "core/voice/sphinx_engine.h"
#include "core/voice/vosk_engine.h"
#include "core/voice/vosk_model_download.h"
#include "platform/audio.h"
#include "platform/process_info.h"

namespace corvale::voice {

namespace fs = std::filesystem;

namespace {

// The flag is shared by all callers, so only the first line is printed, even if a later call picks
// another engine.
void log_engine_once(const std::string& line) {
    static std::once_flag once;
    std::call_once(once, [&] {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
}

fs::path exe_dir() {
    const fs::path exe = platform::executable_path();
    return exe.empty() ? fs::path() : exe.parent_path();
}

// stream_ is empty before open() and after close(), so close() may be called twice, and failure()
// then reports nothing.
class PlatformAudioSource : public AudioSource {
  public:
    int default_sample_rate() override { return platform::default_input_sample_rate(); }
    void open(int rate, AudioBlockHandler on_block) override {
        stream_ = platform::open_microphone(rate, std::move(on_block));
    }
    void close() override {
        if (stream_)
            stream_->close();
        stream_.reset();
    }
    std::string failure() override { return stream_ ? stream_->failure() : ""; }

  private:
    std::unique_ptr<platform::MicrophoneStream> stream_;
};

}  // namespace

std::unique_ptr<RecognitionEngine> load_installed_engine() {
    const fs::path cache = vosk_cache_dir();
    std::vector<fs::path> libraries;
    for (const auto& library : vosk_library_candidates(exe_dir())) {
        std::error_code ec;
        if (fs::is_regular_file(library, ec))
            libraries.push_back(library);
    }
    const auto sphinx_model = find_sphinx_model();
    auto model = find_vosk_model(cache);
    std::optional<std::string> download_failure;
    // A model is of no use without a library to load it, so nothing is downloaded unless a library
    // file was found.
    if (!model && !libraries.empty()) {
        // With PocketSphinx to fall back on, an offline machine pays for one attempt per run;
        // without it every start tries again (the player was asked to connect and retry).
        static std::mutex download_mutex;
        static std::optional<std::string> earlier_failure;
        // Held through the download, so a second start waits here and then sees whether the first
        // one failed.
        std::lock_guard guard(download_mutex);
        if (earlier_failure && sphinx_model) {
            download_failure = earlier_failure;
        } else {
            const char* list = std::getenv("CORVALE_VOSK_MODEL_LIST");
            try {
                model = download_english_model(cache, default_model_fetch(),
                                               list && *list ? list : VOSK_MODEL_LIST_URL);
                earlier_failure.reset();
            } catch (const std::exception& e) {
                earlier_failure = e.what();
                download_failure = earlier_failure;
                std::printf("[Voice] Vosk's English model could not be had: %s\n", e.what());
                std::fflush(stdout);
            }
        }
    }
    if (model) {
        // Only MissingComponent moves on to the next candidate; any other exception leaves the
        // function.
        for (const auto& library : libraries) {
            try {
                auto engine = make_vosk_engine(library, *model);
                log_engine_once("[Voice] Speech recognition: Vosk (" + model->filename().string() +
                                ")");
                return engine;
            } catch (const MissingComponent&) {
                // Another candidate, or PocketSphinx.
            }
        }
    }
    if (sphinx_model) {
        auto engine = make_sphinx_engine(*sphinx_model);
        log_engine_once("[Voice] Speech recognition: PocketSphinx (" + sphinx_model->string() +
                        ")");
        return engine;
    }
    // No engine is left at this point. A plain runtime_error carries the download's message
    // through to the listener's error event, whereas a MissingComponent is reported there without
    // its message.
    if (download_failure)
        throw std::runtime_error(*download_failure);
    throw MissingComponent("no speech recognition engine");
}

std::unique_ptr<AudioSource> platform_audio_source() {
    if (!platform::audio_available())
        throw MissingComponent("no audio system");
    return std::make_unique<PlatformAudioSource>();
}

VoiceComponents installed_voice_components() {
    // The functions are passed uncalled, so loading and any download happen on the listener's
    // worker thread.
    return VoiceComponents{load_installed_engine, platform_audio_source};
}

}  // namespace corvale::voice
