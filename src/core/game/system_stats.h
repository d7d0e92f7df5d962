#pragma once
// The one-line readout of the machine's load.

#include "core/app/config.h"
#include "platform/system_stats.h"

namespace corvale {

// A stats record: `cpu_percent`, `ram_percent`, `gpu_percent`, `gpu_mem_percent` (null when
// the card reports no memory), `gpu_temp_c`; a figure that could not be read is left out.
json stats_record(const platform::SystemReading& reading);

// A reading of the process-wide reader (the first one's CPU figure is 0). Main thread only.
json get_stats();

// "CPU 34%  RAM 61%  GPU 22% 58C", the parts that are present; "Stats unavailable" for none.
std::string format_stats_line(const json& stats);

}  // namespace corvale
