// CPU from GetSystemTimes (kernel time includes idle), compared with the previous reading, and
// memory from GlobalMemoryStatusEx.

#include <windows.h>

#include "platform/system_stats.h"

namespace corvale::platform {

namespace {

unsigned long long ticks(const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

}  // namespace

SystemReading SystemStatsReader::read() {
    SystemReading reading;
    FILETIME idle{}, kernel{}, user{};
    if (GetSystemTimes(&idle, &kernel, &user)) {
        const unsigned long long total = ticks(kernel) + ticks(user);
        const unsigned long long busy = total - ticks(idle);
        double percent = 0.0;
        if (have_previous_ && total > previous_total_ && busy >= previous_busy_) {
            percent = 100.0 * static_cast<double>(busy - previous_busy_) /
                      static_cast<double>(total - previous_total_);
        }
        previous_busy_ = busy;
        previous_total_ = total;
        have_previous_ = true;
        reading.cpu_percent = percent;
    }
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof(memory);
    if (GlobalMemoryStatusEx(&memory) && memory.ullTotalPhys > 0 &&
        memory.ullAvailPhys <= memory.ullTotalPhys) {
        reading.ram_percent = 100.0 *
                              static_cast<double>(memory.ullTotalPhys - memory.ullAvailPhys) /
                              static_cast<double>(memory.ullTotalPhys);
    }
    reading.gpu = gpu_->read();
    return reading;
}

}  // namespace corvale::platform
