// Each other thread is asked for its stack with a signal: its handler runs on that thread, takes
// the stack with backtrace() and writes the frames with backtrace_symbols_fd into a pipe that the
// asking thread then reads. One thread at a time, each answer awaited with a deadline.

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/thread_stacks.h"

namespace corvale::platform {

namespace {

constexpr int MAX_FRAMES = 64;
constexpr int ANSWER_TIMEOUT_MS = 1000;

// The thread being asked: its id while the request is open, minus its id while its handler
// writes, 0 when no request is open. The handler claims the request before writing, so a request
// given up after its deadline is never written to late.
std::atomic<pid_t> g_target{0};
std::atomic<int> g_pipe_write{-1};
sem_t g_answered;
std::mutex g_dump_mutex;  // one dump at a time (the watchdog and a diagnostic entry)
int g_signal = 0;
int g_pipe_read = -1;
bool g_ready = false;

pid_t current_tid() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

void stack_signal_handler(int, siginfo_t*, void*) {
    const int saved_errno = errno;
    pid_t expected = current_tid();
    if (g_target.compare_exchange_strong(expected, -expected)) {
        void* frames[MAX_FRAMES];
        const int count = ::backtrace(frames, MAX_FRAMES);
        const int fd = g_pipe_write.load();
        // Frame 0 is this handler; the signal trampoline and the interrupted code follow.
        if (fd >= 0 && count > 1)
            ::backtrace_symbols_fd(frames + 1, count - 1, fd);
        g_target.store(0);
        ::sem_post(&g_answered);
    }
    errno = saved_errno;
}

// Called with g_dump_mutex held.
bool ensure_ready() {
    if (g_ready)
        return true;
    // backtrace() loads the unwinder on its first call, which must not happen in a handler.
    void* warm[1];
    (void)::backtrace(warm, 1);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    if (::sem_init(&g_answered, 0, 0) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    // A real-time signal nobody else here uses; SA_RESTART so the interrupted thread's system
    // calls go on as if nothing happened.
    g_signal = SIGRTMIN + 7;
    struct sigaction action {};
    action.sa_sigaction = stack_signal_handler;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (::sigaction(g_signal, &action, nullptr) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    g_pipe_read = fds[0];
    g_pipe_write.store(fds[1]);
    g_ready = true;
    return true;
}

std::string drain_pipe() {
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(g_pipe_read, buffer, sizeof buffer);
        if (got > 0) {
            out.append(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return out;
    }
}

// The frames as written by backtrace_symbols_fd, one per line, indented.
std::string indent_frames(const std::string& raw) {
    std::string out;
    size_t start = 0;
    while (start < raw.size()) {
        size_t end = raw.find('\n', start);
        if (end == std::string::npos)
            end = raw.size();
        if (end > start)
            out += "  " + raw.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return out;
}

std::string thread_name(pid_t tid) {
    std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

std::vector<pid_t> thread_ids() {
    std::vector<pid_t> ids;
    DIR* dir = ::opendir("/proc/self/task");
    if (dir == nullptr)
        return ids;
    while (const dirent* entry = ::readdir(dir)) {
        const int id = std::atoi(entry->d_name);
        if (id > 0)
            ids.push_back(static_cast<pid_t>(id));
    }
    ::closedir(dir);
    return ids;
}

bool wait_answer(int timeout_ms) {
    timespec deadline{};
    ::clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += timeout_ms / 1000;
    deadline.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    for (;;) {
        if (::sem_timedwait(&g_answered, &deadline) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

std::string own_stack() {
    void* frames[MAX_FRAMES];
    const int count = ::backtrace(frames, MAX_FRAMES);
    (void)drain_pipe();
    if (count > 1)
        ::backtrace_symbols_fd(frames + 1, count - 1, g_pipe_write.load());
    return indent_frames(drain_pipe());
}

std::string other_stack(pid_t tid) {
    while (::sem_trywait(&g_answered) == 0) {
    }
    (void)drain_pipe();
    g_target.store(tid);
    if (::syscall(SYS_tgkill, ::getpid(), tid, g_signal) != 0) {
        g_target.store(0);
        return "  (thread ended)\n";
    }
    if (!wait_answer(ANSWER_TIMEOUT_MS)) {
        pid_t open = tid;
        if (g_target.compare_exchange_strong(open, 0))
            return "  (no answer: the thread blocks the signal or is stopped)\n";
        // The handler is writing right now: its answer comes.
        if (!wait_answer(ANSWER_TIMEOUT_MS))
            return indent_frames(drain_pipe()) + "  (answer cut short)\n";
    }
    return indent_frames(drain_pipe());
}

std::string header(pid_t tid) {
    return "Thread " + std::to_string(tid) + " (" + thread_name(tid) + "):\n";
}

}  // namespace

std::string all_thread_stacks() {
    std::lock_guard lock(g_dump_mutex);
    if (!ensure_ready())
        return "(thread stacks unavailable)\n";
    const pid_t self = current_tid();
    std::string out;
    for (const pid_t tid : thread_ids())
        out += header(tid) + (tid == self ? own_stack() : other_stack(tid));
    return out;
}

std::string current_thread_stack() {
    std::lock_guard lock(g_dump_mutex);
    if (!ensure_ready())
        return "(thread stack unavailable)\n";
    const pid_t self = current_tid();
    return header(self) + own_stack();
}

}  // namespace corvale::platform
