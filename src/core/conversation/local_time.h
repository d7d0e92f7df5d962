#pragma once
// The player's local date and time as the text sent with every question, with the clock and the
// time zone as seams that tests replace.

#include <chrono>
#include <functional>
#include <string>

namespace corvale {

// One instant broken down in some time zone.
struct LocalTimeFields {
    int year = 1970;
    int month = 1;    // 1 to 12
    int day = 1;      // 1 to 31
    int weekday = 4;  // 0 = Sunday
    int hour = 0;     // 0 to 23
    int minute = 0;
    long utc_offset_seconds = 0;
    // The OS's name of the zone at that instant; may be empty.
    std::string zone_name;
};

class TimeZone {
  public:
    virtual ~TimeZone() = default;
    virtual LocalTimeFields to_local(std::chrono::system_clock::time_point when) const = 0;
};

// The OS's local zone. Windows names it by its standard or daylight name ("Pacific Standard
// Time"); Linux by the tz database's abbreviation ("PST", "IST").
const TimeZone& system_time_zone();

// A zone at a fixed offset from UTC with a given (possibly empty) name.
class FixedOffsetTimeZone final : public TimeZone {
  public:
    FixedOffsetTimeZone(long utc_offset_seconds, std::string name)
        : offset_(utc_offset_seconds), name_(std::move(name)) {}
    LocalTimeFields to_local(std::chrono::system_clock::time_point when) const override;

  private:
    long offset_;
    std::string name_;
};

using Clock = std::function<std::chrono::system_clock::time_point()>;

// "Monday, January 06, 2025 at 03:04 PM (Pacific Standard Time)"; with an empty zone name the
// parentheses hold "UTC" and the offset as a sign and four digits ("UTC+0530").
std::string format_local_time_context(const LocalTimeFields& fields);

std::string _local_time_context(
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now(),
    const TimeZone& zone = system_time_zone());

}  // namespace corvale
