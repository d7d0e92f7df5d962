/*
 * Checks the process's report on itself against two outside sources: getrusage for processor time
 * and the ps program for resident memory. The test first burns CPU and touches a large block so
 * that a ten per cent margin means something, then takes the reading between two getrusage calls.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/own_usage.h"

namespace corvale::platform {
namespace {

// User and system time added together, in seconds: 1 s 200000 us of user time and 0 s 300000 us of
// system time give 1.5.
double rusage_cpu_seconds() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Resident kilobytes of this process as `ps`, another program, reports them.
long ps_resident_kb() {
    const std::string command = "ps -o rss= -p " + std::to_string(getpid());
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    long kb = -1;
    if (pipe && std::fscanf(pipe.get(), "%ld", &kb) != 1)
        kb = -1;
    return kb;
}

TEST(OwnUsageLinuxTest, MatchesOutsideMeasurementsWithinTenPercent) {
    // Something to measure: 64 MB touched and at least half a second of CPU.
    constexpr std::size_t kBytes = 64u << 20;
    std::unique_ptr<char[]> block(new char[kBytes]);
    // Writing the bytes is what makes the pages resident; memory merely allocated may not be
    // counted yet.
    std::memset(block.get(), 1, kBytes);
    volatile double sink = 0;
    while (rusage_cpu_seconds() < 0.6)
        for (int i = 0; i < 100000; ++i)
            sink = sink + i * 0.5;

    // CPU time only grows, so the true figure at the reading lies between this value and the one
    // taken after it.
    const double cpu_before = rusage_cpu_seconds();
    const std::optional<OwnUsage> usage = read_own_usage();
    const double cpu_after = rusage_cpu_seconds();
    const long kb = ps_resident_kb();
    ASSERT_TRUE(usage.has_value());
    ASSERT_GT(kb, 0);

    EXPECT_GE(usage->cpu_seconds, cpu_before * 0.9);
    EXPECT_LE(usage->cpu_seconds, cpu_after * 1.1);
    const double resident_kb = double(usage->resident_bytes) / 1024.0;
    EXPECT_NEAR(resident_kb, double(kb), double(kb) * 0.1);
    // The touched block alone is 65536 kB, so a smaller figure would mean wrong units or a wrong
    // source.
    EXPECT_GE(resident_kb, 64.0 * 1024);
    EXPECT_GT(usage->running_seconds, 0.0);
    EXPECT_EQ(usage->processors, static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN)));
    // Uses the block after the measurement, so the compiler cannot drop the fill as a write nobody
    // reads.
    EXPECT_EQ(block[kBytes - 1], 1);
}

}  // namespace
}  // namespace corvale::platform
