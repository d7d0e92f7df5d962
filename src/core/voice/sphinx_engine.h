#pragma once
// PocketSphinx behind the recogniser interface: keyphrase spotting for the wake aliases and
// free decoding with the English language model, both at 16 kHz.

#include <filesystem>
#include <memory>
#include <optional>

#include "core/voice/recognizer.h"

namespace corvale::voice {

// The model folder holding en-us/, en-us.lm.bin and cmudict-en-us.dict, when installed.
std::optional<std::filesystem::path> find_sphinx_model();

// Throws MissingComponent when the model folder is incomplete or PocketSphinx's libraries cannot
// be opened.
std::unique_ptr<RecognitionEngine> make_sphinx_engine(const std::filesystem::path& model_dir);

}  // namespace corvale::voice
