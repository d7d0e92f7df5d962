#pragma once
// Delayed main-loop calls of the transcript (the Copy label's reset, the star's hide check).
// Tests hand in a clock they advance themselves instead of waiting on the real one.

#include <QObject>
#include <functional>

namespace corvale {

class UiClock {
  public:
    virtual ~UiClock() = default;
    // Runs `fn` on the main loop after `ms` milliseconds, unless `context` is destroyed first.
    virtual void call_after(int ms, QObject* context, std::function<void()> fn) = 0;
};

// Qt's own timers.
UiClock& real_ui_clock();

}  // namespace corvale
