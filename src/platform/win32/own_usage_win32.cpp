// clang-format off
#include <windows.h>
#include <psapi.h>

#include <malloc.h>
// clang-format on

#include "platform/own_usage.h"

namespace corvale::platform {

namespace {

double seconds(const FILETIME& t) {
    ULARGE_INTEGER v;
    v.LowPart = t.dwLowDateTime;
    v.HighPart = t.dwHighDateTime;
    return double(v.QuadPart) / 1e7;  // 100 ns units
}

}  // namespace

std::optional<OwnUsage> read_own_usage() {
    HANDLE self = GetCurrentProcess();
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(self, &created, &exited, &kernel, &user))
        return std::nullopt;
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(self, &counters, sizeof(counters)))
        return std::nullopt;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    OwnUsage usage;
    usage.cpu_seconds = seconds(kernel) + seconds(user);
    usage.running_seconds = seconds(now) - seconds(created);
    usage.resident_bytes = counters.WorkingSetSize;
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    usage.processors = info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1u;
    return usage;
}

void return_free_memory() {
    _heapmin();
}

}  // namespace corvale::platform
