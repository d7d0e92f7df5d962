#pragma once
// The OS's local time zone: the broken-down local time of an instant, its offset and its name.

#include <ctime>
#include <string>

namespace corvale::platform {

struct LocalTime {
    std::tm fields{};  // as localtime() fills it
    long utc_offset_seconds = 0;
    // Windows names the zone by its standard or daylight name ("Pacific Standard Time"); Linux by
    // the tz database's abbreviation ("PST", "IST"). May be empty.
    std::string zone_name;
};

// Reads the zone afresh on each call, so a change of the system's zone is seen.
LocalTime local_time(std::time_t when);

}  // namespace corvale::platform
