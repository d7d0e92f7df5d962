#include "ui/app/quit_signals.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <cstdio>

#include "platform/quit_signals.h"
#include "ui/app/qt_dispatcher.h"

namespace corvale {

void install_quit_signal_handlers(std::function<void()> on_quit) {
    // The platform calls back on a thread of its own; the quit itself runs on the main loop. The
    // application object lives until the process ends, so it can carry the call.
    auto relay = [on_quit = std::move(on_quit)] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [on_quit] { run_guarded(on_quit); },
            Qt::QueuedConnection);
    };
    if (auto error = platform::watch_quit_requests(std::move(relay)))
        std::printf("[WARNING] Quit signals are not handled: %s\n", error->c_str());
}

}  // namespace corvale
