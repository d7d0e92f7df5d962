#pragma once
// What the stand-in NVML library (fake_nvml.cpp) answers, and what it was asked. The test reaches
// the library's one instance through its exported `fake_nvml_control`.

namespace corvale::fake_nvml {

struct Control {
    // Return codes; 0 is success, anything else an NVML error.
    int init_result = 0;
    int handle_result = 0;
    int utilization_result = 0;
    int memory_result = 0;
    int temperature_result = 0;
    // The figures of device 0.
    unsigned int gpu_percent = 0;
    unsigned long long memory_total = 0;
    unsigned long long memory_used = 0;
    unsigned int temperature_c = 0;
    // Calls seen.
    int init_calls = 0;
    int successful_inits = 0;
    int shutdown_calls = 0;
};

using ControlFn = Control* (*)();

}  // namespace corvale::fake_nvml
