/*
 * Measures this process's CPU time, age and resident memory from /proc, and hands free heap memory
 * back to the system on request. A figure that cannot be read makes the whole reading empty,
 * except the processor count, which falls back to 1.
 */
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/own_usage.h"

namespace corvale::platform {

namespace {

// A file that cannot be opened gives an empty string, which the callers' parsing checks then
// reject.
std::string read_all(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::optional<OwnUsage> read_own_usage() {
    const long ticks = sysconf(_SC_CLK_TCK);
    const long page = sysconf(_SC_PAGESIZE);
    if (ticks <= 0 || page <= 0)
        return std::nullopt;
    // The command name may hold spaces and parentheses: the fields start after the last ')'.
    const std::string stat = read_all("/proc/self/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    unsigned long long utime = 0, stime = 0, start = 0;
    // After the name: state is field 3, utime 14, stime 15, starttime 22.
    for (int n = 3; n <= 22 && fields >> field; ++n) {
        if (n == 14)
            utime = std::stoull(field);
        else if (n == 15)
            stime = std::stoull(field);
        else if (n == 22)
            start = std::stoull(field);
    }
    // A line with fewer than the 20 fields from 3 to 22 leaves the stream failed.
    if (!fields)
        return std::nullopt;
    double uptime = 0;
    if (std::sscanf(read_all("/proc/uptime").c_str(), "%lf", &uptime) != 1)
        return std::nullopt;
    unsigned long long size = 0, resident = 0;
    if (std::sscanf(read_all("/proc/self/statm").c_str(), "%llu %llu", &size, &resident) != 2)
        return std::nullopt;
    OwnUsage usage;
    usage.cpu_seconds = double(utime + stime) / double(ticks);
    // The start time is counted in ticks since boot. With 100 ticks a second, an uptime of 5000 s
    // and a start of 480000 give 5000 - 4800 = 200 s.
    usage.running_seconds = uptime - double(start) / double(ticks);
    // statm counts pages: 2560 resident pages of 4096 bytes are 10 MiB.
    usage.resident_bytes = resident * static_cast<unsigned long long>(page);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    usage.processors = online > 0 ? static_cast<unsigned>(online) : 1u;
    return usage;
}

void return_free_memory() {
    malloc_trim(0);
}

}  // namespace corvale::platform
