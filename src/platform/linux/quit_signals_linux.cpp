#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/quit_signals.h"
#include "platform/thread_name.h"

namespace corvale::platform {

namespace {

// The handler may only make async-signal-safe calls, so it writes one byte into a pipe and a
// thread of ours turns the byte into the callback.
int g_pipe[2] = {-1, -1};

std::mutex& callback_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void()>& callback() {
    static std::function<void()> fn;
    return fn;
}

extern "C" void on_quit_signal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void relay_requests(int read_end) {
    set_current_thread_name("quit-signals");
    for (;;) {
        char byte = 0;
        const ssize_t n = ::read(read_end, &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        std::function<void()> fn;
        {
            std::lock_guard lock(callback_mutex());
            fn = callback();
        }
        if (fn)
            fn();
    }
}

// Once per process: the pipe, the relay thread and the handlers.
std::optional<std::string> start_watching() {
    // Only the write end is non-blocking: a burst of signals may drop bytes, never block.
    if (::pipe2(g_pipe, O_CLOEXEC) != 0)
        return std::string(std::strerror(errno));
    if (::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK) != 0)
        return std::string(std::strerror(errno));
    std::thread(relay_requests, g_pipe[0]).detach();
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal_number : {SIGINT, SIGTERM}) {
        if (::sigaction(signal_number, &action, nullptr) != 0)
            return std::string(std::strerror(errno));
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> watch_quit_requests(std::function<void()> on_quit) {
    {
        std::lock_guard lock(callback_mutex());
        callback() = std::move(on_quit);
    }
    static const std::optional<std::string> started = start_watching();
    return started;
}

}  // namespace corvale::platform
