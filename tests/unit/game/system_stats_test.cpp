/*
 * Follows the system figures from a reading to the line of text: stats_record turns a reading into
 * JSON, and format_stats_line prints the parts it finds there. The first two tests feed each step
 * by hand. The others run the whole path, with a fake NVML library, with a library path that does
 * not exist and with the machine's own process-wide reading.
 */
#include "core/game/system_stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "fake_nvml_loader.h"

namespace corvale {
namespace {

TEST(FormatStatsLine, PartsPresentAndRounding) {
    struct Case {
        json stats;
        const char* line;
    };
    // A part that is absent or not a number is left out, and the fallback text appears when no
    // part remains. The temperature is shown only beside a GPU load, so RAM with a temperature
    // prints RAM alone. Memory load of the card is never printed. 99.6 rounds to 100, but the
    // exact half 50.5 gives 50.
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
    // Load, memory used, memory total, temperature. 1.0e9 of 3.0e9 is 33.33 percent, recorded with
    // one decimal as 33.3.
    reading.gpu = platform::GpuReading{22, 1.0e9, 3.0e9, 58};
    // Comparing the dumped text also fixes the order of the keys. RAM was not set in the reading,
    // so its key is missing and not null.
    const json stats = stats_record(reading);
    EXPECT_EQ(
        stats.dump(),
        R"({"cpu_percent":10.0,"gpu_percent":22.0,"gpu_mem_percent":33.3,"gpu_temp_c":58.0})");
    // With a total of zero there is nothing to divide by; the key stays, with null as its value.
    reading.gpu->memory_total = 0;
    EXPECT_TRUE(stats_record(reading)["gpu_mem_percent"].is_null());
    EXPECT_EQ(stats_record(platform::SystemReading{}), json::object());
}

TEST(StatsLine, CardFiguresFromNvmlAreRecordedAndShown) {
    fake_nvml::FakeNvml fake(FAKE_NVML_LIBRARY);
    ASSERT_TRUE(fake.loaded()) << fake.path();
    // Set before the reader takes its reading; the later change to the memory values shows that
    // each read asks the library again.
    fake.control().gpu_percent = 22;
    fake.control().temperature_c = 58;
    fake.control().memory_total = 3 * fake_nvml::GIB;
    fake.control().memory_used = fake_nvml::GIB;
    platform::NvmlGpu gpu(fake.path());
    platform::SystemStatsReader reader(gpu);

    const json stats = stats_record(reader.read());
    // The first read of a new reader reports 0.0 for the CPU, which allows an exact prefix below.
    // RAM is the real machine's value, so only the text around it is compared.
    EXPECT_EQ(stats["cpu_percent"], 0.0);
    EXPECT_EQ(stats["gpu_percent"], 22.0);
    EXPECT_EQ(stats["gpu_mem_percent"], 33.3);
    EXPECT_EQ(stats["gpu_temp_c"], 58.0);
    const std::string line = format_stats_line(stats);
    EXPECT_EQ(line.rfind("CPU 0%  RAM ", 0), 0u) << line;
    const std::string tail = "%  GPU 22% 58C";
    // The min keeps the start index from wrapping below zero on a short line, which then fails as
    // a plain mismatch instead of throwing from substr.
    EXPECT_EQ(line.substr(line.size() - std::min(line.size(), tail.size())), tail) << line;

    // A card that reports no memory keeps its other figures.
    fake.control().memory_total = 0;
    fake.control().memory_used = 0;
    const json no_memory = stats_record(reader.read());
    EXPECT_TRUE(no_memory["gpu_mem_percent"].is_null());
    EXPECT_NE(format_stats_line(no_memory).find("  GPU 22% 58C"), std::string::npos);
}

TEST(StatsLine, WithoutACardOnlyCpuAndRam) {
    // An explicit path with no library behind it keeps this test free of a card, even on a machine
    // that has one.
    platform::NvmlGpu no_card(std::filesystem::path(FAKE_NVML_LIBRARY).parent_path() /
                              "not_installed");
    platform::SystemStatsReader reader(no_card);
    const json stats = stats_record(reader.read());
    EXPECT_FALSE(stats.contains("gpu_percent"));
    EXPECT_FALSE(stats.contains("gpu_mem_percent"));
    EXPECT_FALSE(stats.contains("gpu_temp_c"));
    const std::string line = format_stats_line(stats);
    EXPECT_EQ(line.rfind("CPU 0%  RAM ", 0), 0u) << line;
    EXPECT_EQ(line.find("GPU"), std::string::npos) << line;
}

TEST(StatsLine, ProcessReadingShowsTheGpuExactlyWhenThisMachineHasOne) {
    // Repeated so that the count of start attempts after the loop proves something: several
    // readings must still add up to a single attempt.
    for (int i = 0; i < 3; ++i) {
        const std::string line = format_stats_line(get_stats());
        EXPECT_EQ(line.rfind("CPU ", 0), 0u) << line;
        EXPECT_NE(line.find("  RAM "), std::string::npos) << line;
        // Asks the same shared GPU object that the test compares the line with, so the test holds
        // on machines with and without a card.
        const bool card = platform::process_gpu().read().has_value();
        EXPECT_EQ(line.find("  GPU ") != std::string::npos, card) << line;
    }
    // The driver's library is looked for once per run, card or not.
    EXPECT_EQ(platform::nvml_start_attempts(), 1);
}

}  // namespace
}  // namespace corvale
