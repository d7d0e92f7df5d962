#pragma once
// A clock for widget tests: delayed calls run when the test advances time, never by waiting.

#include <QPointer>
#include <algorithm>
#include <functional>
#include <vector>

#include "ui/conversation/ui_clock.h"

namespace corvale::testing {

class ManualClock : public UiClock {
  public:
    void call_after(int ms, QObject* context, std::function<void()> fn) override {
        pending_.push_back({now_ + std::max(ms, 0), order_++, context, std::move(fn)});
    }

    // Moves time on by `ms`, running every call that falls due, in time order; a call whose
    // context is gone is dropped, as Qt's timers drop it.
    void advance(int ms) {
        const long long until = now_ + ms;
        for (;;) {
            auto next = std::min_element(pending_.begin(), pending_.end(), [](auto& a, auto& b) {
                return a.due != b.due ? a.due < b.due : a.order < b.order;
            });
            if (next == pending_.end() || next->due > until)
                break;
            Call call = std::move(*next);
            pending_.erase(next);
            now_ = call.due;
            if (!call.context.isNull())
                call.fn();
        }
        now_ = until;
    }

    size_t pending() const { return pending_.size(); }

  private:
    struct Call {
        long long due;
        long long order;
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    long long now_ = 0;
    long long order_ = 0;
    std::vector<Call> pending_;
};

}  // namespace corvale::testing
