// CPU time of one game-detection cycle: whose window is in front (twice) and every foreground
// query the worker can make (title, process name, process path), on the real desktop.

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/game/window_utils.h"
#include "platform/window_utils.h"

namespace {

double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

}  // namespace

int main() {
    constexpr int ROUNDS = 300;
    constexpr double BUDGET_MS = 1.0;
    // The first cycle opens the display connection; steady state is what repeats every 1.5 s.
    (void)corvale::platform::get_foreground_owner();
    std::vector<double> samples;
    std::string title;
    for (int i = 0; i < ROUNDS; ++i) {
        const double start = thread_cpu_ms();
        // Every query, whatever the rules make of the answers: the worst case.
        const auto owner = corvale::platform::get_foreground_owner();
        title = corvale::platform::get_active_window_title();
        const std::string name = corvale::platform::get_active_process_name();
        const std::string path = corvale::platform::get_active_process_path();
        (void)corvale::is_likely_non_game_window(title);
        (void)corvale::is_likely_game_process(name, path);
        (void)corvale::last_known_game_from(
            {owner, title, corvale::platform::get_foreground_owner()});
        samples.push_back(thread_cpu_ms() - start);
    }
    std::sort(samples.begin(), samples.end());
    double sum = 0;
    for (double s : samples)
        sum += s;
    std::printf("game detection cycle (worst case, all queries; front window \"%s\"):\n",
                title.c_str());
    std::printf("  mean %.3f ms CPU, p95 %.3f ms CPU   budget %.1f ms   %s\n", sum / ROUNDS,
                samples[ROUNDS * 95 / 100], BUDGET_MS,
                samples[ROUNDS * 95 / 100] <= BUDGET_MS ? "within budget" : "OVER BUDGET");
    return 0;
}
