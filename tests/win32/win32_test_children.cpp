// The child-process side of the tests: each mode reports through its exit code.

#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "child_modes.h"
#include "platform/console.h"
#include "platform/single_instance.h"

namespace corvale::win32_test {

namespace {

int single_instance_code(platform::SingleInstanceStatus status) {
    return CHILD_SINGLE_INSTANCE_BASE + static_cast<int>(status);
}

// Takes the mutex, tells the parent, and keeps it until the parent says to let go.
int hold_single_instance(const std::wstring& ready_name, const std::wstring& release_name) {
    HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, ready_name.c_str());
    HANDLE release = ::OpenEventW(SYNCHRONIZE, FALSE, release_name.c_str());
    if (ready == nullptr || release == nullptr)
        return CHILD_SETUP_FAILED;
    const platform::SingleInstanceResult result = platform::acquire_single_instance({});
    ::SetEvent(ready);
    if (::WaitForSingleObject(release, 60000) != WAIT_OBJECT_0)
        return CHILD_SETUP_FAILED;
    return single_instance_code(result.status);
}

// Started without standard handles: must see none, redirect into `log_file`, and get every
// finished line into the file even though the process is then killed without any flushing.
int redirect_console(const std::wstring& log_file) {
    if (platform::standard_streams_available())
        return CHILD_STREAMS_UNEXPECTEDLY_AVAILABLE;
    if (auto error = platform::redirect_standard_streams(log_file)) {
        // The parent shows this beside the failure: the child has no other output.
        if (FILE* note = _wfopen((log_file + L".error").c_str(), L"wb")) {
            std::fputs(error->c_str(), note);
            std::fclose(note);
        }
        return CHILD_REDIRECT_FAILED;
    }
    std::printf("first line \xc3\xa9\xe2\x9c\x93\n");
    std::fprintf(stderr, "second line on stderr\n");
    std::cout << "third line through iostream" << std::endl;
    std::cerr << "fourth line through cerr\n";
    DWORD written = 0;
    const char raw[] = "fifth line through the OS handle\n";
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), raw, sizeof raw - 1, &written, nullptr);
    ::TerminateProcess(::GetCurrentProcess(), CHILD_OK);
    return CHILD_SETUP_FAILED;
}

}  // namespace

int run_child_mode(const std::vector<std::wstring>& args) {
    const std::wstring& mode = args.at(0);
    if (mode == L"single-instance")
        return single_instance_code(platform::acquire_single_instance({}).status);
    if (mode == L"hold-single-instance" && args.size() == 3)
        return hold_single_instance(args[1], args[2]);
    if (mode == L"redirect-console" && args.size() == 2)
        return redirect_console(args[1]);
    return CHILD_UNKNOWN_MODE;
}

}  // namespace corvale::win32_test
