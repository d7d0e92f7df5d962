/*
 * Breaks a timestamp into local calendar fields with UTC offset and zone name, calling tzset first
 * because localtime_r need not reread the zone setting.
 */
#include <time.h>

#include "platform/time_zone.h"

namespace corvale::platform {

LocalTime local_time(std::time_t when) {
    LocalTime local;
    ::tzset();
    ::localtime_r(&when, &local.fields);
    local.utc_offset_seconds = local.fields.tm_gmtoff;
    if (local.fields.tm_zone != nullptr)
        local.zone_name = local.fields.tm_zone;
    return local;
}

}  // namespace corvale::platform
