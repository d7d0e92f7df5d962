/*
 * Runs delayed calls through one shared clock on QTimer::singleShot, which drops a call whose
 * context object is destroyed.
 */
#include "ui/conversation/ui_clock.h"

#include <QTimer>

namespace corvale {

namespace {

class QtUiClock final : public UiClock {
  public:
    void call_after(int ms, QObject* context, std::function<void()> fn) override {
        QTimer::singleShot(ms, context, std::move(fn));
    }
};

}  // namespace

UiClock& real_ui_clock() {
    static QtUiClock clock;
    return clock;
}

}  // namespace corvale
