#include <windows.h>

#include <mutex>

#include "platform/quit_signals.h"
#include "platform/win32/win32_text.h"

namespace corvale::platform {

namespace {

std::mutex& callback_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void()>& callback() {
    static std::function<void()> fn;
    return fn;
}

// Windows runs this on a thread of its own. Closing the console, signing out and shutting down
// keep their default: the system ends the process right after the handler, so there is no time
// for an orderly quit.
BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    std::function<void()> fn;
    {
        std::lock_guard lock(callback_mutex());
        fn = callback();
    }
    if (fn)
        fn();
    return TRUE;
}

}  // namespace

std::optional<std::string> watch_quit_requests(std::function<void()> on_quit) {
    {
        std::lock_guard lock(callback_mutex());
        callback() = std::move(on_quit);
    }
    static const std::optional<std::string> started = []() -> std::optional<std::string> {
        if (::SetConsoleCtrlHandler(on_console_event, TRUE) == 0)
            return win32::error_text(::GetLastError());
        return std::nullopt;
    }();
    return started;
}

}  // namespace corvale::platform
