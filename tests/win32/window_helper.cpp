// A second program for the foreground-window tests: one titled top-level window at a given place,
// kept until it is closed. Arguments: title left top width height. It gives up by itself after
// two minutes, so a test that died leaves nothing running.

#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cwchar>
#include <string>

namespace {

constexpr UINT_PTR GIVE_UP_TIMER = 1;
constexpr UINT GIVE_UP_MS = 120000;

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_TIMER:
            if (wparam == GIVE_UP_TIMER)
                DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (args == nullptr || count != 6)
        return 2;
    const std::wstring title = args[1];
    const int left = std::wcstol(args[2], nullptr, 10);
    const int top = std::wcstol(args[3], nullptr, 10);
    const int width = std::wcstol(args[4], nullptr, 10);
    const int height = std::wcstol(args[5], nullptr, 10);
    LocalFree(args);

    WNDCLASSW window_class{};
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"CorvaleTestHelperWindow";
    if (RegisterClassW(&window_class) == 0)
        return 3;
    HWND hwnd = CreateWindowExW(0, window_class.lpszClassName, title.c_str(),
                                WS_OVERLAPPEDWINDOW | WS_VISIBLE, left, top, width, height, nullptr,
                                nullptr, window_class.hInstance, nullptr);
    if (hwnd == nullptr)
        return 4;
    SetTimer(hwnd, GIVE_UP_TIMER, GIVE_UP_MS, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
