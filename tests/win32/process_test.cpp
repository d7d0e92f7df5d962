#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <thread>

#include "platform/process_info.h"
#include "platform/thread_name.h"

namespace corvale {
namespace {

TEST(ProcessInfo, ExecutablePathIsThisTestProgram) {
    const std::filesystem::path exe = platform::executable_path();
    EXPECT_TRUE(exe.is_absolute()) << exe.string();
    EXPECT_EQ(exe.filename(), "win32_platform_tests.exe");
    EXPECT_TRUE(std::filesystem::is_regular_file(exe));
}

TEST(ProcessInfo, EnvironmentVariableReachesTheOsAndTheRuntime) {
    // UTF-8 in, the same text out of both the OS block and getenv's copy.
    const std::string value = "C:\\Caf\xc3\xa9\\cacert.pem";
    platform::set_environment_variable("CORVALE_TEST_VARIABLE", value);

    wchar_t buffer[256] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"CORVALE_TEST_VARIABLE", buffer, 256);
    EXPECT_EQ(std::wstring(buffer, length), L"C:\\Caf\u00e9\\cacert.pem");
    const wchar_t* runtime = _wgetenv(L"CORVALE_TEST_VARIABLE");
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(std::wstring(runtime), L"C:\\Caf\u00e9\\cacert.pem");

    platform::set_environment_variable("CORVALE_TEST_VARIABLE", "second");
    EXPECT_STREQ(std::getenv("CORVALE_TEST_VARIABLE"), "second");
}

TEST(ThreadName, NameIsVisibleToTheSystem) {
    using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    auto get_description = reinterpret_cast<GetThreadDescriptionFn>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (get_description == nullptr)
        GTEST_SKIP() << "this system has no thread descriptions";
    std::wstring seen;
    std::thread worker([&] {
        platform::set_current_thread_name("ondrel-stream-cancel \xc3\xa9");
        PWSTR text = nullptr;
        if (SUCCEEDED(get_description(::GetCurrentThread(), &text)) && text != nullptr) {
            seen = text;
            ::LocalFree(text);
        }
    });
    worker.join();
    EXPECT_EQ(seen, L"ondrel-stream-cancel \u00e9");
}

}  // namespace
}  // namespace corvale
