// CPU from /proc/stat (ticks since boot, compared with the previous reading) and memory from
// /proc/meminfo (in use = total − available).

#include <fstream>
#include <sstream>
#include <string>

#include "platform/system_stats.h"

namespace corvale::platform {

namespace {

// Reads only the first line, whose "cpu" label marks the sum over all processors. Both outputs are
// ticks since boot, so a percentage needs two readings.
bool read_cpu_ticks(unsigned long long& busy, unsigned long long& total) {
    std::ifstream in("/proc/stat");
    std::string label;
    if (!(in >> label) || label != "cpu")
        return false;
    // user nice system idle iowait irq softirq steal; guest time is already in user.
    unsigned long long v[8] = {};
    for (auto& x : v) {
        if (!(in >> x))
            return false;
    }
    // Waiting for I/O counts as idle: with idle 700, iowait 100 and a total of 1000, busy is 200.
    const unsigned long long idle = v[3] + v[4];
    total = 0;
    for (auto x : v)
        total += x;
    busy = total - idle;
    return true;
}

std::optional<double> read_ram_percent() {
    std::ifstream in("/proc/meminfo");
    std::string line;
    unsigned long long total = 0, available = 0;
    bool have_total = false, have_available = false;
    // Stops as soon as both values are found, whatever their order in the file.
    while (std::getline(in, line) && !(have_total && have_available)) {
        std::istringstream fields(line);
        std::string key;
        unsigned long long value = 0;
        if (!(fields >> key >> value))
            continue;
        if (key == "MemTotal:") {
            total = value;
            have_total = true;
        } else if (key == "MemAvailable:") {
            available = value;
            have_available = true;
        }
    }
    // The subtraction below is unsigned, so an available value above the total would wrap to a
    // huge number.
    if (!have_total || !have_available || total == 0 || available > total)
        return std::nullopt;
    // Both values carry the same unit, which cancels out: total 16000 and available 4000 give
    // 75.0.
    return 100.0 * static_cast<double>(total - available) / static_cast<double>(total);
}

}  // namespace

SystemReading SystemStatsReader::read() {
    SystemReading reading;
    unsigned long long busy = 0, total = 0;
    if (read_cpu_ticks(busy, total)) {
        double percent = 0.0;
        // The first reading has no baseline and reports 0.0, as does one whose counters stood
        // still or went back, which would otherwise divide by zero or wrap. From busy 200 of 1000
        // to busy 250 of 1200, the result is 100 * 50 / 200 = 25.0.
        if (have_previous_ && total > previous_total_ && busy >= previous_busy_) {
            percent = 100.0 * static_cast<double>(busy - previous_busy_) /
                      static_cast<double>(total - previous_total_);
        }
        previous_busy_ = busy;
        previous_total_ = total;
        have_previous_ = true;
        reading.cpu_percent = percent;
    }
    reading.ram_percent = read_ram_percent();
    reading.gpu = gpu_->read();
    return reading;
}

}  // namespace corvale::platform
