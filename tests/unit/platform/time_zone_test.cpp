// The local zone through the OS, pointed at a POSIX zone rule both C runtimes understand. The
// names are checked where the zone comes from the system's own database (local_time_test): Wine's
// runtime cuts the names of a TZ rule short.

#include "platform/time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/process_info.h"

namespace corvale {
namespace {

class ScopedTz {
  public:
    explicit ScopedTz(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            saved_ = old;
        platform::set_environment_variable("TZ", zone);
    }
    // Restored to the rule in force before; an unset TZ becomes UTC, which no test relies on.
    ~ScopedTz() { platform::set_environment_variable("TZ", saved_.value_or("UTC0")); }

  private:
    std::optional<std::string> saved_;
};

TEST(LocalTime, FollowsTheZoneRuleWithItsDaylightPart) {
    struct Case {
        const char* label;
        std::time_t when;
        int hour;
        long offset;
    };
    const Case cases[] = {
        // 2025-01-06 23:04:05 UTC
        {"winter", 1736204645, 15, -8 * 3600},
        // 2025-07-06 23:04:05 UTC
        {"summer", 1751843045, 16, -7 * 3600},
    };
    ScopedTz zone("PST8PDT");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const platform::LocalTime local = platform::local_time(c.when);
        EXPECT_EQ(local.fields.tm_hour, c.hour);
        EXPECT_EQ(local.fields.tm_min, 4);
        EXPECT_EQ(local.utc_offset_seconds, c.offset);
        EXPECT_FALSE(local.zone_name.empty());
    }
}

TEST(LocalTime, SeesAChangeOfZoneWithoutARestart) {
    const std::time_t when = 1736204645;
    ScopedTz west("PST8PDT");
    const long before = platform::local_time(when).utc_offset_seconds;
    ScopedTz east("IST-5:30");
    const platform::LocalTime after = platform::local_time(when);
    EXPECT_EQ(before, -8 * 3600);
    EXPECT_EQ(after.utc_offset_seconds, 5 * 3600 + 30 * 60);
    EXPECT_EQ(after.fields.tm_mday, 7);
}

}  // namespace
}  // namespace corvale
