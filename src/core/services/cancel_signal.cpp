/*
 * Sets a one-way flag and runs hooks under the same mutex, so a hook registered while another
 * thread sets the signal runs once, either from set or from add_wake_hook.
 */
#include "core/services/cancel_signal.h"

namespace corvale {

void CancelSignal::set() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (set_.exchange(true, std::memory_order_acq_rel))
        return;
    for (auto& [id, hook] : hooks_)
        hook();
}

int CancelSignal::add_wake_hook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int id = next_id_++;
    if (set_.load(std::memory_order_acquire))
        hook();
    hooks_.emplace(id, std::move(hook));
    return id;
}

void CancelSignal::remove_wake_hook(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    hooks_.erase(id);
}

}  // namespace corvale
