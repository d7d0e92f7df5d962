#include "core/conversation/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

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
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::optional<std::string> saved_;
};

TEST(LocalTimeContext, SystemZoneUsesItsTzDatabaseName) {
    {
        ScopedTimeZone zone("America/Los_Angeles");
        EXPECT_EQ(_local_time_context(kInstant), "Monday, January 06, 2025 at 03:04 PM (PST)");
        EXPECT_EQ(_local_time_context(kSummer), "Sunday, July 06, 2025 at 04:04 PM (PDT)");
    }
    {
        ScopedTimeZone zone("Asia/Kolkata");
        EXPECT_EQ(_local_time_context(kInstant), "Tuesday, January 07, 2025 at 04:34 AM (IST)");
    }
}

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

TEST(LocalTimeContext, MidnightAndNoonOnTheTwelveHourClock) {
    const auto midnight = system_clock::from_time_t(1736121600);  // 2025-01-06 00:00 UTC
    EXPECT_EQ(_local_time_context(midnight, FixedOffsetTimeZone(0, "UTC")),
              "Monday, January 06, 2025 at 12:00 AM (UTC)");
    EXPECT_EQ(_local_time_context(midnight + std::chrono::hours(12), FixedOffsetTimeZone(0, "UTC")),
              "Monday, January 06, 2025 at 12:00 PM (UTC)");
}

}  // namespace
}  // namespace corvale
