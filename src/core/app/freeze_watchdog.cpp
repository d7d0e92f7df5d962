/*
 * Detects a stuck main thread or a hung window from a separate thread and appends what it finds to
 * a log file. The main thread stores the time in a shared heartbeat and publishes its window
 * handles; the detached thread wakes once per period, compares the heartbeat with the clock and
 * asks the OS about each handle. Both sides work through one State held by shared_ptr, so the
 * thread can outlast the object that started it. Two flags in that state limit the log to one
 * entry per episode.
 */
#include "core/app/freeze_watchdog.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/app/config.h"
#include "platform/hung_window.h"
#include "platform/thread_name.h"
#include "platform/thread_stacks.h"
#include "platform/time_zone.h"

namespace corvale {

// Shared by the owning object and the watchdog thread. The windows list is guarded by
// windows_mutex, and stop and started by stop_mutex; the heartbeat is atomic and needs no lock.
// The options are filled in by the constructor before the thread exists and are only read
// afterwards.
struct FreezeWatchdog::State {
    FreezeWatchdogOptions options;
    std::atomic<double> heartbeat{0.0};
    // Only the checking thread reads and writes these.
    bool stall_dumped = false;
    bool hung_logged = false;

    std::mutex windows_mutex;
    std::vector<std::pair<std::string, std::uintptr_t>> windows;

