// Where PocketSphinx is not built (Windows): there is never a model, so Vosk is the only engine.
#include "core/voice/sphinx_engine.h"

namespace corvale::voice {

std::optional<std::filesystem::path> find_sphinx_model() {
    return std::nullopt;
}

std::unique_ptr<RecognitionEngine> make_sphinx_engine(const std::filesystem::path& model_dir) {
    throw MissingComponent("PocketSphinx is not part of this build: " + model_dir.string());
}

}  // namespace corvale::voice
