#pragma once
// The main-loop hand-off over Qt's event loop.

#include <QObject>
#include <QPointer>

#include "core/app/dispatch.h"

namespace corvale {

class QtDispatcher final : public Dispatcher {
  public:
    // Callbacks run in `context`'s thread (the main thread) and are dropped once it is gone.
    explicit QtDispatcher(QObject* context);

    void post(std::function<void()> fn) override;
    void post_after(int ms, std::function<void()> fn) override;

  private:
    QPointer<QObject> context_;
};

// Runs a main-loop callback; an exception that escapes it is printed to standard error and the
// loop goes on.
void run_guarded(const std::function<void()>& fn);

}  // namespace corvale
