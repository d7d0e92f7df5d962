#include <time.h>

#include "platform/time_zone.h"

namespace corvale::platform {

LocalTime local_time(std::time_t when) {
    LocalTime local;
    _tzset();
    localtime_s(&local.fields, &when);
    const bool daylight = local.fields.tm_isdst > 0;
    long zone_seconds = 0;
    _get_timezone(&zone_seconds);
    long dst_bias = 0;
    if (daylight)
        _get_dstbias(&dst_bias);
    // The runtime counts west of UTC as positive.
    local.utc_offset_seconds = -(zone_seconds + dst_bias);
    char name[128] = {};
    size_t length = 0;
    if (_get_tzname(&length, name, sizeof name, daylight ? 1 : 0) == 0)
        local.zone_name = name;
    return local;
}

}  // namespace corvale::platform
