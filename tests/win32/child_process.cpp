#include "child_process.h"

namespace corvale::win32_test {

namespace {

std::wstring quoted(const std::wstring& arg) {
    // The test arguments hold no quotes or trailing backslashes, so plain quoting is enough.
    return L"\"" + arg + L"\"";
}

std::wstring own_path() {
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH * 4);
    return std::wstring(buffer, length);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::wstring>& args, ChildOptions options) {
    const std::wstring exe = own_path();
    std::wstring command = quoted(exe) + L" --child";
    for (const std::wstring& arg : args)
        command += L" " + quoted(arg);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    DWORD flags = 0;
    if (options.without_standard_streams) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = nullptr;
        startup.hStdError = nullptr;
        flags |= DETACHED_PROCESS;
    }
    // Marks the child, so that a child without its mode refuses to run the whole suite.
    ::SetEnvironmentVariableW(L"CORVALE_WIN32_TEST_CHILD", L"1");
    PROCESS_INFORMATION info{};
    if (::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, flags, nullptr,
                         nullptr, &startup, &info)) {
        ::CloseHandle(info.hThread);
        process_ = info.hProcess;
    }
}

ChildProcess::~ChildProcess() {
    if (process_ != nullptr) {
        if (running())
            ::TerminateProcess(process_, 99);
        ::CloseHandle(process_);
    }
}

bool ChildProcess::running() const {
    return process_ != nullptr && ::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

int ChildProcess::wait(DWORD timeout_ms) {
    if (process_ == nullptr)
        return -1;
    if (::WaitForSingleObject(process_, timeout_ms) != WAIT_OBJECT_0) {
        ::TerminateProcess(process_, 99);
        ::WaitForSingleObject(process_, INFINITE);
        return -1;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    return static_cast<int>(code);
}

int run_child(const std::vector<std::wstring>& args, ChildOptions options) {
    ChildProcess child(args, options);
    return child.wait();
}

std::wstring unique_object_name(const std::wstring& what) {
    return L"Local\\CorvaleWin32Test." + std::to_wstring(::GetCurrentProcessId()) + L"." + what;
}

}  // namespace corvale::win32_test
