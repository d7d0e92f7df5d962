/*
 * Checks how an instant is worded as a local date and time with its zone. The first test uses the
 * system zone, switched through the TZ variable by a guard that restores it; the others pass a
 * fixed offset, so their results do not depend on the machine. Between them they cover daylight
 * saving, the label of a nameless zone, date boundaries and the twelve-hour clock.
 */
#include "core/conversation/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/process_info.h"

namespace corvale {
namespace {

using std::chrono::system_clock;

// 2025-01-06 23:04:05 UTC, a Monday.
const system_clock::time_point kInstant = system_clock::from_time_t(1736204645);
// 2025-07-06 23:04:05 UTC, summer time in the northern hemisphere.
const system_clock::time_point kSummer = system_clock::from_time_t(1751843045);

// Points the process's local zone at `zone` for one test and restores it afterwards.
class ScopedTimeZone {
  public:
    // The old value is copied into a string because the pointer from getenv may not outlive a
    // change to the environment. TZ belongs to the whole process, so two of these must not be live
    // on different threads.
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            saved_ = old;
        platform::set_environment_variable("TZ", zone);
    }
    // A TZ that was not set is removed again, not left empty, since an empty value can select a
    // zone of its own.
    ~ScopedTimeZone() {
        if (saved_)
            platform::set_environment_variable("TZ", *saved_);
        else
            platform::unset_environment_variable("TZ");
    }

  private:
    // Empty when TZ was not set at all, which differs from being set to an empty string.
    std::optional<std::string> saved_;
};

TEST(LocalTimeContext, SystemZoneUsesItsTzDatabaseName) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows names zones by their own names, and its runtime knows no tz database "
                    "zone; platform_tests reads the Windows zone through a TZ rule";
#endif
    {
        // Los Angeles is eight hours behind UTC in January and seven in July, so 23:04 UTC reads
        // 03:04 PM and then 04:04 PM.
        ScopedTimeZone zone("America/Los_Angeles");
        EXPECT_EQ(_local_time_context(kInstant), "Monday, January 06, 2025 at 03:04 PM (PST)");
        EXPECT_EQ(_local_time_context(kSummer), "Sunday, July 06, 2025 at 04:04 PM (PDT)");
    }
    {
        ScopedTimeZone zone("Asia/Kolkata");
        EXPECT_EQ(_local_time_context(kInstant), "Tuesday, January 07, 2025 at 04:34 AM (IST)");
    }
}

// An offset of 19800 seconds is 5 hours 30 minutes, hence +0530. Zero takes a plus sign, and a
// name that is not empty is shown as it stands.
TEST(LocalTimeContext, EmptyZoneNameFallsBackToOffset) {
    EXPECT_EQ(_local_time_context(kInstant, FixedOffsetTimeZone(19800, "")),
              "Tuesday, January 07, 2025 at 04:34 AM (UTC+0530)");
    EXPECT_EQ(_local_time_context(kInstant, FixedOffsetTimeZone(-8 * 3600, "")),
              "Monday, January 06, 2025 at 03:04 PM (UTC-0800)");
    EXPECT_EQ(_local_time_context(kInstant, FixedOffsetTimeZone(0, "")),
              "Monday, January 06, 2025 at 11:04 PM (UTC+0000)");
    EXPECT_EQ(
        _local_time_context(kInstant, FixedOffsetTimeZone(-8 * 3600, "Pacific Standard Time")),
        "Monday, January 06, 2025 at 03:04 PM (Pacific Standard Time)");
}

TEST(LocalTimeContext, FixedOffsetCrossesDayMonthAndYearBoundaries) {
    struct Case {
        std::time_t utc;
        long offset;
        const char* expected;
    };
    // The time -1 needs division that rounds down: cutting toward zero would give January 1, 1970.
    // In the last case 23:04:50 plus 45 seconds is 23:05:35, so the minute moves while the label,
    // which has no seconds, stays +0000.
    const Case cases[] = {
        // 2025-01-01 02:00 UTC, eight hours west: the evening before, in the year before.
        {1735696800, -8 * 3600, "Tuesday, December 31, 2024 at 06:00 PM (UTC-0800)"},
        // 2024-02-28 22:30 UTC, fourteen hours east: the leap day.
        {1709159400, 14 * 3600, "Thursday, February 29, 2024 at 12:30 PM (UTC+1400)"},
        // 1969-12-31 23:59:59 UTC, before the epoch.
        {-1, 0, "Wednesday, December 31, 1969 at 11:59 PM (UTC+0000)"},
        // An offset with seconds moves the minute when the seconds add up past it.
        {1736204690, 45, "Monday, January 06, 2025 at 11:05 PM (UTC+0000)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_local_time_context(system_clock::from_time_t(c.utc),
                                      FixedOffsetTimeZone(c.offset, "")),
                  c.expected)
            << c.utc;
    }
}

// Hours 0 and 12 both leave 0 when divided by 12 and must both print as 12, so only AM and PM tell
// them apart.
TEST(LocalTimeContext, MidnightAndNoonOnTheTwelveHourClock) {
    const auto midnight = system_clock::from_time_t(1736121600);  // 2025-01-06 00:00 UTC
    EXPECT_EQ(_local_time_context(midnight, FixedOffsetTimeZone(0, "UTC")),
              "Monday, January 06, 2025 at 12:00 AM (UTC)");
    EXPECT_EQ(_local_time_context(midnight + std::chrono::hours(12), FixedOffsetTimeZone(0, "UTC")),
              "Monday, January 06, 2025 at 12:00 PM (UTC)");
}

}  // namespace
}  // namespace corvale
