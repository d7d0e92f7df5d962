#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/own_usage.h"

namespace corvale::platform {
namespace {

double thread_cpu_seconds() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return -1;
    auto s = [](const FILETIME& t) {
        return double((ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return s(kernel) + s(user);
}

// CPU against this thread's own account; memory against a block of known size touched between
// two readings.
TEST(OwnUsageWin32Test, MatchesOutsideMeasurementsWithinTenPercent) {
    const std::optional<OwnUsage> before = read_own_usage();
    ASSERT_TRUE(before.has_value());
    const double thread_before = thread_cpu_seconds();
    ASSERT_GE(thread_before, 0);
    volatile double sink = 0;
    while (thread_cpu_seconds() - thread_before < 0.6)
        for (int i = 0; i < 100000; ++i)
            sink = sink + i * 0.5;
    constexpr std::size_t kBytes = 64u << 20;
    std::unique_ptr<char[]> block(new char[kBytes]);
    std::memset(block.get(), 1, kBytes);
    const double thread_burned = thread_cpu_seconds() - thread_before;
    const std::optional<OwnUsage> after = read_own_usage();
    ASSERT_TRUE(after.has_value());

    const double cpu = after->cpu_seconds - before->cpu_seconds;
    EXPECT_NEAR(cpu, thread_burned, thread_burned * 0.1);
    const double grown = double(after->resident_bytes) - double(before->resident_bytes);
    EXPECT_NEAR(grown, double(kBytes), double(kBytes) * 0.1);
    EXPECT_GT(after->running_seconds, before->running_seconds);
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    EXPECT_EQ(after->processors, info.dwNumberOfProcessors);
    EXPECT_EQ(block[kBytes - 1], 1);
}

}  // namespace
}  // namespace corvale::platform
