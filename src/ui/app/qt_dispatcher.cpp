#include "ui/app/qt_dispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <mutex>

namespace corvale {

// Shared with the destroyed() connection, so a post racing the context's destruction sees
// either a live context (its queued call is then removed with it) or none.
struct QtDispatcher::State {
    std::mutex mutex;
    QObject* context = nullptr;
    QThread* thread = nullptr;
};

QtDispatcher::QtDispatcher(QObject* context) : state_(std::make_shared<State>()) {
    if (context == nullptr)
        return;
    state_->context = context;
    state_->thread = context->thread();
    forget_ = QObject::connect(context, &QObject::destroyed, [state = state_] {
        std::lock_guard lock(state->mutex);
        state->context = nullptr;
    });
}

QtDispatcher::~QtDispatcher() {
    QObject::disconnect(forget_);
}

void QtDispatcher::post(std::function<void()> fn) const {
    std::lock_guard lock(state_->mutex);
    if (state_->context == nullptr)
        return;
    QMetaObject::invokeMethod(
        state_->context, [fn = std::move(fn)] { run_guarded(fn); }, Qt::QueuedConnection);
}

void QtDispatcher::post_after(int ms, std::function<void()> fn) const {
    std::lock_guard lock(state_->mutex);
    QObject* context = state_->context;
    if (context == nullptr)
        return;
    auto arm = [context, ms, fn = std::move(fn)]() mutable {
        QTimer::singleShot(ms, context, [fn = std::move(fn)] { run_guarded(fn); });
    };
    // A timer belongs to the thread that starts it, so it is armed on the context's thread; the
    // queued arming call only runs while the context exists.
    if (QThread::currentThread() == state_->thread) {
        arm();
    } else {
        QMetaObject::invokeMethod(context, std::move(arm), Qt::QueuedConnection);
    }
}

std::shared_ptr<const Dispatcher> qt_main_loop() {
    // Main thread only, like every link that is made from it.
    static std::shared_ptr<const QtDispatcher> loop;
    static QPointer<QCoreApplication> made_for;
    QCoreApplication* app = QCoreApplication::instance();
    if (!loop || made_for.data() != app || app == nullptr) {
        loop = std::make_shared<const QtDispatcher>(app);
        made_for = app;
    }
    return loop;
}

}  // namespace corvale