    std::mutex stop_mutex;
    std::condition_variable stop_changed;
    bool stop = false;
    bool started = false;
};

namespace {

double wall_clock_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Opens `log_file` for appending, or throws with the reason.
std::ofstream open_log(const std::filesystem::path& log_file) {
    // The error is ignored here because a missing folder makes the open below fail, and that
    // failure is reported.
    std::error_code ec;
    if (log_file.has_parent_path())
        std::filesystem::create_directories(log_file.parent_path(), ec);
    // Cleared first so that a value left by an earlier call isn't reported as the reason; if the
    // stream sets none, the message says unknown error.
    errno = 0;
    std::ofstream out(log_file, std::ios::binary | std::ios::app);
    if (!out) {
        // Saved before the message is built, since the calls that build it may change errno.
        const int error = errno;
        throw std::runtime_error("cannot open " + path_to_utf8(log_file) + ": " +
                                 (error != 0 ? std::strerror(error) : "unknown error"));
    }
    return out;
}

void append_to_log(const std::filesystem::path& log_file, const std::string& text) {
    std::ofstream out = open_log(log_file);
    out << text;
    // Closing flushes the buffer, so a full disk may only show up here; the stream is tested after
    // the close for that reason.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path_to_utf8(log_file));
}

std::string seconds_one_decimal(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

// Two labels, main and pill, give ['main', 'pill']; an empty list gives [].
std::string quoted_labels(const std::vector<std::string>& labels) {
    std::string out = "[";
    for (size_t i = 0; i < labels.size(); ++i)
        out += (i == 0 ? "'" : ", '") + labels[i] + "'";
    return out + "]";
}

}  // namespace

std::string iso_local_time(double epoch_seconds) {
    // Floor rather than truncation keeps the fraction non-negative before the epoch too: -0.25
    // splits into -1 and 750000 microseconds.
    double whole = std::floor(epoch_seconds);
    long long micros = std::llround((epoch_seconds - whole) * 1e6);
    // Rounding can reach a full second: 1.9999996 gives 1000000 microseconds, which is carried to
    // make 2 with no fraction.
    if (micros >= 1000000) {
        whole += 1;
        micros -= 1000000;
    }
    const platform::LocalTime local = platform::local_time(static_cast<std::time_t>(whole));
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local.fields);
    std::string out = text;
    if (micros != 0) {
        char fraction[32];
        std::snprintf(fraction, sizeof fraction, ".%06lld", micros);
        out += fraction;
    }
    return out;
}

FreezeWatchdog::FreezeWatchdog(FreezeWatchdogOptions options) : state_(std::make_shared<State>()) {
    // Only an empty path falls back to config(), whose first call reads the environment and
    // creates folders; passing a log file avoids both.
    if (options.log_file.empty())
        options.log_file = config().FREEZE_LOG_FILE;
    if (!options.now_seconds)
        options.now_seconds = wall_clock_seconds;
    if (!options.thread_stacks)
        options.thread_stacks = platform::all_thread_stacks;
    if (!options.window_hung)
        options.window_hung = platform::window_considered_hung;
    state_->options = std::move(options);
    // Needs the clock chosen above. Without this first value the heartbeat would be 0, and a check
    // made before any tick would see an enormous stall.
    state_->heartbeat.store(state_->options.now_seconds());
}

FreezeWatchdog::FreezeWatchdog(std::shared_ptr<State> state, bool owner)
    : state_(std::move(state)), owner_(owner) {}

FreezeWatchdog::~FreezeWatchdog() {
    // The thread's own view shares the state but must not stop it when it goes.
    if (!owner_)
        return;
    {
        std::lock_guard lock(state_->stop_mutex);
        // Set under the lock so the change can't fall between the thread's test of stop and its
        // wait, which would lose the notification. The thread isn't joined, so a check already
        // running may finish after this returns.
        state_->stop = true;
    }
    state_->stop_changed.notify_all();
}

void FreezeWatchdog::_heartbeat_tick() {
    state_->heartbeat.store(state_->options.now_seconds());
}

double FreezeWatchdog::last_heartbeat() const {
    return state_->heartbeat.load();
}

void FreezeWatchdog::start() {
    // Refreshed before the started test, so a repeated call still counts as a heartbeat but starts
    // no second thread.
    _heartbeat_tick();
    {
        std::lock_guard lock(state_->stop_mutex);
        if (state_->started)
            return;
        state_->started = true;
    }
    std::error_code ec;
    if (state_->options.log_file.has_parent_path())
        std::filesystem::create_directories(state_->options.log_file.parent_path(), ec);
    // Holds the state itself, so it may run on after this object is gone (until told to stop).
    std::thread([state = state_] {
        platform::set_current_thread_name("freeze-watchdog");
        FreezeWatchdog checker(state, false);
        for (;;) {
            {
                std::unique_lock lock(state->stop_mutex);
                // Waits before checking, so the first check comes one period after the start. The
                // lock is released before watch_once, so a slow stack dump doesn't hold up the
                // destructor.
                if (state->stop_changed.wait_for(
                        lock, std::chrono::milliseconds(state->options.period_ms),
                        [&] { return state->stop; }))
                    return;
            }
            checker.watch_once();
        }
    }).detach();
}

// Makes two independent tests, stale heartbeat and hung windows, each with its own flag that is
// cleared once its condition ends.
void FreezeWatchdog::watch_once() {
    State& s = *state_;
    const double now = s.options.now_seconds();
    const double stall = now - s.heartbeat.load();
    // Exactly 4.0 seconds is still accepted. With a heartbeat at 100.0 and a clock at 104.5, the
    // stall is 4.5 and the entry says 4.5s.
    if (stall > FREEZE_STALL_SECONDS) {
        if (!s.stall_dumped) {
            try {
                const std::string header = "\n=== MAIN THREAD FROZEN at " + iso_local_time(now) +
                                           " - application unresponsive for " +
                                           seconds_one_decimal(stall) + "s ===\n";
                append_to_log(s.options.log_file, header + s.options.thread_stacks());
                // Set only after the write succeeded, so a failed dump is tried again at the next
                // check while the stall lasts.
                s.stall_dumped = true;
            } catch (const std::exception& e) {
                std::printf("[WARNING] Freeze watchdog could not write diagnostic log: %s\n",
                            e.what());
                std::fflush(stdout);
            }
        }
    } else {
        s.stall_dumped = false;
    }

    const std::vector<std::string> hung = _windows_considers_hung();
    if (hung.empty()) {
        s.hung_logged = false;
        return;
    }
    if (s.hung_logged)
        return;
    // Set before the write, unlike the stall flag: a failed write isn't repeated until a check
    // finds no hung window. A further window that hangs during the same episode gets no entry of
    // its own.
    s.hung_logged = true;
    try {
        append_to_log(
            s.options.log_file,
            "\n=== WINDOWS-LEVEL GHOST detected " + iso_local_time(now) +
                " - Windows itself reports these windows as hung: " + quoted_labels(hung) +
                " (heartbeat " +
                (stall > FREEZE_STALL_SECONDS ? "stale" : "still ticking normally") + ") ===\n");
    } catch (const std::exception& e) {
        std::printf("[WARNING] Freeze watchdog could not write diagnostic log: %s\n", e.what());
        std::fflush(stdout);
    }
}

// Keeps one entry per label: publishing a known label again replaces its handle, as when a window
// is recreated.
void FreezeWatchdog::publish_window(const std::string& label, std::uintptr_t handle) {
    std::lock_guard lock(state_->windows_mutex);
    for (auto& [name, value] : state_->windows) {
        if (name == label) {
            value = handle;
            return;
        }
    }
    state_->windows.emplace_back(label, handle);
}

// Blocks while a hang query is in progress, so once it returns the handle is no longer in use here
// and the window can be destroyed. An unknown label changes nothing.
void FreezeWatchdog::withdraw_window(const std::string& label) {
    std::lock_guard lock(state_->windows_mutex);
    std::erase_if(state_->windows, [&](const auto& entry) { return entry.first == label; });
}

std::vector<std::string> FreezeWatchdog::_windows_considers_hung() {
    std::vector<std::string> hung;
    // Asked under the lock, so a window is never queried after it was withdrawn.
    std::lock_guard lock(state_->windows_mutex);
    for (const auto& [label, handle] : state_->windows) {
        // A zero handle stands for no native window, so the OS isn't asked about it.
        if (handle == 0)
            continue;
        try {
            if (state_->options.window_hung(handle))
                hung.push_back(label);
        } catch (...) {
            // A failed query skips the window.
        }
    }
    return hung;
}

void _log_freeze_diagnostic_to(const std::filesystem::path& log_file, const std::string& message) {
    // Standard exceptions from the stack capture or the file end here as a console warning, so a
    // failed diagnostic doesn't disturb the caller.
    try {
        append_to_log(log_file, "\n=== " + iso_local_time(wall_clock_seconds()) + ": " + message +
                                    " ===\n" + platform::current_thread_stack());
    } catch (const std::exception& e) {
        std::printf("[WARNING] Could not write diagnostic log: %s\n", e.what());
        std::fflush(stdout);
    }
}

void _log_freeze_diagnostic(const std::string& message) {
    _log_freeze_diagnostic_to(config().FREEZE_LOG_FILE, message);
}

}  // namespace corvale
