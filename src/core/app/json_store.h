#pragma once
// The one writer of every local JSON file, and the defensive reader that pairs with it.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "core/app/config.h"

namespace corvale {

// Writes `value` to `path` so that the file holds either its old content or the whole new
// document. Returns the error text on failure (the target is then untouched and the temporary
// file removed). `indent` absent writes a compact document.
[[nodiscard]] std::optional<std::string> atomic_write_json(const std::filesystem::path& path,
                                                           const json& value,
                                                           std::optional<int> indent = 2);

// The same for a document already turned into text.
[[nodiscard]] std::optional<std::string> atomic_write_text(const std::filesystem::path& path,
                                                           const std::string& text);

// The name of the temporary file that atomic_write_json uses for `target` with the given
// random part: a full stop, the file name, a full stop, the random part and ".tmp".
std::string temporary_file_name(const std::filesystem::path& target, const std::string& random);

// Stores never need more than this; a larger file is treated as unreadable.
inline constexpr std::uintmax_t MAX_JSON_FILE_BYTES = 64ull * 1024 * 1024;

// Reads and parses a UTF-8 JSON file; absent when the file is missing, unreadable, larger than
// `max_bytes` or not valid JSON. Never throws.
std::optional<json> read_json_file(const std::filesystem::path& path,
                                   std::uintmax_t max_bytes = MAX_JSON_FILE_BYTES);

// A document file as found: `value` when it was read; `damaged` when the file is there but is
// larger than the limit or not JSON (a missing file, or one that cannot be opened, is neither).
struct JsonDocument {
    std::optional<json> value;
    bool damaged = false;
};
JsonDocument read_json_document(const std::filesystem::path& path,
                                std::uintmax_t max_bytes = MAX_JSON_FILE_BYTES);

// Moves a damaged file out of the way as "{file}.unreadable" (or "-2", "-3" ... when taken), so
// the next save cannot overwrite what it held, and prints "[WARNING] The {what} file was
// unreadable; kept it as {target}". Returns the error text.
std::optional<std::string> keep_aside(const std::filesystem::path& file, const char* what);

// Removes atomic_write_json's temporary files in `folder` (not below it) that are older than
// `min_age`: a process killed in the middle of a save leaves one behind. Returns how many.
int remove_stale_temporary_files(const std::filesystem::path& folder,
                                 std::chrono::seconds min_age = std::chrono::seconds(60));

}  // namespace corvale
