#include "ui/app/guarded_application.h"

#include <cstdio>

#include "core/app/unhandled_error.h"

namespace corvale {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    // Every event, queued slot call and timer passes through here, so this one catch covers the
    // lambdas connected all over the widgets.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        std::fprintf(stderr, "Exception in main-loop callback: %s\n",
                     describe_current_exception().c_str());
        std::fflush(stderr);
        return false;
    }
}

}  // namespace corvale
