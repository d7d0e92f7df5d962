#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cstdlib>
#include <string>

#include "platform/browser_choice.h"
#include "platform/win32/win32_text.h"

namespace corvale::platform {

namespace {

bool file_exists_w(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.wstring().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// "program" "url": the URL has no quotes or spaces (is_openable_web_url), so it stays one
// argument.
bool start_browser(const std::filesystem::path& program, const std::string& url) {
    std::wstring command = L"\"" + program.wstring() + L"\" \"" + win32::to_wide(url) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const std::wstring exe = program.wstring();
    if (!::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                          nullptr, nullptr, &startup, &info))
        return false;
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return true;
}

bool open_with_default(const std::string& url) {
    const std::wstring wide = win32::to_wide(url);
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

std::string local_app_data() {
    const DWORD size = ::GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    const DWORD written = ::GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), size);
    value.resize(written);
    return win32::to_utf8(value);
}

}  // namespace

const BrowserSystem& native_browser_system() {
    static const BrowserSystem system = [] {
        BrowserSystem s;
        s.file_exists = file_exists_w;
        s.start = start_browser;
        s.open_default = open_with_default;
        // The per-user folder is read once, when the links are first opened.
        s.candidates = [per_user = local_app_data()](const std::string& key) {
            return windows_browser_candidates(key, per_user);
        };
        return s;
    }();
    return system;
}

}  // namespace corvale::platform
