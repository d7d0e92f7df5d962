#include "core/game/own_footprint.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

platform::OwnUsage usage(double cpu, double running, double mb, unsigned processors) {
    platform::OwnUsage u;
    u.cpu_seconds = cpu;
    u.running_seconds = running;
    u.resident_bytes = static_cast<std::uint64_t>(mb * 1024 * 1024);
    u.processors = processors;
    return u;
}

TEST(OwnFootprintTest, CpuIsTheShareOfTheWholeMachineSinceThePreviousReading) {
    OwnFootprintMeter meter;
    // First reading: the life so far (2 s of CPU over 100 s on 4 processors).
    EXPECT_DOUBLE_EQ(meter.sample(usage(2.0, 100.0, 41, 4)).cpu_percent, 0.5);
    // Then only the interval: 0.02 s over 2 s on 4 processors.
    EXPECT_NEAR(meter.sample(usage(2.02, 102.0, 41, 4)).cpu_percent, 0.25, 1e-9);
    // An interval without time (two readings in one clock step) falls back to the whole life.
    EXPECT_NEAR(meter.sample(usage(2.04, 102.0, 41, 4)).cpu_percent, 100.0 * 2.04 / 408, 1e-9);
    // A process that just started has no time yet.
    OwnFootprintMeter fresh;
    EXPECT_EQ(fresh.sample(usage(0.0, 0.0, 1, 1)).cpu_percent, 0.0);
}

TEST(OwnFootprintTest, FormatsOneDecimalAndWholeMebibytes) {
    struct Case {
        double cpu;
        double mb;
        const char* want;
    };
    const Case cases[] = {
        {0.1, 41.2, "Corvale: 0.1 % CPU \u00b7 41 MB"},
        {0.04, 40.6, "Corvale: 0.0 % CPU \u00b7 41 MB"},
        {12.35, 1024, "Corvale: 12.3 % CPU \u00b7 1024 MB"},
    };
    for (const Case& c : cases) {
        OwnFootprint f;
        f.cpu_percent = c.cpu;
        f.resident_bytes = static_cast<std::uint64_t>(c.mb * 1024 * 1024);
        EXPECT_EQ(format_own_footprint(f), c.want);
    }
}

}  // namespace
}  // namespace corvale
