#include "core/app/dispatch.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/thread_name.h"

namespace corvale {

namespace {

// Generous: a long answer stream, a stalled download and a hung sign-in each hold a thread,
// and none of them may starve a quick call queued behind them.
constexpr int MAX_POOL_THREADS = 64;
// A thread that found no work for this long ends; the next burst makes new ones.
constexpr auto IDLE_RETIRE_AFTER = std::chrono::seconds(20);
constexpr const char* IDLE_THREAD_NAME = "idle-worker";

// Set on the pool's threads: only what they post counts as a worker's result in transit.
thread_local bool on_pool_thread = false;

void report_worker_exception(const std::string& name, const char* what) {
    std::fprintf(stderr, "Exception in worker %s: %s\n", name.c_str(), what);
    std::fflush(stderr);
}

class WorkerPool {
  public:
    void submit(std::string name, std::function<void()> fn) {
        std::unique_lock lock(mutex_);
        queue_.push_back(Task{std::move(name), std::move(fn)});
        ++busy_;
        // Every queued task already has an idle thread that will take it.
        if (idle_ >= static_cast<int>(queue_.size())) {
            wake_.notify_one();
            return;
        }
        if (threads_ >= MAX_POOL_THREADS)
            return;  // taken by the first thread that finishes
        ++threads_;
        try {
            std::thread([this] { run_thread(); }).detach();
        } catch (const std::system_error&) {
            --threads_;
            if (threads_ > 0)
                return;  // a running thread takes it later
            queue_.pop_back();
            --busy_;
            throw;
        }
    }

    bool settled() {
        std::lock_guard lock(mutex_);
        return busy_ == 0 && in_transit_ == 0;
    }

    void add_in_transit(int delta) {
        std::lock_guard lock(mutex_);
        in_transit_ += delta;
    }

  private:
    struct Task {
        std::string name;
        std::function<void()> fn;
    };

    void run_thread() {
        on_pool_thread = true;
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            const bool got_work =
                wake_.wait_for(lock, IDLE_RETIRE_AFTER, [this] { return !queue_.empty(); });
            --idle_;
            if (!got_work) {
                --threads_;
                return;
            }
            Task task = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            run_task(task);
            // The task's captures go before it counts as done.
            task = Task{};
            lock.lock();
            --busy_;
        }
    }

    static void run_task(Task& task) {
        platform::set_current_thread_name(task.name);
        try {
            task.fn();
        } catch (const std::exception& e) {
            report_worker_exception(task.name, e.what());
        } catch (...) {
            report_worker_exception(task.name, "unknown exception");
        }
        platform::set_current_thread_name(IDLE_THREAD_NAME);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> queue_;
    int threads_ = 0;
    int idle_ = 0;
    int busy_ = 0;        // queued or running tasks
    int in_transit_ = 0;  // results posted and not yet run or dropped
};

// Never destroyed: detached pool threads may still run while the process ends.
WorkerPool& pool() {
    static WorkerPool* const instance = new WorkerPool();
    return *instance;
}

}  // namespace

void spawn_worker(std::string name, std::function<void()> fn) {
    pool().submit(std::move(name), std::move(fn));
}

bool workers_settled() {
    return pool().settled();
}

void run_guarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Exception in main-loop callback: %s\n", e.what());
        std::fflush(stderr);
    } catch (...) {
        std::fprintf(stderr, "Exception in main-loop callback: unknown exception\n");
        std::fflush(stderr);
    }
}

namespace detail {

std::shared_ptr<const void> result_in_transit() {
    if (!on_pool_thread)
        return nullptr;  // the main loop scheduling itself, or another service's thread
    pool().add_in_transit(1);
    return std::shared_ptr<const void>(nullptr, [](const void*) { pool().add_in_transit(-1); });
}

}  // namespace detail

}  // namespace corvale
