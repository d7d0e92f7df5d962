#include "core/conversation/local_time.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace corvale {

namespace {

constexpr const char* WEEKDAYS[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                    "Thursday", "Friday", "Saturday"};
constexpr const char* MONTHS[] = {"January",   "February", "March",    "April",
                                  "May",       "June",     "July",     "August",
                                  "September", "October",  "November", "December"};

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
        const std::time_t t = std::chrono::system_clock::to_time_t(when);
        std::tm tm{};
#ifdef _WIN32
        _tzset();
        localtime_s(&tm, &t);
        LocalTimeFields fields = fields_from_tm(tm);
        long zone_seconds = 0;
        _get_timezone(&zone_seconds);
        long dst_bias = 0;
        if (tm.tm_isdst > 0)
            _get_dstbias(&dst_bias);
        fields.utc_offset_seconds = -(zone_seconds + dst_bias);
        char name[128] = {};
        size_t length = 0;
        if (_get_tzname(&length, name, sizeof name, tm.tm_isdst > 0 ? 1 : 0) == 0)
            fields.zone_name = name;
#else
        tzset();
        localtime_r(&t, &tm);
        LocalTimeFields fields = fields_from_tm(tm);
        fields.utc_offset_seconds = tm.tm_gmtoff;
        if (tm.tm_zone != nullptr)
            fields.zone_name = tm.tm_zone;
#endif
        return fields;
    }
};

}  // namespace

const TimeZone& system_time_zone() {
    static const SystemTimeZone zone;
    return zone;
}

LocalTimeFields FixedOffsetTimeZone::to_local(std::chrono::system_clock::time_point when) const {
    const std::time_t t = std::chrono::system_clock::to_time_t(when) + offset_;
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    LocalTimeFields fields = fields_from_tm(tm);
    fields.utc_offset_seconds = offset_;
    fields.zone_name = name_;
    return fields;
}

std::string format_local_time_context(const LocalTimeFields& f) {
    const int hour12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
    std::string zone = f.zone_name;
    if (zone.empty()) {
        const long offset = f.utc_offset_seconds;
        const long magnitude = std::labs(offset) / 60;
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "UTC%c%02ld%02ld", offset < 0 ? '-' : '+',
                      magnitude / 60, magnitude % 60);
        zone = buffer;
    }
    const int weekday = f.weekday >= 0 && f.weekday < 7 ? f.weekday : 0;
    const int month = f.month >= 1 && f.month <= 12 ? f.month : 1;
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%s, %s %02d, %04d at %02d:%02d %s (", WEEKDAYS[weekday],
                  MONTHS[month - 1], f.day, f.year, hour12, f.minute, f.hour < 12 ? "AM" : "PM");
    return buffer + zone + ")";
}

std::string _local_time_context(std::chrono::system_clock::time_point now, const TimeZone& zone) {
    return format_local_time_context(zone.to_local(now));
}

}  // namespace corvale
