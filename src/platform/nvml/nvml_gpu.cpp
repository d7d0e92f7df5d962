// NVML bound at run time: machines without an NVIDIA driver have no library to link against.

#include <mutex>
#include <utility>

#include "platform/nvml/nvml_library.h"
#include "platform/system_stats.h"

namespace corvale::platform {

namespace {

// The few NVML types we use, as its public header defines them.
using nvmlReturn_t = int;
using nvmlDevice_t = struct nvmlDevice_st*;
// The library fills this struct through a pointer, so field order and widths must match its binary
// layout.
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
using ShutdownFn = nvmlReturn_t (*)();
using HandleFn = nvmlReturn_t (*)(unsigned int, nvmlDevice_t*);
using UtilFn = nvmlReturn_t (*)(nvmlDevice_t, nvmlUtilization_t*);
using MemFn = nvmlReturn_t (*)(nvmlDevice_t, nvmlMemory_t*);
using TempFn = nvmlReturn_t (*)(nvmlDevice_t, int, unsigned int*);

// Tries the preferred name, then the fallback if there is one; null when neither exists. The cast
// is unchecked, so Fn must match the real signature.
template <typename Fn>
Fn symbol(void* library, const char* preferred, const char* fallback) {
    void* found = nvml::find_symbol(library, preferred);
    if (found == nullptr && fallback != nullptr)
        found = nvml::find_symbol(library, fallback);
    return reinterpret_cast<Fn>(found);
}

}  // namespace

// Holds the library handle, the functions found in it and the device. It does no locking itself:
// NvmlGpu takes the mutex before calling read() or reading attempts.
struct NvmlGpu::State {
    std::mutex mutex;
    std::optional<std::filesystem::path> library_path;  // none: the driver's own
    void* library = nullptr;
    bool attempted = false;
    bool ready = false;
    int attempts = 0;
    ShutdownFn shutdown = nullptr;  // set once NVML is up, until it is shut down
    nvmlDevice_t device = nullptr;
    UtilFn utilization = nullptr;
    MemFn memory = nullptr;
    TempFn temperature = nullptr;

    // Runs at most once per State, because attempted is set before anything can fail. Each early
    // return leaves ready false, and whatever was opened by then is released by the destructor.
    void start() {
        attempted = true;
        ++attempts;
        library = library_path ? nvml::open_library_at(*library_path) : nvml::open_library();
        if (library == nullptr)
            return;
        auto init = symbol<InitFn>(library, "nvmlInit_v2", "nvmlInit");
        auto handle = symbol<HandleFn>(library, "nvmlDeviceGetHandleByIndex_v2",
                                       "nvmlDeviceGetHandleByIndex");
        auto shutdown_fn = symbol<ShutdownFn>(library, "nvmlShutdown", nullptr);
        utilization = symbol<UtilFn>(library, "nvmlDeviceGetUtilizationRates", nullptr);
        memory = symbol<MemFn>(library, "nvmlDeviceGetMemoryInfo", nullptr);
        temperature = symbol<TempFn>(library, "nvmlDeviceGetTemperature", nullptr);
        // All six functions are required before init is called, so no later call needs a null
        // check.
        if (init == nullptr || handle == nullptr || shutdown_fn == nullptr ||
            utilization == nullptr || memory == nullptr || temperature == nullptr)
            return;
        if (init() != NVML_SUCCESS)
            return;
        // Every successful init is paired with a shutdown, also when device 0 cannot be opened.
        shutdown = shutdown_fn;
        if (handle(0, &device) != NVML_SUCCESS)
            return;
        ready = true;
    }

    // The first call starts NVML; after a failed start, later calls return nothing without trying
    // again.
    std::optional<GpuReading> read() {
        if (!attempted)
            start();
        if (!ready)
            return std::nullopt;
        nvmlUtilization_t rates{};
        nvmlMemory_t bytes{};
        unsigned int celsius = 0;
        // All or nothing: one failed query drops the whole reading, but ready stays true, so the
        // next call asks again.
        if (utilization(device, &rates) != NVML_SUCCESS || memory(device, &bytes) != NVML_SUCCESS ||
            temperature(device, NVML_TEMPERATURE_GPU, &celsius) != NVML_SUCCESS)
            return std::nullopt;
        GpuReading reading;
        reading.gpu_percent = rates.gpu;
        reading.memory_used = static_cast<double>(bytes.used);
        reading.memory_total = static_cast<double>(bytes.total);
        reading.temperature_c = celsius;
        return reading;
    }

    // Shutdown must come before closing, since its code lives in the library being unloaded.
    ~State() {
        if (shutdown != nullptr)
            shutdown();
        if (library != nullptr)
            nvml::close_library(library);
    }
};

NvmlGpu::NvmlGpu() : state_(std::make_unique<State>()) {}

// Setting the path after construction is early enough, because the library is not opened until the
// first read().
NvmlGpu::NvmlGpu(std::filesystem::path library) : NvmlGpu() {
    state_->library_path = std::move(library);
}

NvmlGpu::~NvmlGpu() = default;

std::optional<GpuReading> NvmlGpu::read() {
    std::lock_guard lock(state_->mutex);
    return state_->read();
}

// 0 before the first read and 1 after it, whether or not the start succeeded.
int NvmlGpu::start_attempts() const {
    std::lock_guard lock(state_->mutex);
    return state_->attempts;
}

// One shared instance, created on first use and never deleted, so it stays valid during static
// destruction at exit; NVML is then not shut down by State's destructor.
NvmlGpu& process_gpu() {
    static NvmlGpu* const gpu = new NvmlGpu();
    return *gpu;
}

// Asking for the count may create the shared object but does not start NVML.
int nvml_start_attempts() {
    return process_gpu().start_attempts();
}

}  // namespace corvale::platform
