// GoogleTest entry point. With "--child <mode> ..." the program instead plays a second process
// for the tests that need one (win32_test_children.cpp).

#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvale::win32_test {
int run_child_mode(const std::vector<std::wstring>& args);
}

int main(int argc, char** argv) {
    int wide_count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &wide_count);
    if (wide != nullptr && wide_count >= 3 && std::wstring(wide[1]) == L"--child") {
        const std::vector<std::wstring> args(wide + 2, wide + wide_count);
        ::LocalFree(wide);
        return corvale::win32_test::run_child_mode(args);
    }
    if (wide != nullptr)
        ::LocalFree(wide);
    // A child started without its mode must never run the suite (and start children itself).
    if (::GetEnvironmentVariableW(L"CORVALE_WIN32_TEST_CHILD", nullptr, 0) != 0)
        return 3;
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
