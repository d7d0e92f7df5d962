// Foreground window and process through user32 and kernel32. Every call is best-effort: a
// failure gives the empty value.

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "platform/window_utils.h"

namespace corvale::platform {

namespace {

// UTF-16 from another program may hold unpaired surrogates; they become U+FFFD.
std::string to_utf8(const wchar_t* text, int length) {
    if (length <= 0)
        return "";
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return "";
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

std::string trim(const std::string& text) {
    const char* ws = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(ws);
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(ws) - first + 1);
}

DWORD foreground_process_id() {
    HWND hwnd = GetForegroundWindow();
    if (hwnd == nullptr)
        return 0;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

// The case-folded full executable path of the foreground window's process.
std::wstring foreground_process_path_lower() {
    const DWORD pid = foreground_process_id();
    if (pid == 0)
        return L"";
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr)
        return L"";
    std::vector<wchar_t> buffer(32768);
    DWORD size = static_cast<DWORD>(buffer.size());
    std::wstring path;
    if (QueryFullProcessImageNameW(process, 0, buffer.data(), &size) && size > 0)
        path.assign(buffer.data(), size);
    CloseHandle(process);
    if (!path.empty())
        CharLowerBuffW(path.data(), static_cast<DWORD>(path.size()));
    return path;
}

}  // namespace

std::string get_active_window_title() {
    HWND hwnd = GetForegroundWindow();
    if (hwnd == nullptr)
        return "";
    const int length = GetWindowTextLengthW(hwnd);
    if (length <= 0)
        return "";
    std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(hwnd, buffer.data(), length + 1);
    return trim(to_utf8(buffer.data(), copied));
}

std::string get_active_process_name() {
    const std::wstring path = foreground_process_path_lower();
    const auto slash = path.find_last_of(L"\\/");
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    return to_utf8(name.c_str(), static_cast<int>(name.size()));
}

std::string get_active_process_path() {
    const std::wstring path = foreground_process_path_lower();
    return to_utf8(path.c_str(), static_cast<int>(path.size()));
}

bool is_own_process_foreground() {
    const DWORD pid = foreground_process_id();
    return pid != 0 && pid == GetCurrentProcessId();
}

ForegroundOwner get_foreground_owner() {
    HWND hwnd = GetForegroundWindow();
    // Between two activations Windows briefly has no foreground window at all.
    if (hwnd == nullptr || hwnd == GetDesktopWindow() || hwnd == GetShellWindow())
        return ForegroundOwner::nobody;
    wchar_t name[32] = {};
    if (GetClassNameW(hwnd, name, 32) > 0 &&
        (std::wcscmp(name, L"WorkerW") == 0 || std::wcscmp(name, L"Progman") == 0))
        return ForegroundOwner::nobody;  // the desktop behind the icons
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == 0)
        return ForegroundOwner::nobody;
    return pid == GetCurrentProcessId() ? ForegroundOwner::own_process
                                        : ForegroundOwner::other_process;
}

std::optional<WindowRect> get_active_window_rect() {
    HWND hwnd = GetForegroundWindow();
    if (hwnd == nullptr)
        return std::nullopt;
    RECT rect{};
    if (GetWindowRect(hwnd, &rect) == 0)
        return std::nullopt;
    return WindowRect{static_cast<std::int32_t>(rect.left), static_cast<std::int32_t>(rect.top),
                      static_cast<std::int32_t>(rect.right),
                      static_cast<std::int32_t>(rect.bottom)};
}

void force_foreground_and_free_mouse(std::uintptr_t window_handle) {
    // A game may have confined the cursor to its window; the overlay needs it free.
    ClipCursor(nullptr);
    HWND target = reinterpret_cast<HWND>(window_handle);
    if (target == nullptr)
        return;
    HWND foreground = GetForegroundWindow();
    if (foreground == target)
        return;
    // Windows only lets the thread that owns the foreground hand it over, so borrow its input
    // state for the moment of the switch.
    const DWORD foreground_thread =
        foreground != nullptr ? GetWindowThreadProcessId(foreground, nullptr) : 0;
    const DWORD current_thread = GetCurrentThreadId();
    const bool attached = foreground_thread != 0 && foreground_thread != current_thread &&
                          AttachThreadInput(foreground_thread, current_thread, TRUE) != 0;
    SetForegroundWindow(target);
    BringWindowToTop(target);
    SetFocus(target);
    if (attached)
        AttachThreadInput(foreground_thread, current_thread, FALSE);
}

}  // namespace corvale::platform
