// Cost of one stats reading (CPU, memory and, where present, NVML).

#include <chrono>
#include <cstdio>

#include "core/game/system_stats.h"

int main() {
    constexpr int ROUNDS = 2000;
    constexpr double BUDGET_MS = 0.5;
    corvale::get_stats();  // the first call also looks for NVML, once per run
    const auto start = std::chrono::steady_clock::now();
    std::string line;
    for (int i = 0; i < ROUNDS; ++i)
        line = corvale::format_stats_line(corvale::get_stats());
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count() /
        ROUNDS;
    std::printf("get_stats + format_stats_line: %.3f ms per reading   budget %.1f ms   %s   (%s)\n",
                ms, BUDGET_MS, ms <= BUDGET_MS ? "within budget" : "OVER BUDGET", line.c_str());
    return 0;
}
