#pragma once
// A dispatcher for tests: posts run on the real main loop, timed callbacks wait until the test
// lets that much time pass.

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/app/dispatch.h"
#include "ui/app/qt_dispatcher.h"

namespace corvale::testing {

class StepClock final : public Dispatcher {
  public:
    // `on_schedule` sees the delay of every timed callback as it is scheduled.
    explicit StepClock(std::function<void(int ms)> on_schedule = {})
        : state_(std::make_shared<State>()) {
        state_->on_schedule = std::move(on_schedule);
    }

    void post(std::function<void()> fn) const override { qt_main_loop()->post(std::move(fn)); }
    void post_after(int ms, std::function<void()> fn) const override {
        if (state_->on_schedule)
            state_->on_schedule(ms);
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->pending.push_back({ms, std::move(fn)});
    }

    // Runs, on the calling thread, every callback that was waiting for `ms`; returns how many.
    int elapse(int ms) const {
        std::vector<std::function<void()>> due;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            auto& pending = state_->pending;
            for (auto it = pending.begin(); it != pending.end();) {
                if (it->first == ms) {
                    due.push_back(std::move(it->second));
                    it = pending.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& fn : due)
            fn();
        return static_cast<int>(due.size());
    }

  private:
    struct State {
        std::function<void(int)> on_schedule;
        std::mutex mutex;
        std::vector<std::pair<int, std::function<void()>>> pending;
    };
    std::shared_ptr<State> state_;
};

}  // namespace corvale::testing
