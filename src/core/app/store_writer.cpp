/*
 * Runs queued saves one at a time on a background thread. waiting_ holds the newest job for each
 * file and order_ the same keys in turn, so the two must change together under mutex_. run moves a
 * job into the current_ fields while it writes, which lets pending still find the document. wake_
 * tells the thread of work or of stopping; done_ tells flush and cancel that a write has ended.
 */
#include "core/app/store_writer.h"

#include <cstdio>
#include <system_error>

#include "platform/thread_name.h"

namespace corvale {

namespace fs = std::filesystem;

// thread_ is declared last, so the mutex and queues exist before run uses them.
StoreWriter::StoreWriter() : thread_([this] { run(); }) {}

StoreWriter::~StoreWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// Makes "a/../b.json" and "b.json" share one key. Symbolic links are not resolved.
StoreWriter::Key StoreWriter::key_of(const fs::path& file) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec);
    return (ec ? file : absolute).lexically_normal().native();
}

void StoreWriter::schedule(const fs::path& file, std::shared_ptr<const json> document,
                           Write write) {
    const Key key = key_of(file);
    {
        std::lock_guard lock(mutex_);
        // A replaced job keeps its place in the queue; only a new key is appended.
        auto [found, added] = waiting_.try_emplace(key);
        found->second = Job{std::move(document), std::move(write)};
        if (added)
            order_.push_back(key);
    }
    wake_.notify_one();
}

std::shared_ptr<const json> StoreWriter::pending(const fs::path& file) const {
    const Key key = key_of(file);
    std::lock_guard lock(mutex_);
    // A waiting document is newer than the one being written, so it is looked up first.
    if (const auto found = waiting_.find(key); found != waiting_.end())
        return found->second.document;
    if (writing_ && current_ == key)
        return current_document_;
    return nullptr;
}

std::vector<std::pair<fs::path, std::shared_ptr<const json>>> StoreWriter::pending_in(
    const fs::path& folder) const {
    // The "x" stands in for a file name, so the folder is normalised just as the keys are.
    const fs::path parent = fs::path(key_of(folder / "x")).parent_path();
    std::vector<std::pair<fs::path, std::shared_ptr<const json>>> found;
    std::lock_guard lock(mutex_);
    for (const auto& [key, job] : waiting_) {
        if (fs::path(key).parent_path() == parent)
            found.emplace_back(fs::path(key), job.document);
    }
    if (writing_ && fs::path(current_).parent_path() == parent && !waiting_.contains(current_))
        found.emplace_back(fs::path(current_), current_document_);
    return found;
}

void StoreWriter::cancel(const fs::path& file) {
    const Key key = key_of(file);
    std::unique_lock lock(mutex_);
    if (waiting_.erase(key) > 0)
        std::erase(order_, key);
    // Must not be called from the write of this same file, which would wait for itself.
    done_.wait(lock, [&] { return !(writing_ && current_ == key); });
}

bool StoreWriter::flush(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, limit, [&] { return order_.empty() && !writing_; });
}

void StoreWriter::run() {
    platform::set_current_thread_name("store-writer");
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !order_.empty(); });
        // Empty here means stopping; with jobs left, the loop goes on until they are written.
        if (order_.empty())
            return;
        current_ = std::move(order_.front());
        order_.pop_front();
        auto found = waiting_.find(current_);
        Job job = std::move(found->second);
        waiting_.erase(found);
        current_document_ = job.document;
        writing_ = true;
        // Unlocked during the write, so schedule and pending need not wait for the disk.
        lock.unlock();
        try {
            job.write(*job.document);
        } catch (const std::exception& e) {
            std::printf("[WARNING] Could not save %s: %s\n",
                        path_to_utf8(fs::path(current_)).c_str(), e.what());
            std::fflush(stdout);
        }
        // Destroys the callback and its captures while the lock is still free.
        job = Job{};
        lock.lock();
        writing_ = false;
        current_document_.reset();
        done_.notify_all();
    }
}

StoreWriter& store_writer() {
    static auto* writer = new StoreWriter();
    return *writer;
}

bool flush_store_writes(std::chrono::milliseconds limit) {
    if (store_writer().flush(limit))
        return true;
    std::printf("[WARNING] Some saves were not finished before exit\n");
    std::fflush(stdout);
    return false;
}

}  // namespace corvale
