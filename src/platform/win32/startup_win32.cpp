#include "platform/win32/startup_win32.h"

#include "platform/startup.h"
#include "platform/win32/win32_text.h"

namespace corvale::platform {

namespace win32 {

std::optional<std::string> register_application_restart_with(RegisterApplicationRestartFn fn,
                                                             const std::string& lookup_error) {
    if (fn == nullptr)
        return lookup_error.empty() ? "RegisterApplicationRestart is not available" : lookup_error;
    fn(nullptr, 0);
    return std::nullopt;
}

std::optional<std::string> set_dpi_awareness_with(SetProcessDpiAwarenessFn per_monitor,
                                                  const std::string& per_monitor_error,
                                                  SetProcessDPIAwareFn system_aware,
                                                  const std::string& system_aware_error) {
    if (per_monitor != nullptr) {
        // E_ACCESSDENIED just means the awareness was already set (manifest, or Wine).
        per_monitor(PROCESS_PER_MONITOR_DPI_AWARE_VALUE);
        return std::nullopt;
    }
    if (system_aware != nullptr) {
        system_aware();
        return std::nullopt;
    }
    return per_monitor_error + "; " + system_aware_error;
}

}  // namespace win32

std::optional<std::string> register_application_restart() {
    // Looked up at run time so that a system without the restart manager still starts.
    std::string error;
    auto fn = win32::find_function<win32::RegisterApplicationRestartFn>(
        L"kernel32.dll", "RegisterApplicationRestart", error);
    return win32::register_application_restart_with(fn, error);
}

std::optional<std::string> set_dpi_awareness() {
    // shcore.dll exists from Windows 8.1 on; user32's older call covers the rest.
    std::string per_monitor_error;
    auto per_monitor = win32::find_function<win32::SetProcessDpiAwarenessFn>(
        L"shcore.dll", "SetProcessDpiAwareness", per_monitor_error);
    std::string system_aware_error;
    win32::SetProcessDPIAwareFn system_aware = nullptr;
    if (per_monitor == nullptr) {
        system_aware = win32::find_function<win32::SetProcessDPIAwareFn>(
            L"user32.dll", "SetProcessDPIAware", system_aware_error);
    }
    return win32::set_dpi_awareness_with(per_monitor, per_monitor_error, system_aware,
                                         system_aware_error);
}

}  // namespace corvale::platform
