// The responsiveness watchdog's cost while the program idles: the CPU time its thread uses,
// read from the kernel's per-thread run time, against the wall time of the run.
//   bench_watchdog_idle [SECONDS]   (default 30)

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "core/app/freeze_watchdog.h"

namespace {

constexpr double BUDGET_PERCENT = 0.01;

// The thread named `name` of this process, or -1.
long find_thread(const std::string& name) {
    DIR* dir = ::opendir("/proc/self/task");
    long found = -1;
    while (dir != nullptr) {
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr)
            break;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string comm_name;
        if (std::getline(comm, comm_name) && comm_name == name)
            found = std::atol(entry->d_name);
    }
    if (dir != nullptr)
        ::closedir(dir);
    return found;
}

// Nanoseconds the thread has run on a CPU (first field of schedstat).
long long run_time_ns(long tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    long long ns = -1;
    stat >> ns;
    return ns;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    corvale::FreezeWatchdogOptions options;
    options.log_file = std::filesystem::temp_directory_path() / "corvale-bench-freeze.log";
    corvale::FreezeWatchdog watchdog(options);
    watchdog.start();
    long tid = -1;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((tid = find_thread("freeze-watchdog")) < 0 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::yield();
    if (tid < 0) {
        std::printf("watchdog thread not found\n");
        return 1;
    }
    const long long cpu_before = run_time_ns(tid);
    const auto started = std::chrono::steady_clock::now();
    // The main loop's part: a heartbeat each second, so the watchdog sees an idle program.
    for (int i = 0; i < seconds; ++i) {
        std::this_thread::sleep_until(started + std::chrono::seconds(i + 1));
        watchdog._heartbeat_tick();
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const long long cpu = run_time_ns(tid) - cpu_before;
    const double percent = 100.0 * (static_cast<double>(cpu) / 1e9) / wall;
    std::printf(
        "watchdog thread CPU while idle: %.5f %% of one core over %.0f s (%.3f ms) "
        "(budget %.2f %%) %s\n",
        percent, wall, static_cast<double>(cpu) / 1e6, BUDGET_PERCENT,
        percent <= BUDGET_PERCENT ? "within budget" : "OVER BUDGET");
    std::filesystem::remove(options.log_file);
    return 0;
}
