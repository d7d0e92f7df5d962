#pragma once
// Reading and writing the stores kept as one JSON array per file (history, bookmarks, saved
// builds). A file that exists but is not a readable array reads as empty; before it is replaced
// it is moved aside, so a damaged or foreign file is never destroyed by the next save.
//
// A parsed file is kept in memory, keyed by its path and its identity on disk (size, last-write
// time to the nanosecond and, on Linux, device and inode), so an unchanged file is not parsed
// again; any change of identity reads the file afresh. A save not yet written is served in place
// of the file. Safe to call from any thread.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/config.h"

namespace corvale {

struct StoredArray {
    // The parsed array, shared with the in-memory copy and never changed once read: copy it, or
    // take it with take_entries(), to edit. Never null after read_store_array().
    std::shared_ptr<const json> document;
    // The file exists and holds something other than a JSON array.
    bool unreadable = false;

    const json& entries() const { return *document; }
};

StoredArray read_store_array(const std::filesystem::path& file);

// The entries of `stored` (read from `file`) to edit and write back: moved out without a copy
// when nothing else still shares them, copied otherwise. `stored.document` is empty afterwards;
// `stored` still serves as the `before` of write_store_array().
json take_entries(const std::filesystem::path& file, StoredArray& stored);

// Queues `entries` for the store writer (store_writer.h); from now on read_store_array() gives
// them. The file is written compact, re-serialising only entries that changed. `what` names the
// store in the warnings ("history", "bookmarks", "builds"); a failure, even in the background,
// prints "[WARNING] Could not save {what}: {e}".
void write_store_array(const std::filesystem::path& file, const StoredArray& before, json entries,
                       const char* what);

// The distinct non-empty "game_name" texts of the file's entries, sorted.
std::vector<std::string> known_game_names(const std::filesystem::path& file);

// Seconds since the Unix epoch, with fraction.
double unix_time_now();

}  // namespace corvale
