#include "core/game/system_stats.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

TEST(FormatStatsLine, PartsPresentAndRounding) {
    struct Case {
        json stats;
        const char* line;
    };
    const Case cases[] = {
        {{{"cpu_percent", 34.4},
          {"ram_percent", 61.2},
          {"gpu_percent", 22.0},
          {"gpu_mem_percent", 40.1},
          {"gpu_temp_c", 58.0}},
         "CPU 34%  RAM 61%  GPU 22% 58C"},
        {{{"cpu_percent", 0.0}, {"ram_percent", 50.5}}, "CPU 0%  RAM 50%"},
        {{{"gpu_percent", 22}}, "GPU 22%"},
        {{{"ram_percent", 99.6}, {"gpu_temp_c", 70}}, "RAM 100%"},
        {json::object(), "Stats unavailable"},
        {{{"cpu_percent", "high"}}, "Stats unavailable"},
        {json::array(), "Stats unavailable"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_stats_line(c.stats), c.line) << c.stats.dump();
}

TEST(StatsRecord, GpuFiguresTogetherAndMemoryPercentNullWithoutTotal) {
    platform::SystemReading reading;
    reading.cpu_percent = 10;
    reading.gpu = platform::GpuReading{22, 1.0e9, 3.0e9, 58};
    const json stats = stats_record(reading);
    EXPECT_EQ(
        stats.dump(),
        R"({"cpu_percent":10.0,"gpu_percent":22.0,"gpu_mem_percent":33.3,"gpu_temp_c":58.0})");
    reading.gpu->memory_total = 0;
    EXPECT_TRUE(stats_record(reading)["gpu_mem_percent"].is_null());
    EXPECT_EQ(stats_record(platform::SystemReading{}), json::object());
}

TEST(SystemStatsReader, FirstCpuFigureIsZeroAndThisMachineHasNoNvidiaCard) {
    platform::SystemStatsReader reader;
    const platform::SystemReading first = reader.read();
    ASSERT_TRUE(first.cpu_percent);
    EXPECT_EQ(*first.cpu_percent, 0.0);
    ASSERT_TRUE(first.ram_percent);
    EXPECT_GT(*first.ram_percent, 0.0);
    EXPECT_LE(*first.ram_percent, 100.0);
    for (int i = 0; i < 5; ++i) {
        const platform::SystemReading later = reader.read();
        ASSERT_TRUE(later.cpu_percent);
        EXPECT_GE(*later.cpu_percent, 0.0);
        EXPECT_LE(*later.cpu_percent, 100.0);
        EXPECT_FALSE(later.gpu);
    }
    // Without a card the line is CPU and RAM only, and NVML was looked for once.
    const std::string line = format_stats_line(get_stats());
    EXPECT_EQ(line.rfind("CPU ", 0), 0u) << line;
    EXPECT_NE(line.find("  RAM "), std::string::npos) << line;
    EXPECT_EQ(line.find("GPU"), std::string::npos) << line;
    EXPECT_EQ(platform::nvml_start_attempts(), 1);
}

}  // namespace
}  // namespace corvale
