#include "core/voice/voice_engines.h"

#include <cstdio>
#include <mutex>
#include <system_error>

#include "core/voice/sphinx_engine.h"
#include "core/voice/vosk_engine.h"
#include "platform/audio.h"

namespace corvale::voice {

namespace fs = std::filesystem;

namespace {

void log_engine_once(const std::string& line) {
    static std::once_flag once;
    std::call_once(once, [&] {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
}

fs::path exe_dir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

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

  private:
    std::unique_ptr<platform::MicrophoneStream> stream_;
};

}  // namespace

std::unique_ptr<RecognitionEngine> load_installed_engine() {
    if (const auto model = find_vosk_model(vosk_cache_dir())) {
        for (const auto& library : vosk_library_candidates(exe_dir())) {
            std::error_code ec;
            if (!fs::is_regular_file(library, ec))
                continue;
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
    if (const auto model = find_sphinx_model()) {
        auto engine = make_sphinx_engine(*model);
        log_engine_once("[Voice] Speech recognition: PocketSphinx (" + model->string() + ")");
        return engine;
    }
    throw MissingComponent("no speech recognition engine");
}

std::unique_ptr<AudioSource> platform_audio_source() {
    if (!platform::audio_available())
        throw MissingComponent("no audio system");
    return std::make_unique<PlatformAudioSource>();
}

VoiceComponents installed_voice_components() {
    return VoiceComponents{load_installed_engine, platform_audio_source};
}

}  // namespace corvale::voice
