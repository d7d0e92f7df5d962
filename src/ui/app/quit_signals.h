#pragma once
// SIGINT and SIGTERM end the main loop the normal way, so a terminal or a script can stop the
// program and shutdown still runs.

#include <functional>

namespace corvale {

void install_quit_signal_handlers(std::function<void()> on_quit);

}  // namespace corvale
