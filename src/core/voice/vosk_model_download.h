#pragma once
// Vosk's first use: the English model is fetched once (model list, then its zip archive) and
// unpacked into Vosk's own cache folder. An archive entry that would land outside its model
// folder (absolute path, "..", a link) refuses the whole archive and leaves nothing behind.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvale::voice {

inline constexpr const char* VOSK_MODEL_LIST_URL =
    "https://alphacephei.com/vosk/models/model-list.json";
// Larger than any small English model; a reply past it is not a model.
inline constexpr size_t MAX_MODEL_ARCHIVE_BYTES = 256u * 1024 * 1024;
// What an archive may unpack to in all.
inline constexpr uint64_t MAX_MODEL_UNPACKED_BYTES = 1024ull * 1024 * 1024;

struct VoskModelChoice {
    std::string name;  // the folder the archive holds, e.g. "vosk-model-small-en-us-0.15"
    std::string url;
    std::string md5;  // lower-case hex, "" when the list gives none
};

// The small, current "en-us" model of Vosk's model list; none when the list has no such entry
// or is not a list. Names that are not plain folder names are skipped.
std::optional<VoskModelChoice> choose_english_model(std::string_view model_list_json);

// Unpacks the zip archive `bytes` into `dest`/`folder`: every entry must lie inside `folder`/.
// Throws std::runtime_error ("Vosk model archive refused: ...") on any unsafe or damaged entry;
// nothing is left in `dest` then.
void unpack_model_archive(std::string_view bytes, const std::string& folder,
                          const std::filesystem::path& dest);

// GET `url`, at most `max_bytes`; throws with a text naming the URL on any failure.
using ModelFetch = std::function<std::string(const std::string& url, size_t max_bytes)>;
ModelFetch default_model_fetch();

// The whole first use: list, archive (its MD5 checked), unpacked into `cache`. Returns the model
// folder. Failures throw; those of the network name the model list or the model host.
std::filesystem::path download_english_model(const std::filesystem::path& cache,
                                             const ModelFetch& fetch,
                                             const std::string& list_url = VOSK_MODEL_LIST_URL);

}  // namespace corvale::voice
