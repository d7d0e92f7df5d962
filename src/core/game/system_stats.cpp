/*
 * Carries machine load from a platform reading to a short line of text, with a JSON record in
 * between. get_stats() takes the reading and stats_record() copies over the figures that are
 * present. format_stats_line() looks each figure up again and skips what it cannot find, so a
 * partial record still formats.
 */
#include "core/game/system_stats.h"

#include <cmath>

namespace corvale {

namespace {

std::optional<double> number_at(const json& stats, const char* key) {
    const auto found = stats.find(key);
    // A null or other non-number value counts as absent, the same as a missing key.
    if (found == stats.end() || !found->is_number())
        return std::nullopt;
    return found->get<double>();
}

// Round half to even, as the readout has always shown it.
std::string whole(double value) {
    // Under the default rounding mode 34.5 gives 34 and 35.5 gives 36.
    const double rounded = std::nearbyint(value);
    return std::to_string(static_cast<long long>(rounded));
}

}  // namespace

json stats_record(const platform::SystemReading& reading) {
    json stats = json::object();
    if (reading.cpu_percent)
        stats["cpu_percent"] = *reading.cpu_percent;
    if (reading.ram_percent)
        stats["ram_percent"] = *reading.ram_percent;
    if (reading.gpu) {
        stats["gpu_percent"] = reading.gpu->gpu_percent;
        if (reading.gpu->memory_total > 0) {
            // Scaling by 1000 before rounding keeps one decimal: 1 used of 3 gives 333, then 33.3.
            stats["gpu_mem_percent"] =
                std::nearbyint(1000.0 * reading.gpu->memory_used / reading.gpu->memory_total) /
                10.0;
        } else {
            stats["gpu_mem_percent"] = nullptr;
        }
        stats["gpu_temp_c"] = reading.gpu->temperature_c;
    }
    return stats;
}

json get_stats() {
    // Built on the first call and shared by all later ones.
    static platform::SystemStatsReader reader;
    return stats_record(reader.read());
}

std::string format_stats_line(const json& stats) {
    if (!stats.is_object())
        return "Stats unavailable";
    std::string line;
    auto add = [&line](const std::string& part) {
        if (!line.empty())
            line += "  ";
        line += part;
    };
    if (const auto cpu = number_at(stats, "cpu_percent"))
        add("CPU " + whole(*cpu) + "%");
    if (const auto ram = number_at(stats, "ram_percent"))
        add("RAM " + whole(*ram) + "%");
    // The temperature is shown only beside a GPU load; without the load it is dropped.
    if (const auto gpu = number_at(stats, "gpu_percent")) {
        std::string part = "GPU " + whole(*gpu) + "%";
        if (const auto temp = number_at(stats, "gpu_temp_c"))
            part += " " + whole(*temp) + "C";
        add(part);
    }
    return line.empty() ? "Stats unavailable" : line;
}

}  // namespace corvale
