/*
 * Checks the restart registration and the DPI awareness setup in two ways. The first group hands
 * recording fakes, or null, to the `_with` functions and reads the shared `calls` record, a global
 * that the fixture resets before each of its tests. The second group makes the real system calls
 * and asks Windows what it then holds. In both, an empty optional means no error, and a failing
 * result code from the called function does not count as one.
 */
#include "platform/startup.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/win32/startup_win32.h"

namespace corvale::platform::win32 {
namespace {

// Stand-ins that record how they were called.
struct Calls {
    int restart = 0;
    bool restart_command_null = false;
    // Starts at a value no test expects, so the check against 0 passes only if the fake really ran
    // and stored its argument. `per_monitor_value` starts at -1 for the same reason.
    DWORD restart_flags = 12345;
    int per_monitor = 0;
    int per_monitor_value = -1;
    int system_aware = 0;
};
Calls calls;

HRESULT WINAPI fake_restart(PCWSTR command, DWORD flags) {
    ++calls.restart;
    calls.restart_command_null = command == nullptr;
    calls.restart_flags = flags;
    return E_FAIL;  // the result is not looked at
}
HRESULT WINAPI fake_per_monitor(int value) {
    ++calls.per_monitor;
    calls.per_monitor_value = value;
    return E_ACCESSDENIED;
}
BOOL WINAPI fake_system_aware() {
    ++calls.system_aware;
    return FALSE;
}

class StartupCalls : public ::testing::Test {
  protected:
    void SetUp() override { calls = Calls{}; }
};

TEST_F(StartupCalls, RestartRegistrationHasNoCommandLineAndNoFlags) {
    EXPECT_EQ(register_application_restart_with(&fake_restart, ""), std::nullopt);
    EXPECT_EQ(calls.restart, 1);
    EXPECT_TRUE(calls.restart_command_null);
    EXPECT_EQ(calls.restart_flags, 0u);
}

TEST_F(StartupCalls, MissingRestartFunctionGivesTheLookupError) {
    EXPECT_EQ(register_application_restart_with(nullptr, "not in kernel32"), "not in kernel32");
}

struct DpiCase {
    const char* name;
    bool per_monitor_present;
    bool system_aware_present;
    int expected_per_monitor_calls;
    int expected_system_aware_calls;
    bool expect_error;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const DpiCase& c, std::ostream* out) {
    *out << c.name;
}

class DpiFallback : public StartupCalls, public ::testing::WithParamInterface<DpiCase> {};

TEST_P(DpiFallback, CallsTheFirstAvailableFunctionOnly) {
    const DpiCase& c = GetParam();
    // In the "both" case the per-monitor fake fails with E_ACCESSDENIED, yet the system-aware
    // count must stay 0: the fallback depends on which function is present, not on what it
    // returns.
    const auto error = set_dpi_awareness_with(
        c.per_monitor_present ? &fake_per_monitor : nullptr, "shcore missing",
        c.system_aware_present ? &fake_system_aware : nullptr, "user32 missing");
    EXPECT_EQ(calls.per_monitor, c.expected_per_monitor_calls);
    EXPECT_EQ(calls.system_aware, c.expected_system_aware_calls);
    if (c.expected_per_monitor_calls > 0) {
        EXPECT_EQ(calls.per_monitor_value, 2) << "per-monitor awareness is value 2";
    }
    // With neither function present, the message must carry both lookup errors, so neither cause
    // is lost.
    if (c.expect_error) {
        ASSERT_TRUE(error.has_value());
        EXPECT_NE(error->find("shcore missing"), std::string::npos);
        EXPECT_NE(error->find("user32 missing"), std::string::npos);
    } else {
        // A failing result code (E_ACCESSDENIED, FALSE) is still no error.
        EXPECT_EQ(error, std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DpiFallback,
                         ::testing::Values(DpiCase{"both", true, true, 1, 0, false},
                                           DpiCase{"only_per_monitor", true, false, 1, 0, false},
                                           DpiCase{"only_system_aware", false, true, 0, 1, false},
                                           DpiCase{"neither", false, false, 0, 0, true}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// The real calls, looked up in the system's DLLs.
TEST(StartupSystemCalls, RestartRegistrationIsMade) {
    EXPECT_EQ(platform::register_application_restart(), std::nullopt);
    // Where the restart manager answers, it must hold exactly what we registered.
    using GetSettingsFn = HRESULT(WINAPI*)(HANDLE, PWSTR, PDWORD, PDWORD);
    auto get_settings = reinterpret_cast<GetSettingsFn>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetApplicationRestartSettings")));
    if (get_settings == nullptr)
        return;
    // Both outputs are preset to wrong values, so the empty command and zero flags below must come
    // from the call. With a result other than S_OK there is nothing to compare and the test
    // passes.
    wchar_t command[1024] = L"not set";
    DWORD size = 1024;
    DWORD flags = 12345;
    if (get_settings(::GetCurrentProcess(), command, &size, &flags) == S_OK) {
        EXPECT_STREQ(command, L"");
        EXPECT_EQ(flags, 0u);
    }
}

TEST(StartupSystemCalls, DpiAwarenessCallReturnsWithoutError) {
    // Wine answers E_ACCESSDENIED (already per-monitor aware); that is not an error here.
    EXPECT_EQ(platform::set_dpi_awareness(), std::nullopt);
    EXPECT_EQ(platform::set_dpi_awareness(), std::nullopt) << "a second call is harmless";
    EXPECT_TRUE(::IsProcessDPIAware());
}

}  // namespace
}  // namespace corvale::platform::win32
