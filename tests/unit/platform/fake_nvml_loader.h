#pragma once
// Loads a stand-in NVML library (fake_nvml.cpp) for a test and reaches its controls.

#include <filesystem>
#include <utility>

#include "fake_nvml.h"
#include "platform/nvml/nvml_library.h"

namespace corvale::fake_nvml {

inline constexpr unsigned long long GIB = 1024ull * 1024 * 1024;

// Keeps the library loaded, so its state lives across the readers a test makes, and sets it up
// as a working card: 22 % busy, 3 of 8 GiB used, 58 degrees.
class FakeNvml {
  public:
    explicit FakeNvml(std::filesystem::path path) : path_(std::move(path)) {
        library_ = platform::nvml::open_library_at(path_);
        if (library_ == nullptr)
            return;
        const auto control =
            reinterpret_cast<ControlFn>(platform::nvml::find_symbol(library_, "fake_nvml_control"));
        if (control == nullptr)
            return;
        control_ = control();
        *control_ = Control{};
        control_->gpu_percent = 22;
        control_->memory_total = 8 * GIB;
        control_->memory_used = 3 * GIB;
        control_->temperature_c = 58;
    }
    ~FakeNvml() {
        if (library_ != nullptr)
            platform::nvml::close_library(library_);
    }
    FakeNvml(const FakeNvml&) = delete;
    FakeNvml& operator=(const FakeNvml&) = delete;

    bool loaded() const { return control_ != nullptr; }
    const std::filesystem::path& path() const { return path_; }
    Control& control() { return *control_; }

  private:
    std::filesystem::path path_;
    void* library_ = nullptr;
    Control* control_ = nullptr;
};

}  // namespace corvale::fake_nvml
