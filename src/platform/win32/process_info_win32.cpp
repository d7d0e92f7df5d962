#include <windows.h>

#include <cstdlib>
#include <vector>

#include "platform/process_info.h"
#include "platform/win32/win32_text.h"

namespace corvale::platform {

std::filesystem::path executable_path() {
    // MAX_PATH is not a limit for long-path-aware processes: grow until the name fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    // Paths are at most 32767 characters; the last round has room for that.
    while (buffer.size() <= 2 * 32768) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size())
            return std::filesystem::path(std::wstring(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
    return {};
}

std::filesystem::path home_folder() {
    for (const wchar_t* name : {L"HOME", L"USERPROFILE"}) {
        if (const wchar_t* value = _wgetenv(name))
            return std::filesystem::path(value);
    }
    return {};
}

void set_environment_variable(const std::string& name, const std::string& value) {
    const std::wstring wide_name = win32::to_wide(name);
    const std::wstring wide_value = win32::to_wide(value);
    // Both copies: the process block for the OS and child processes, the C runtime's for
    // getenv() callers such as libraries that read their settings at load time.
    ::SetEnvironmentVariableW(wide_name.c_str(), wide_value.c_str());
    _wputenv_s(wide_name.c_str(), wide_value.c_str());
}

void unset_environment_variable(const std::string& name) {
    const std::wstring wide_name = win32::to_wide(name);
    ::SetEnvironmentVariableW(wide_name.c_str(), nullptr);
    _wputenv_s(wide_name.c_str(), L"");  // an empty value removes it from the runtime's copy
}

}  // namespace corvale::platform
