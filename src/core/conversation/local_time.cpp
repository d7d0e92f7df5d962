/*
 * Breaks an instant into local date and time fields and formats them as one line of English text.
 * A TimeZone does the first step, either from the platform or from a fixed offset, and the
 * formatter sees only the fields. Day and month names come from the tables here, so the text does
 * not depend on the C locale.
 */
#include "core/conversation/local_time.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/time_zone.h"

namespace corvale {

namespace {

// Indexed by weekday with Sunday as 0, the numbering of both tm_wday and c_encoding.
constexpr const char* WEEKDAYS[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                    "Thursday", "Friday", "Saturday"};
constexpr const char* MONTHS[] = {"January",   "February", "March",    "April",
                                  "May",       "June",     "July",     "August",
                                  "September", "October",  "November", "December"};

// tm counts years from 1900 and months from 0. The offset and zone name are left for the caller to
// fill in.
LocalTimeFields fields_from_tm(const std::tm& tm) {
    LocalTimeFields fields;
    fields.year = tm.tm_year + 1900;
    fields.month = tm.tm_mon + 1;
    fields.day = tm.tm_mday;
    fields.weekday = tm.tm_wday;
    fields.hour = tm.tm_hour;
    fields.minute = tm.tm_min;
    return fields;
}

class SystemTimeZone final : public TimeZone {
  public:
    LocalTimeFields to_local(std::chrono::system_clock::time_point when) const override {
        const platform::LocalTime local =
            platform::local_time(std::chrono::system_clock::to_time_t(when));
        LocalTimeFields fields = fields_from_tm(local.fields);
        fields.utc_offset_seconds = local.utc_offset_seconds;
        fields.zone_name = local.zone_name;
        return fields;
    }
};

}  // namespace

const TimeZone& system_time_zone() {
    static const SystemTimeZone zone;
    return zone;
}

LocalTimeFields FixedOffsetTimeZone::to_local(std::chrono::system_clock::time_point when) const {
    using namespace std::chrono;
    // The offset is added before the date is split off, so the day can change: 20:00 UTC at 19800
    // seconds becomes 01:30 on the next day. floor rounds down before 1970 too, where a cast would
    // round towards zero.
    const auto shifted = floor<seconds>(when) + seconds(offset_);
    const sys_days day = floor<days>(shifted);
    const year_month_day date(day);
    const hh_mm_ss time(floor<minutes>(shifted - day));
    LocalTimeFields fields;
    fields.year = static_cast<int>(date.year());
    fields.month = static_cast<int>(static_cast<unsigned>(date.month()));
    fields.day = static_cast<int>(static_cast<unsigned>(date.day()));
    fields.weekday = static_cast<int>(weekday(day).c_encoding());
    fields.hour = static_cast<int>(time.hours().count());
    fields.minute = static_cast<int>(time.minutes().count());
    fields.utc_offset_seconds = offset_;
    fields.zone_name = name_;
    return fields;
}

std::string format_local_time_context(const LocalTimeFields& f) {
    // Hours 0 and 12 both show as 12, and 15 shows as 3.
    const int hour12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
    std::string zone = f.zone_name;
    if (zone.empty()) {
        const long offset = f.utc_offset_seconds;
        // The sign is printed separately, so the digits come from the absolute value: -12600
        // seconds is 210 minutes, which gives "UTC-0330".
        const long magnitude = std::labs(offset) / 60;
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "UTC%c%02ld%02ld", offset < 0 ? '-' : '+',
                      magnitude / 60, magnitude % 60);
        zone = buffer;
    }
    // Fields out of range fall back to Sunday and January instead of indexing past the tables.
    const int weekday = f.weekday >= 0 && f.weekday < 7 ? f.weekday : 0;
    const int month = f.month >= 1 && f.month <= 12 ? f.month : 1;
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%s, %s %02d, %04d at %02d:%02d %s (", WEEKDAYS[weekday],
                  MONTHS[month - 1], f.day, f.year, hour12, f.minute, f.hour < 12 ? "AM" : "PM");
    // The zone name is added outside the buffer because its length has no limit and snprintf would
    // cut it off.
    return buffer + zone + ")";
}

std::string _local_time_context(std::chrono::system_clock::time_point now, const TimeZone& zone) {
    return format_local_time_context(zone.to_local(now));
}

}  // namespace corvale
