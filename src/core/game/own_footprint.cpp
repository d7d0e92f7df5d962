/*
 * Turns a process's usage counters into a CPU share and a memory size, then into text. read()
 * hands the platform's counters to sample(), which keeps them in previous_ so the next call can
 * measure just the interval between.
 */
#include "core/game/own_footprint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace corvale {

OwnFootprint OwnFootprintMeter::sample(const platform::OwnUsage& usage) {
    double cpu = usage.cpu_seconds;
    double wall = usage.running_seconds;
    // Without an earlier reading, or when running time has not advanced, the lifetime totals stay
    // in use.
    if (previous_ && usage.running_seconds > previous_->running_seconds) {
        cpu = usage.cpu_seconds - previous_->cpu_seconds;
        wall = usage.running_seconds - previous_->running_seconds;
    }
    previous_ = usage;
    OwnFootprint out;
    out.resident_bytes = usage.resident_bytes;
    // For example, 0.5 CPU seconds over 2 seconds on 4 processors gives 6.25.
    if (wall > 0)
        out.cpu_percent = std::max(0.0, 100.0 * cpu / (wall * std::max(1u, usage.processors)));
    return out;
}

std::optional<OwnFootprint> OwnFootprintMeter::read() {
    const std::optional<platform::OwnUsage> usage = platform::read_own_usage();
    if (!usage)
        return std::nullopt;
    return sample(*usage);
}

std::string format_own_footprint(const OwnFootprint& footprint) {
    const double mb = std::round(double(footprint.resident_bytes) / (1024.0 * 1024.0));
    char text[96];
    std::snprintf(text, sizeof text, "Corvale: %.1f %% CPU \u00b7 %.0f MB", footprint.cpu_percent,
                  mb);
    return text;
}

}  // namespace corvale
