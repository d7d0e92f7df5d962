#include "platform/system_stats.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "fake_nvml_loader.h"
#include "platform/process_info.h"

namespace corvale {
namespace {

using fake_nvml::FakeNvml;
using fake_nvml::GIB;

constexpr int NVML_ERROR_DRIVER_NOT_LOADED = 9;
constexpr int NVML_ERROR_GPU_IS_LOST = 15;

// The variants are looked for beside the test program, so the working directory does not matter. A
// name that was never built, such as "not_installed", serves as the missing library.
std::filesystem::path fake_library(const std::string& variant) {
    return platform::executable_path().parent_path() / ("fake_nvml_" + variant + FAKE_NVML_SUFFIX);
}

// The expected values are those the FakeNvml constructor sets. A failed ASSERT here leaves only
// this helper, which keeps the missing reading from being dereferenced; the calling test goes on.
void expect_working_card(const std::optional<platform::GpuReading>& reading) {
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->gpu_percent, 22.0);
    EXPECT_EQ(reading->memory_used, static_cast<double>(3 * GIB));
    EXPECT_EQ(reading->memory_total, static_cast<double>(8 * GIB));
    EXPECT_EQ(reading->temperature_c, 58.0);
}

TEST(NvmlGpu, WorkingCardGivesLiveFiguresAndIsInitialisedOnce) {
    FakeNvml fake(fake_library("full"));
    ASSERT_TRUE(fake.loaded()) << fake.path();
    {
        // The inner scope destroys the reader while the fake is still loaded, so that the shutdown
        // it makes can be counted afterwards.
        platform::NvmlGpu gpu(fake.path());
        EXPECT_EQ(fake.control().init_calls, 0) << "nothing is loaded before the first reading";
        expect_working_card(gpu.read());
        // Changed behind the reader's back: a reader that cached its first figures would still
        // answer 22 and 58.
        fake.control().gpu_percent = 87;
        fake.control().temperature_c = 71;
        const auto later = gpu.read();
        ASSERT_TRUE(later);
        EXPECT_EQ(later->gpu_percent, 87.0);
        EXPECT_EQ(later->temperature_c, 71.0);
        EXPECT_EQ(fake.control().init_calls, 1);
        EXPECT_EQ(gpu.start_attempts(), 1);
    }
    EXPECT_EQ(fake.control().shutdown_calls, 1);
}

// Leaving out any one entry point must cost all the figures, not just the one it serves. Each
// variant is read twice, so a reader that retried a failed start would show two attempts instead
// of one.
TEST(NvmlGpu, EveryEntryPointIsNeededAndOlderNamesAreAccepted) {
    struct Case {
        const char* variant;
        bool figures;
    };
    const Case cases[] = {
        {"full", true},
        {"old_names", true},
        {"without_init", false},
        {"without_handle", false},
        {"without_shutdown", false},
        {"without_utilization", false},
        {"without_memory", false},
        {"without_temperature", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        FakeNvml fake(fake_library(c.variant));
        ASSERT_TRUE(fake.loaded()) << fake.path();
        {
            platform::NvmlGpu gpu(fake.path());
            for (int reading = 0; reading < 2; ++reading) {
                if (c.figures)
                    expect_working_card(gpu.read());
                else
                    EXPECT_FALSE(gpu.read());
            }
            EXPECT_EQ(gpu.start_attempts(), 1);
        }
        // NVML counts its users: whatever came up was shut down again.
        EXPECT_EQ(fake.control().shutdown_calls, fake.control().successful_inits);
    }
}

// Pairs a label with a pointer to the return code to force, so one loop can fail a different call
// in each case.
struct FailingCall {
    const char* what;
    int fake_nvml::Control::*result;
};

// The two cases fail at different depths. When init fails nothing came up and no shutdown is owed;
// when the device lookup fails, init has already succeeded and must be undone.
TEST(NvmlGpu, FailedStartIsFinalAndLeavesNvmlShutDown) {
    const FailingCall cases[] = {
        {"init", &fake_nvml::Control::init_result},
        {"device 0", &fake_nvml::Control::handle_result},
    };
    for (const FailingCall& c : cases) {
        SCOPED_TRACE(c.what);
        FakeNvml fake(fake_library("full"));
        ASSERT_TRUE(fake.loaded()) << fake.path();
        fake.control().*c.result = NVML_ERROR_DRIVER_NOT_LOADED;
        {
            platform::NvmlGpu gpu(fake.path());
            EXPECT_FALSE(gpu.read());
            // The driver recovers, but the run has given up on it.
            fake.control().*c.result = 0;
            EXPECT_FALSE(gpu.read());
            EXPECT_EQ(fake.control().init_calls, 1);
            EXPECT_EQ(gpu.start_attempts(), 1);
        }
        // With init failing both counts are 0; with the device lookup failing both are 1. A
        // shutdown after a failed init would give 1 against 0.
        EXPECT_EQ(fake.control().shutdown_calls, fake.control().successful_inits);
    }
}

// Unlike a failed start, an error in a later query is not final: the next reading works again
// without a new init.
TEST(NvmlGpu, OneFailedCallDropsThatReadingOnly) {
    const FailingCall cases[] = {
        {"utilization", &fake_nvml::Control::utilization_result},
        {"memory", &fake_nvml::Control::memory_result},
        {"temperature", &fake_nvml::Control::temperature_result},
    };
    for (const FailingCall& c : cases) {
        SCOPED_TRACE(c.what);
        FakeNvml fake(fake_library("full"));
        ASSERT_TRUE(fake.loaded()) << fake.path();
        platform::NvmlGpu gpu(fake.path());
        // A good reading first, so that the start is already behind and the forced error hits a
        // query in a running session.
        expect_working_card(gpu.read());
        fake.control().*c.result = NVML_ERROR_GPU_IS_LOST;
        EXPECT_FALSE(gpu.read());
        fake.control().*c.result = 0;
        expect_working_card(gpu.read());
        EXPECT_EQ(fake.control().init_calls, 1);
    }
}

TEST(NvmlGpu, MissingLibraryGivesNoFiguresAndIsLookedForOnce) {
    platform::NvmlGpu gpu(fake_library("not_installed"));
    EXPECT_FALSE(gpu.read());
    EXPECT_FALSE(gpu.read());
    EXPECT_EQ(gpu.start_attempts(), 1);
}

// A CPU percentage needs two samples to compare, so the first reading has to be 0 but present, not
// empty. With no card the GPU part stays empty while the others still answer.
TEST(SystemStatsReader, FirstCpuFigureIsZeroAndLaterOnesArePercentages) {
    platform::NvmlGpu no_card(fake_library("not_installed"));
    platform::SystemStatsReader reader(no_card);
    const platform::SystemReading first = reader.read();
    ASSERT_TRUE(first.cpu_percent);
    EXPECT_EQ(*first.cpu_percent, 0.0);
    ASSERT_TRUE(first.ram_percent);
    EXPECT_GT(*first.ram_percent, 0.0);
    EXPECT_LE(*first.ram_percent, 100.0);
    EXPECT_FALSE(first.gpu);
    // These readings follow each other with almost no time between, which tests that a tiny or
    // zero interval still gives a figure from 0 to 100.
    for (int i = 0; i < 5; ++i) {
        const platform::SystemReading later = reader.read();
        ASSERT_TRUE(later.cpu_percent);
        EXPECT_GE(*later.cpu_percent, 0.0);
        EXPECT_LE(*later.cpu_percent, 100.0);
        EXPECT_FALSE(later.gpu);
    }
}

TEST(SystemStatsReader, CpuFigureSeesThisThreadWorking) {
    platform::NvmlGpu no_card(fake_library("not_installed"));
    platform::SystemStatsReader reader(no_card);
    // Sets the starting sample, so that the first reading in the loop already covers the busy
    // stretch.
    reader.read();
    // This thread keeps a core busy between readings, so some reading must see use above 0.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    double seen = 0;
    volatile unsigned long long sink = 0;
    while (seen <= 0 && std::chrono::steady_clock::now() < deadline) {
        // Each round spins for 50 ms before reading. A single round may still round down to 0, so
        // the loop repeats until some use shows or the deadline ends it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        while (std::chrono::steady_clock::now() < until)
            sink = sink + 1;
        // An empty figure counts as 0, so it leads to another round and, at the deadline, to a
        // failed check.
        seen = reader.read().cpu_percent.value_or(0);
    }
    EXPECT_GT(seen, 0.0);
    EXPECT_LE(seen, 100.0);
}

// The system reader is handed the GPU reader from outside, so the fake's figures must come through
// it unchanged.
TEST(SystemStatsReader, GpuFiguresComeFromItsNvmlReader) {
    FakeNvml fake(fake_library("full"));
    ASSERT_TRUE(fake.loaded()) << fake.path();
    platform::NvmlGpu gpu(fake.path());
    platform::SystemStatsReader reader(gpu);
    const platform::SystemReading reading = reader.read();
    EXPECT_TRUE(reading.cpu_percent);
    EXPECT_TRUE(reading.ram_percent);
    expect_working_card(reading.gpu);
}

}  // namespace
}  // namespace corvale
