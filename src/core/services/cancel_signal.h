#pragma once
// A one-way signal that another thread may set at any time to cancel running work. Waiters
// register a wake hook so they notice the signal at once instead of polling.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

namespace corvale {

class CancelSignal {
  public:
    CancelSignal() = default;
    CancelSignal(const CancelSignal&) = delete;
    CancelSignal& operator=(const CancelSignal&) = delete;

    // Sets the signal (idempotent) and runs every registered hook once.
    void set();
    bool is_set() const { return set_.load(std::memory_order_acquire); }

    // Registers `hook` to run when the signal is set; runs it at once when it already is. Hooks
    // run on the setting thread while the signal's lock is held: keep them short and never call
    // back into this signal from one. Returns an id for remove_wake_hook.
    int add_wake_hook(std::function<void()> hook);
    // After this returns the hook is not running and will not run again.
    void remove_wake_hook(int id);

  private:
    std::atomic<bool> set_{false};
    std::mutex mutex_;
    std::map<int, std::function<void()>> hooks_;
    int next_id_ = 1;
};

}  // namespace corvale
