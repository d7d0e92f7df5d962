#pragma once
// The machine's load: CPU and memory from the OS, GPU figures from NVIDIA's management library
// when one is installed. Every figure is optional; nothing here fails.

#include <filesystem>
#include <memory>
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

// GPU 0 through NVML. The library is looked for, initialised and device 0 opened on the first
// reading only; if any of that fails there are no GPU figures for the rest of its life. The
// three readings are taken together: if one fails, none is given. Thread-safe.
class NvmlGpu {
  public:
    // The driver's library, where the OS keeps it.
    NvmlGpu();
    // The library at `library` instead (tests load a stand-in).
    explicit NvmlGpu(std::filesystem::path library);
    // Shuts NVML down if it came up, and lets go of the library.
    ~NvmlGpu();
    NvmlGpu(const NvmlGpu&) = delete;
    NvmlGpu& operator=(const NvmlGpu&) = delete;

    std::optional<GpuReading> read();
    // How many times this reader tried to bring NVML up (0 or 1).
    int start_attempts() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The process's one NVML reader, on the driver's library. Never destroyed: no driver call runs
// during exit.
NvmlGpu& process_gpu();

// How many times the process's reader tried to bring NVML up (0 or 1).
int nvml_start_attempts();

// Keeps the previous CPU sample so a reading never waits: the very first one gives 0.
class SystemStatsReader {
  public:
    // GPU figures from `gpu`, which must outlive the reader.
    explicit SystemStatsReader(NvmlGpu& gpu = process_gpu()) : gpu_(&gpu) {}
    SystemReading read();

  private:
    NvmlGpu* gpu_;
    bool have_previous_ = false;
    unsigned long long previous_busy_ = 0;
    unsigned long long previous_total_ = 0;
};

}  // namespace corvale::platform
