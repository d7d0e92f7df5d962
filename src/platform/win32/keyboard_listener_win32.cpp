// Global key observation through a low-level keyboard hook on its own thread. The hook only
// looks: every event is passed on with CallNextHookEx, so the game still gets its keys.

#include "platform/win32/keyboard_listener_win32.h"

#include <future>
#include <thread>

#include "platform/thread_name.h"

namespace corvale::platform {

namespace win32 {

std::string key_name_for_vk(DWORD vk, DWORD flags) {
    const bool extended = (flags & LLKHF_EXTENDED) != 0;
    if (vk >= 'A' && vk <= 'Z')
        return std::string(1, static_cast<char>(vk - 'A' + 'a'));
    if (vk >= '0' && vk <= '9')
        return std::string(1, static_cast<char>(vk));
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return std::string(1, static_cast<char>('0' + (vk - VK_NUMPAD0)));
    if (vk >= VK_F1 && vk <= VK_F24)
        return "f" + std::to_string(vk - VK_F1 + 1);
    switch (vk) {
        case VK_LCONTROL:
            return "ctrl_l";
        case VK_RCONTROL:
            return "ctrl_r";
        case VK_CONTROL:
            return extended ? "ctrl_r" : "ctrl_l";
        case VK_LMENU:
            return "alt_l";
        case VK_RMENU:
            return "alt_r";
        case VK_MENU:
            return extended ? "alt_r" : "alt_l";
        case VK_LSHIFT:
        case VK_SHIFT:
            return "shift";
        case VK_RSHIFT:
            return "shift_r";
        case VK_LWIN:
            return "cmd";
        case VK_RWIN:
            return "cmd_r";
        case VK_SPACE:
            return "space";
        case VK_TAB:
            return "tab";
        case VK_RETURN:
            return "enter";
        case VK_ESCAPE:
            return "esc";
        case VK_BACK:
            return "backspace";
        case VK_DELETE:
            return "delete";
        case VK_INSERT:
            return "insert";
        case VK_HOME:
            return "home";
        case VK_END:
            return "end";
        case VK_PRIOR:
            return "page_up";
        case VK_NEXT:
            return "page_down";
        case VK_UP:
            return "up";
        case VK_DOWN:
            return "down";
        case VK_LEFT:
            return "left";
        case VK_RIGHT:
            return "right";
        case VK_CAPITAL:
            return "caps_lock";
        case VK_NUMLOCK:
            return "num_lock";
        case VK_SCROLL:
            return "scroll_lock";
        case VK_SNAPSHOT:
            return "print_screen";
        case VK_PAUSE:
            return "pause";
        case VK_APPS:
            return "menu";
        default:
            return {};
    }
}

std::optional<KeyEvent> key_event_from_hook(WPARAM message, DWORD vk, DWORD scan_code,
                                            DWORD flags) {
    bool pressed = false;
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            pressed = true;
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            pressed = false;
            break;
        default:
            return std::nullopt;
    }
    // Right Shift has no extended bit; its scan code is the only way to tell it from the left.
    if (vk == VK_SHIFT && scan_code == 0x36)
        vk = VK_RSHIFT;
    std::string name = key_name_for_vk(vk, flags);
    if (name.empty()) {
        // Punctuation and keypad operators: the unshifted character of the current layout.
        const UINT ch = ::MapVirtualKeyW(vk, MAPVK_VK_TO_CHAR) & 0x7fffu;
        if (ch >= 0x21 && ch <= 0x7e) {
            name.assign(1, static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch));
        }
    }
    if (name.empty())
        return std::nullopt;
    return KeyEvent{std::move(name), pressed};
}

namespace {

class Win32KeyboardListener;

// The hook procedure runs on the thread that installed the hook, inside its GetMessage call.
thread_local Win32KeyboardListener* hook_owner = nullptr;

class Win32KeyboardListener final : public GlobalKeyboardListener {
  public:
    ~Win32KeyboardListener() override { stop(); }

    bool start(std::function<void(const KeyEvent&)> on_event) override {
        if (thread_.joinable())
            return true;
        on_event_ = std::move(on_event);
        std::promise<bool> installed;
        std::future<bool> result = installed.get_future();
        thread_ = std::thread([this, &installed] { loop(installed); });
        if (!result.get()) {
            thread_.join();
            return false;
        }
        return true;
    }

    void stop() override {
        if (!thread_.joinable())
            return;
        // The thread's queue exists before start() returns, so the message cannot be lost.
        ::PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
        thread_.join();
        thread_id_ = 0;
    }

  private:
    void loop(std::promise<bool>& installed) {
        set_current_thread_name("keyboard-listener");
        thread_id_ = ::GetCurrentThreadId();
        MSG msg;
        // Creates this thread's message queue.
        ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        hook_owner = this;
        HHOOK hook = ::SetWindowsHookExW(WH_KEYBOARD_LL, &Win32KeyboardListener::hook_proc,
                                         ::GetModuleHandleW(nullptr), 0);
        installed.set_value(hook != nullptr);
        if (hook == nullptr)
            return;
        // Blocks until a message arrives: the hook is called from inside GetMessage.
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::UnhookWindowsHookEx(hook);
        hook_owner = nullptr;
    }

    static LRESULT CALLBACK hook_proc(int code, WPARAM wparam, LPARAM lparam) {
        if (code == HC_ACTION && hook_owner != nullptr && hook_owner->on_event_) {
            const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
            if (auto event =
                    key_event_from_hook(wparam, info->vkCode, info->scanCode, info->flags)) {
                // An exception must not unwind through the system's hook dispatch.
                try {
                    hook_owner->on_event_(*event);
                } catch (...) {
                }
            }
        }
        return ::CallNextHookEx(nullptr, code, wparam, lparam);
    }

    std::function<void(const KeyEvent&)> on_event_;
    std::thread thread_;
    DWORD thread_id_ = 0;
};

}  // namespace

}  // namespace win32

std::unique_ptr<GlobalKeyboardListener> make_global_keyboard_listener() {
    return std::make_unique<win32::Win32KeyboardListener>();
}

}  // namespace corvale::platform
