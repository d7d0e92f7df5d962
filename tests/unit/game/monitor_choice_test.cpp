/*
 * Checks how the monitor to capture is picked, from a stored setting or from where a window lies.
 * resolve_monitor_index takes a number from the setting or else falls back to the overlap rule of
 * choose_monitor_auto, and it reads the window only in that second case. The number may name no
 * monitor, so label_for_index and capture_index each have their own answer for that. The tests
 * share one pair of monitors placed side by side.
 */
#include "core/game/monitor_choice.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

using platform::WindowRect;

// Arguments are number, left, top, width, height, so the two meet at x = 1920. A WindowRect holds
// edges instead: left, top, right, bottom.
const std::vector<MonitorEntry> TWO = {make_monitor_entry(1, 0, 0, 1920, 1080),
                                       make_monitor_entry(2, 1920, 0, 1920, 1080)};

TEST(MonitorLabel, Format) {
    EXPECT_EQ(TWO[1].label, "Monitor 2 (1920x1080)");
}

TEST(OverlapArea, TouchingEdgesShareNothing) {
    // Both axes overlap from 5 to 10, which gives 5 * 5 = 25.
    EXPECT_EQ(overlap_area({0, 0, 10, 10}, {5, 5, 20, 20}), 25);
    EXPECT_EQ(overlap_area({0, 0, 10, 10}, {10, 0, 20, 10}), 0);
    EXPECT_EQ(overlap_area({0, 0, 10, 10}, {-5, -5, 0, 3}), 0);
    // 200000 * 200000 does not fit in 32 bits, so the product has to be formed in a wider type.
    EXPECT_EQ(overlap_area({-100000, -100000, 100000, 100000}, {-100000, -100000, 100000, 100000}),
              40'000'000'000LL);
}

struct AutoCase {
    const char* what;
    std::optional<WindowRect> window;
    int expected;
};

TEST(ChooseMonitorAuto, ByLargestOverlapEarlierOnTies) {
    // Widths decide here, as the height is shared: 1800 to 3000 has 120 on monitor 1 and 1080 on
    // 2, while 1820 to 2020 has 100 on each and goes to the first entry. No overlap at all also
    // gives the first entry.
    const AutoCase cases[] = {
        {"mostly on 2", WindowRect{1800, 100, 3000, 900}, 2},
        {"mostly on 1", WindowRect{1000, 100, 2000, 900}, 1},
        {"equal halves", WindowRect{1820, 0, 2020, 100}, 1},
        {"off screen", WindowRect{-5000, -5000, -4000, -4000}, 1},
        {"minimised (zero size)", WindowRect{-32000, -32000, -32000, -32000}, 1},
        {"no window", std::nullopt, 1},
    };
    for (const AutoCase& c : cases)
        EXPECT_EQ(choose_monitor_auto(TWO, c.window), c.expected) << c.what;
    // Order decides ties, not the number.
    const std::vector<MonitorEntry> swapped = {TWO[1], TWO[0]};
    EXPECT_EQ(choose_monitor_auto(swapped, WindowRect{1820, 0, 2020, 100}), 2);
    EXPECT_EQ(choose_monitor_auto({}, WindowRect{0, 0, 1, 1}), 1);
    // The result is the entry's own number, 3, and not its place in the list. An empty list gives
    // 1.
    EXPECT_EQ(choose_monitor_auto({make_monitor_entry(3, 0, 0, 10, 10)}, std::nullopt), 3);
}

TEST(ResolveMonitorSetting, NumbersTextAndEverythingElseIsAuto) {
    int window_reads = 0;
    // This rectangle lies wholly on monitor 2, so a result of 2 below shows that the overlap rule
    // was used.
    auto window = [&]() -> std::optional<WindowRect> {
        ++window_reads;
        return WindowRect{2000, 0, 3000, 500};
    };
    EXPECT_EQ(resolve_monitor_index("auto", TWO, window), 2);
    EXPECT_EQ(resolve_monitor_index(json(), TWO, window), 2);
    EXPECT_EQ(resolve_monitor_index("abc", TWO, window), 2);
    // Text must be a whole number to count, so this one is automatic, whereas the JSON number 1.9
    // below is cut to 1.
    EXPECT_EQ(resolve_monitor_index("3.5", TWO, window), 2);
    EXPECT_EQ(window_reads, 4);
    EXPECT_EQ(resolve_monitor_index("1", TWO, window), 1);
    EXPECT_EQ(resolve_monitor_index(" 1 ", TWO, window), 1);
    EXPECT_EQ(resolve_monitor_index(1, TWO, window), 1);
    EXPECT_EQ(resolve_monitor_index(1.9, TWO, window), 1);
    EXPECT_EQ(resolve_monitor_index("3", TWO, window), 3);
    // Still 4: a setting that holds a number never reads the window.
    EXPECT_EQ(window_reads, 4);
    // Out of range resolves as given, is unknown as a label and captures monitor 1.
    EXPECT_EQ(label_for_index(TWO, 3), "Unknown monitor");
    EXPECT_EQ(capture_index(TWO, 3), 1);
    EXPECT_EQ(capture_index(TWO, 0), 1);
    EXPECT_EQ(capture_index(TWO, 2), 2);
}

TEST(CaptureStatusText, OffOnAndCut) {
    EXPECT_EQ(capture_status_text(false, std::string("Monitor 1 (1920x1080)")), "SCREEN OFF");
    EXPECT_EQ(capture_status_text(true, std::string("Monitor 2 (1920x1080)")),
              "MONITOR 2 (1920X1080)");
    // The upper-cased label is cut to 28 characters, which leaves EXT of the last word.
    EXPECT_EQ(capture_status_text(true, std::string("Monitor 12 (10240x43200) extra")),
              "MONITOR 12 (10240X43200) EXT");
    EXPECT_EQ(capture_status_text(true, std::nullopt), "UNKNOWN SCREEN");
}

}  // namespace
}  // namespace corvale
