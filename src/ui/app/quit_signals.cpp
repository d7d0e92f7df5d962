#include "ui/app/quit_signals.h"

#include <QSocketNotifier>
#include <QtGlobal>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace corvale {

#ifndef _WIN32
namespace {
int g_signal_pipe[2] = {-1, -1};

void on_signal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signal_pipe[1], &byte, 1);
}
}  // namespace

void install_quit_signal_handlers(std::function<void()> on_quit) {
    if (::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, on_quit = std::move(on_quit)] {
                         char buffer[16];
                         while (::read(g_signal_pipe[0], buffer, sizeof buffer) > 0) {
                         }
                         notifier->setEnabled(false);
                         on_quit();
                     });
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
#else
void install_quit_signal_handlers(std::function<void()>) {}
#endif

}  // namespace corvale
