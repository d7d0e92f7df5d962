#pragma once
// Runs this test program again as a child process in one of its helper modes (win32_test_main).

#include <windows.h>

#include <string>
#include <vector>

namespace corvale::win32_test {

struct ChildOptions {
    // The child gets no standard handles and no console, like a program started from Explorer.
    bool without_standard_streams = false;
};

class ChildProcess {
  public:
    ChildProcess(const std::vector<std::wstring>& args, ChildOptions options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return process_ != nullptr; }
    bool running() const;
    // The exit code, or -1 when the child did not end within the time-out (it is then killed).
    int wait(DWORD timeout_ms = 60000);

  private:
    HANDLE process_ = nullptr;
};

// Runs a child to its end and returns its exit code (-1 on time-out or when it cannot start).
int run_child(const std::vector<std::wstring>& args, ChildOptions options = {});

// Name of a kernel object private to this test process.
std::wstring unique_object_name(const std::wstring& what);

}  // namespace corvale::win32_test
