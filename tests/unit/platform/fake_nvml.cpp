// A stand-in for NVIDIA's management library: device 0 with the figures the test sets, each call
// failing on demand. Built in variants that leave out one entry point (FAKE_NVML_WITHOUT_*) or
// export only the names older drivers have (FAKE_NVML_OLD_NAMES).

#include "fake_nvml.h"

#ifdef _WIN32
#define FAKE_NVML_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_NVML_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

using corvale::fake_nvml::Control;

constexpr int NVML_ERROR_INVALID_ARGUMENT = 2;
constexpr int NVML_ERROR_UNINITIALIZED = 1;
constexpr int NVML_TEMPERATURE_GPU = 0;

// The caller passes in its own struct through a bare pointer, so field order and widths here must
// match what the caller declares. A mismatch would not fail to link, it would just put figures in
// the wrong place.
struct Utilization {
    unsigned int gpu;
    unsigned int memory;
};
// The free field sits before used. Swapping the two would make a card with 3 of 8 GiB in use read
// as 5 GiB used.
struct Memory {
    unsigned long long total;
    unsigned long long free;
    unsigned long long used;
};

Control g_control;
int g_device_zero;  // its address is device 0's handle
int g_open = 0;     // NVML counts its inits: open until as many shutdowns

// A handle is honoured only while an init is outstanding. After the last shutdown the same pointer
// is refused, so a query made too late fails instead of returning figures.
bool is_device_zero(void* device) {
    return g_open > 0 && device == &g_device_zero;
}

// Marked maybe_unused because the variant without an init entry point has no caller for it. The
// call is counted before the forced result is looked at, so init_calls includes failures, while
// successful_inits and g_open move only on success.
[[maybe_unused]] int init() {
    ++g_control.init_calls;
    if (g_control.init_result != 0)
        return g_control.init_result;
    ++g_control.successful_inits;
    ++g_open;
    return 0;
}

// A forced handle_result leaves g_open as it was: the init before it still stands, and the caller
// still owes a shutdown.
[[maybe_unused]] int handle_by_index(unsigned int index, void** device) {
    if (g_open == 0)
        return NVML_ERROR_UNINITIALIZED;
    if (g_control.handle_result != 0)
        return g_control.handle_result;
    if (index != 0 || device == nullptr)
        return NVML_ERROR_INVALID_ARGUMENT;
    *device = &g_device_zero;
    return 0;
}

}  // namespace

// Compiled into each variant whatever is left out, with C linkage so that the test can look it up
// by its plain name. The pointer is to static storage in the library and is good only while the
// library stays loaded.
FAKE_NVML_EXPORT Control* fake_nvml_control() {
    return &g_control;
}

#ifndef FAKE_NVML_WITHOUT_INIT
#ifdef FAKE_NVML_OLD_NAMES
FAKE_NVML_EXPORT int nvmlInit() {
    return init();
}
#else
FAKE_NVML_EXPORT int nvmlInit_v2() {
    return init();
}
#endif
#endif

#ifndef FAKE_NVML_WITHOUT_HANDLE
#ifdef FAKE_NVML_OLD_NAMES
FAKE_NVML_EXPORT int nvmlDeviceGetHandleByIndex(unsigned int index, void** device) {
    return handle_by_index(index, device);
}
#else
FAKE_NVML_EXPORT int nvmlDeviceGetHandleByIndex_v2(unsigned int index, void** device) {
    return handle_by_index(index, device);
}
#endif
#endif

#ifndef FAKE_NVML_WITHOUT_SHUTDOWN
FAKE_NVML_EXPORT int nvmlShutdown() {
    // Counted even when the call is then refused, so one shutdown too many shows up as
    // shutdown_calls exceeding successful_inits.
    ++g_control.shutdown_calls;
    if (g_open == 0)
        return NVML_ERROR_UNINITIALIZED;
    --g_open;
    return 0;
}
#endif

#ifndef FAKE_NVML_WITHOUT_UTILIZATION
FAKE_NVML_EXPORT int nvmlDeviceGetUtilizationRates(void* device, Utilization* rates) {
    if (!is_device_zero(device) || rates == nullptr)
        return NVML_ERROR_INVALID_ARGUMENT;
    if (g_control.utilization_result != 0)
        return g_control.utilization_result;
    rates->gpu = g_control.gpu_percent;
    rates->memory = 0;
    return 0;
}
#endif

#ifndef FAKE_NVML_WITHOUT_MEMORY
FAKE_NVML_EXPORT int nvmlDeviceGetMemoryInfo(void* device, Memory* memory) {
    if (!is_device_zero(device) || memory == nullptr)
        return NVML_ERROR_INVALID_ARGUMENT;
    if (g_control.memory_result != 0)
        return g_control.memory_result;
    memory->total = g_control.memory_total;
    memory->used = g_control.memory_used;
    // Derived so that the three figures agree: 8 GiB total with 3 GiB used gives 5 GiB free. The
    // arithmetic is unsigned, so a test must keep memory_used at or below memory_total.
    memory->free = g_control.memory_total - g_control.memory_used;
    return 0;
}
#endif

#ifndef FAKE_NVML_WITHOUT_TEMPERATURE
FAKE_NVML_EXPORT int nvmlDeviceGetTemperature(void* device, int sensor, unsigned int* celsius) {
    if (!is_device_zero(device) || sensor != NVML_TEMPERATURE_GPU || celsius == nullptr)
        return NVML_ERROR_INVALID_ARGUMENT;
    if (g_control.temperature_result != 0)
        return g_control.temperature_result;
    *celsius = g_control.temperature_c;
    return 0;
}
#endif
