#include <time.h>
#include <windows.h>

#include "platform/time_zone.h"
#include "platform/win32/win32_text.h"

namespace corvale::platform {

namespace {

// The runtime keeps the zone names in the ANSI code page.
std::string ansi_to_utf8(const char* text) {
    if (text == nullptr || *text == '\0')
        return {};
    const int size = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (size <= 1)
        return {};
    std::wstring wide(static_cast<size_t>(size - 1), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), size);
    return win32::to_utf8(wide);
}

}  // namespace

LocalTime local_time(std::time_t when) {
    LocalTime local;
    _tzset();
    localtime_s(&local.fields, &when);
    const bool daylight = local.fields.tm_isdst > 0;
    // The runtime counts west of UTC as positive, and the daylight bias as negative.
    local.utc_offset_seconds = -(_timezone + (daylight ? _dstbias : 0L));
    local.zone_name = ansi_to_utf8(_tzname[daylight ? 1 : 0]);
    return local;
}

}  // namespace corvale::platform
