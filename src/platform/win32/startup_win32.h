#pragma once
// The start-up calls with the OS functions passed in, so the fallback order can be checked with
// stand-ins. startup_win32.cpp looks the real ones up at run time.

#include <windows.h>

#include <optional>
#include <string>

namespace corvale::platform::win32 {

using RegisterApplicationRestartFn = HRESULT(WINAPI*)(PCWSTR, DWORD);
using SetProcessDpiAwarenessFn = HRESULT(WINAPI*)(int);
using SetProcessDPIAwareFn = BOOL(WINAPI*)();

inline constexpr int PROCESS_PER_MONITOR_DPI_AWARE_VALUE = 2;

// Calls `fn` with no command line and no flags; the result code is not examined.
std::optional<std::string> register_application_restart_with(RegisterApplicationRestartFn fn,
                                                             const std::string& lookup_error);

// Per-monitor awareness through `per_monitor`, else system awareness through `system_aware`;
// result codes are not examined. The error texts say why a function was missing.
std::optional<std::string> set_dpi_awareness_with(SetProcessDpiAwarenessFn per_monitor,
                                                  const std::string& per_monitor_error,
                                                  SetProcessDPIAwareFn system_aware,
                                                  const std::string& system_aware_error);

}  // namespace corvale::platform::win32
