// NVML bound at run time: machines without an NVIDIA driver have no library to link against.

#include <mutex>

#include "platform/nvml/nvml_library.h"
#include "platform/system_stats.h"

namespace corvale::platform {

namespace {

// The few NVML types we use, as its public header defines them.
using nvmlReturn_t = int;
using nvmlDevice_t = struct nvmlDevice_st*;
struct nvmlUtilization_t {
    unsigned int gpu;
    unsigned int memory;
};
struct nvmlMemory_t {
    unsigned long long total;
    unsigned long long free;
    unsigned long long used;
};
constexpr nvmlReturn_t NVML_SUCCESS = 0;
constexpr int NVML_TEMPERATURE_GPU = 0;

using InitFn = nvmlReturn_t (*)();
using HandleFn = nvmlReturn_t (*)(unsigned int, nvmlDevice_t*);
using UtilFn = nvmlReturn_t (*)(nvmlDevice_t, nvmlUtilization_t*);
using MemFn = nvmlReturn_t (*)(nvmlDevice_t, nvmlMemory_t*);
using TempFn = nvmlReturn_t (*)(nvmlDevice_t, int, unsigned int*);

struct NvmlState {
    bool attempted = false;
    bool ready = false;
    int attempts = 0;
    nvmlDevice_t device = nullptr;
    UtilFn utilization = nullptr;
    MemFn memory = nullptr;
    TempFn temperature = nullptr;
};

std::mutex g_mutex;
NvmlState g_state;

template <typename Fn>
Fn symbol(void* library, const char* preferred, const char* fallback) {
    void* found = nvml::find_symbol(library, preferred);
    if (found == nullptr && fallback != nullptr)
        found = nvml::find_symbol(library, fallback);
    return reinterpret_cast<Fn>(found);
}

void start(NvmlState& state) {
    state.attempted = true;
    ++state.attempts;
    void* library = nvml::open_library();
    if (library == nullptr)
        return;
    auto init = symbol<InitFn>(library, "nvmlInit_v2", "nvmlInit");
    auto handle =
        symbol<HandleFn>(library, "nvmlDeviceGetHandleByIndex_v2", "nvmlDeviceGetHandleByIndex");
    state.utilization = symbol<UtilFn>(library, "nvmlDeviceGetUtilizationRates", nullptr);
    state.memory = symbol<MemFn>(library, "nvmlDeviceGetMemoryInfo", nullptr);
    state.temperature = symbol<TempFn>(library, "nvmlDeviceGetTemperature", nullptr);
    if (init == nullptr || handle == nullptr || state.utilization == nullptr ||
        state.memory == nullptr || state.temperature == nullptr)
        return;
    if (init() != NVML_SUCCESS)
        return;
    if (handle(0, &state.device) != NVML_SUCCESS)
        return;
    state.ready = true;
}

}  // namespace

std::optional<GpuReading> read_gpu() {
    std::lock_guard lock(g_mutex);
    if (!g_state.attempted)
        start(g_state);
    if (!g_state.ready)
        return std::nullopt;
    nvmlUtilization_t utilization{};
    nvmlMemory_t memory{};
    unsigned int temperature = 0;
    if (g_state.utilization(g_state.device, &utilization) != NVML_SUCCESS ||
        g_state.memory(g_state.device, &memory) != NVML_SUCCESS ||
        g_state.temperature(g_state.device, NVML_TEMPERATURE_GPU, &temperature) != NVML_SUCCESS)
        return std::nullopt;
    GpuReading reading;
    reading.gpu_percent = utilization.gpu;
    reading.memory_used = static_cast<double>(memory.used);
    reading.memory_total = static_cast<double>(memory.total);
    reading.temperature_c = temperature;
    return reading;
}

int nvml_start_attempts() {
    std::lock_guard lock(g_mutex);
    return g_state.attempts;
}

}  // namespace corvale::platform
