#pragma once
// The OS's quit requests (SIGINT and SIGTERM, Ctrl+C in a console) end the main loop the normal
// way, so a terminal or a script can stop the program and shutdown still runs.

#include <functional>

namespace corvale {

// `on_quit` runs on the main loop. Needs the QApplication.
void install_quit_signal_handlers(std::function<void()> on_quit);

}  // namespace corvale
