#include "ui/app/qt_dispatcher.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <exception>

#include "core/app/unhandled_error.h"

namespace corvale {

void run_guarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (...) {
        std::fprintf(stderr, "Exception in main-loop callback: %s\n",
                     describe_current_exception().c_str());
        std::fflush(stderr);
    }
}

QtDispatcher::QtDispatcher(QObject* context) : context_(context) {}

void QtDispatcher::post(std::function<void()> fn) {
    QObject* context = context_.data();
    if (context == nullptr)
        return;
    QMetaObject::invokeMethod(
        context, [fn = std::move(fn)] { run_guarded(fn); }, Qt::QueuedConnection);
}

void QtDispatcher::post_after(int ms, std::function<void()> fn) {
    QObject* context = context_.data();
    if (context == nullptr)
        return;
    auto arm = [context, ms, fn = std::move(fn)]() mutable {
        QTimer::singleShot(ms, context, [fn = std::move(fn)] { run_guarded(fn); });
    };
    // A timer belongs to the thread that starts it, so arm it from the main thread.
    if (QThread::currentThread() == context->thread()) {
        arm();
    } else {
        QMetaObject::invokeMethod(context, std::move(arm), Qt::QueuedConnection);
    }
}

}  // namespace corvale
