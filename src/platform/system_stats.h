#pragma once
// The machine's load: CPU and memory from the OS, GPU figures from NVIDIA's management library
// when one is installed. Every figure is optional; nothing here fails.

#include <optional>
#include <string>

namespace corvale::platform {

struct GpuReading {
    double gpu_percent = 0;    // utilisation of device 0
    double memory_used = 0;    // bytes
    double memory_total = 0;   // bytes
    double temperature_c = 0;  // core sensor
};

struct SystemReading {
    std::optional<double> cpu_percent;  // system-wide, since the previous reading
    std::optional<double> ram_percent;  // physical memory in use
    std::optional<GpuReading> gpu;
};

// Keeps the previous CPU sample so a reading never waits: the very first one gives 0.
class SystemStatsReader {
  public:
    SystemReading read();

  private:
    bool have_previous_ = false;
    unsigned long long previous_busy_ = 0;
    unsigned long long previous_total_ = 0;
};

// GPU 0 through NVML. The library is looked for, initialised and device 0 opened on the first
// call only; if any of that fails there are no GPU figures for the rest of the run. The three
// readings are taken together: if one fails, none is given.
std::optional<GpuReading> read_gpu();

// How many times this process tried to bring NVML up (0 or 1).
int nvml_start_attempts();

}  // namespace corvale::platform
