// The memory figure against the system's own rounded load, read just before and after it.

#include "platform/system_stats.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

namespace corvale {
namespace {

DWORD memory_load() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return ::GlobalMemoryStatusEx(&status) ? status.dwMemoryLoad : 0;
}

TEST(SystemStatsReader, MemoryFigureAgreesWithTheSystemsOwnLoad) {
    platform::NvmlGpu no_card(std::filesystem::path(L"C:\\nonexistent\\nvml.dll"));
    platform::SystemStatsReader reader(no_card);
    const DWORD before = memory_load();
    const auto ram = reader.read().ram_percent;
    const DWORD after = memory_load();
    ASSERT_TRUE(ram);
    ASSERT_GT(std::max(before, after), 0u);
    EXPECT_GE(*ram, std::min(before, after) - 1.0);
    EXPECT_LE(*ram, std::max(before, after) + 1.0);
}

}  // namespace
}  // namespace corvale
