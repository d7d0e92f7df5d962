#pragma once
// The responsiveness watchdog: a heartbeat that the main loop refreshes every second, and a
// thread of its own that once a second writes an entry to the freeze diagnostic log when the
// heartbeat has gone stale (the main thread is stuck: every thread's stack is written) or when
// the OS reports one of the program's windows as hung. One entry per episode of each.
//
// The watchdog thread shares only the heartbeat (atomic) and the table of native window handles
// (under one lock) with the main thread; it never calls into the widget toolkit.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvale {

// Seams for tests; the defaults are the real clock, the real stacks and the OS's judgement.
struct FreezeWatchdogOptions {
    std::filesystem::path log_file;
    // Wall-clock time in seconds.
    std::function<double()> now_seconds;
    // The call stacks of every thread, as text.
    std::function<std::string()> thread_stacks;
    // True when the OS reports the native window as hung.
    std::function<bool(std::uintptr_t)> window_hung;
    // How long the thread waits between checks.
    int period_ms = 1000;
};

// The stall above which the main thread counts as frozen.
inline constexpr double FREEZE_STALL_SECONDS = 4.0;

class FreezeWatchdog {
  public:
    explicit FreezeWatchdog(FreezeWatchdogOptions options = {});
    // Tests stop the thread here; the program never gets this far (it ends with _Exit).
    ~FreezeWatchdog();
    FreezeWatchdog(const FreezeWatchdog&) = delete;
    FreezeWatchdog& operator=(const FreezeWatchdog&) = delete;

    // Main thread: sets the heartbeat to now.
    void _heartbeat_tick();
    // The heartbeat's time in seconds. Any thread.
    double last_heartbeat() const;
    // Sets the heartbeat to now and starts the watchdog thread (once).
    void start();

    // One check of the loop (what the thread does after each wait).
    void watch_once();

    // Main thread: a watched window's native handle, published once it exists and withdrawn
    // before it is destroyed.
    void publish_window(const std::string& label, std::uintptr_t handle);
    void withdraw_window(const std::string& label);

    // Labels of the watched windows the OS reports as hung.
    std::vector<std::string> _windows_considers_hung();

    struct State;

  private:
    // A view of the same state that does not stop the thread when it goes (the thread's own).
    FreezeWatchdog(std::shared_ptr<State> state, bool owner);

    std::shared_ptr<State> state_;
    bool owner_ = true;
};

// Appends a diagnostic entry (time, message and the calling thread's stack) to the freeze
// diagnostic log in the data folder, creating the folder if needed. Any thread.
void _log_freeze_diagnostic(const std::string& message);
// The same into `log_file` (tests).
void _log_freeze_diagnostic_to(const std::filesystem::path& log_file, const std::string& message);

// Local time in ISO 8601 ("2026-12-21T02:50:01.123456"; microseconds only when not zero).
std::string iso_local_time(double epoch_seconds);

}  // namespace corvale
