#pragma once
// Reading and writing the stores kept as one JSON array per file (history, bookmarks, saved
// builds). A file that exists but is not a readable array reads as empty; before it is replaced
// it is moved aside, so a damaged or foreign file is never destroyed by the next save.

#include <filesystem>
#include <optional>
#include <string>

#include "core/app/config.h"

namespace corvale {

struct StoredArray {
    json entries = json::array();
    // The file exists and holds something other than a JSON array.
    bool unreadable = false;
};

StoredArray read_store_array(const std::filesystem::path& file);

// Writes `entries` with two-space indentation. `what` names the store in the warnings
// ("history", "bookmarks", "builds"); a failure prints "[WARNING] Could not save {what}: {e}".
void write_store_array(const std::filesystem::path& file, const StoredArray& before,
                       const json& entries, const char* what);

// Seconds since the Unix epoch, with fraction.
double unix_time_now();

}  // namespace corvale
