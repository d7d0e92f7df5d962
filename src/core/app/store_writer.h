#pragma once
// Saves of the local stores, written off the main loop by one background thread. Each file has
// at most one save waiting: a newer document replaces the waiting one, so a burst of changes
// costs one write and the last state always wins. Until its write has finished, the document is
// the file's "pending" state, which the stores serve to readers instead of the file. A write
// starts as soon as the thread is free (nothing is held back to gather changes), so what a
// killed process loses is at most the saves not yet written. One thread rather than the worker
// pool: saves of one file never overlap and never land out of order.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/app/config.h"

namespace corvale {

class StoreWriter {
  public:
    // Writes `document` to its file; runs on the writer thread and reports its own failures.
    using Write = std::function<void(const json& document)>;

    StoreWriter();
    // Writes what is still waiting, then ends the thread.
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    // Queues `document` for `file`, replacing a save of that file still waiting.
    void schedule(const std::filesystem::path& file, std::shared_ptr<const json> document,
                  Write write);

    // The document waiting for `file` or being written to it; null when the file is current.
    std::shared_ptr<const json> pending(const std::filesystem::path& file) const;

    // The files directly in `folder` with a save waiting or being written, and their documents.
    std::vector<std::pair<std::filesystem::path, std::shared_ptr<const json>>> pending_in(
        const std::filesystem::path& folder) const;

    // Drops a waiting save of `file` and waits for one being written, so that the caller may
    // remove or replace the file itself.
    void cancel(const std::filesystem::path& file);

    // Waits until no save is waiting or being written (every save queued so far is then on disk,
    // or has failed and warned), at most `limit`. False on timeout.
    bool flush(std::chrono::milliseconds limit);

  private:
    struct Job {
        std::shared_ptr<const json> document;
        Write write;
    };
    using Key = std::filesystem::path::string_type;
    static Key key_of(const std::filesystem::path& file);
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Key> order_;
    std::unordered_map<Key, Job> waiting_;
    // The file being written and its document, shown as pending until the write ends.
    Key current_;
    std::shared_ptr<const json> current_document_;
    bool writing_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// The program's writer; never destroyed, so a save may still run while the process ends.
StoreWriter& store_writer();

// Writes every pending store save before the process ends, waiting at most `limit`; prints
// "[WARNING] Some saves were not finished before exit" when the time ran out.
bool flush_store_writes(std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace corvale
