#pragma once
// What the running program itself costs the machine: its CPU time so far, how long it has run,
// and its resident memory (the working set on Windows).

#include <cstdint>
#include <optional>

namespace corvale::platform {

struct OwnUsage {
    double cpu_seconds = 0;      // user and kernel time of every thread so far
    double running_seconds = 0;  // wall time since the process started
    std::uint64_t resident_bytes = 0;
    unsigned processors = 1;  // logical processors the machine has online
};

// One reading; absent when the OS does not answer. Any thread.
std::optional<OwnUsage> read_own_usage();

// Hands the allocator's free pages back to the system (free memory inside the heap included),
// for a program that has just gone idle. Main thread or any; takes a few milliseconds at most.
void return_free_memory();

}  // namespace corvale::platform
