// Quit requests by real signals: each reaches the callback on a thread of the platform layer.

#include "platform/quit_signals.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace corvale {
namespace {

using namespace std::chrono_literals;

// Records the threads the callback ran on; waits for a count with a deadline.
class Requests {
  public:
    std::function<void()> callback() {
        return [this] {
            std::lock_guard lock(mutex_);
            threads_.push_back(std::this_thread::get_id());
            changed_.notify_all();
        };
    }
    bool wait_for(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 30s, [&] { return threads_.size() >= count; });
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread::id> threads_;
};

class QuitSignals : public ::testing::Test {
  protected:
    // The recorders die with the test; the callback must not outlive them.
    void TearDown() override {
        platform::watch_quit_requests([] {});
    }
};

TEST_F(QuitSignals, EachSignalCallsTheCallbackOffTheSignalledThread) {
    Requests requests;
    ASSERT_EQ(platform::watch_quit_requests(requests.callback()), std::nullopt);
    // The process survives both: the default action would end it.
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(requests.wait_for(1));
    ASSERT_EQ(::raise(SIGINT), 0);
    ASSERT_TRUE(requests.wait_for(2));
    for (std::thread::id id : requests.threads())
        EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(QuitSignals, ALaterCallReplacesTheCallback) {
    Requests first;
    Requests second;
    ASSERT_EQ(platform::watch_quit_requests(first.callback()), std::nullopt);
    ASSERT_EQ(platform::watch_quit_requests(second.callback()), std::nullopt);
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(second.wait_for(1));
    EXPECT_TRUE(first.threads().empty());
}

}  // namespace
}  // namespace corvale
