#pragma once
// Vosk through its C API, loaded at run time from the library the vosk npm package ships.

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/voice/recognizer.h"

namespace corvale::voice {

// Where libvosk is looked for: CORVALE_VOSK_LIBRARY, beside the program (vosk/), then (not on
// Windows) the folder scripts/setup unpacks it into.
std::vector<std::filesystem::path> vosk_library_candidates(const std::filesystem::path& exe_dir);

// Vosk's own model cache: ~/.cache/vosk (%USERPROFILE%\.cache\vosk on Windows).
std::filesystem::path vosk_cache_dir();

// A complete English model in `cache` (vosk-model-small-en-us-*, vosk-model-en-us-*), newest
// name first. A folder without its acoustic model and configuration is not a model.
std::optional<std::filesystem::path> find_vosk_model(const std::filesystem::path& cache);

// Throws MissingComponent when the library cannot be loaded or lacks a function, and a plain
// failure when the model does not load.
std::unique_ptr<RecognitionEngine> make_vosk_engine(const std::filesystem::path& library,
                                                    const std::filesystem::path& model);

}  // namespace corvale::voice
