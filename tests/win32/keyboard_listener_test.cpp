#include "platform/keyboard_listener.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/app/hotkey.h"
#include "platform/win32/keyboard_listener_win32.h"

namespace corvale {
namespace {

using platform::KeyEvent;
using platform::win32::key_event_from_hook;
using platform::win32::key_name_for_vk;

struct VkCase {
    DWORD vk;
    DWORD flags;
    const char* name;
};

TEST(KeyNames, VirtualKeysMapToTheListenerNames) {
    const VkCase cases[] = {
        {VK_LCONTROL, 0, "ctrl_l"},
        {VK_RCONTROL, LLKHF_EXTENDED, "ctrl_r"},
        {VK_CONTROL, 0, "ctrl_l"},
        {VK_CONTROL, LLKHF_EXTENDED, "ctrl_r"},
        {VK_LMENU, 0, "alt_l"},
        {VK_RMENU, LLKHF_EXTENDED, "alt_r"},
        {VK_MENU, 0, "alt_l"},
        {VK_MENU, LLKHF_EXTENDED, "alt_r"},
        {VK_LSHIFT, 0, "shift"},
        {VK_RSHIFT, 0, "shift_r"},
        {VK_LWIN, LLKHF_EXTENDED, "cmd"},
        {VK_RWIN, LLKHF_EXTENDED, "cmd_r"},
        {VK_F1, 0, "f1"},
        {VK_F9, 0, "f9"},
        {VK_F12, 0, "f12"},
        {VK_F24, 0, "f24"},
        {'A', 0, "a"},
        {'G', 0, "g"},
        {'Z', 0, "z"},
        {'0', 0, "0"},
        {'9', 0, "9"},
        {VK_NUMPAD7, 0, "7"},
        {VK_SPACE, 0, "space"},
        {VK_TAB, 0, "tab"},
        {VK_RETURN, 0, "enter"},
        {VK_RETURN, LLKHF_EXTENDED, "enter"},
        {VK_ESCAPE, 0, "esc"},
        {VK_BACK, 0, "backspace"},
        {VK_DELETE, LLKHF_EXTENDED, "delete"},
        {VK_INSERT, LLKHF_EXTENDED, "insert"},
        {VK_HOME, 0, "home"},
        {VK_END, 0, "end"},
        {VK_PRIOR, 0, "page_up"},
        {VK_NEXT, 0, "page_down"},
        {VK_UP, 0, "up"},
        {VK_DOWN, 0, "down"},
        {VK_LEFT, 0, "left"},
        {VK_RIGHT, 0, "right"},
        {VK_CAPITAL, 0, "caps_lock"},
        {VK_NUMLOCK, 0, "num_lock"},
        {VK_SCROLL, 0, "scroll_lock"},
        {VK_SNAPSHOT, 0, "print_screen"},
        {VK_PAUSE, 0, "pause"},
        {VK_APPS, 0, "menu"},
        {VK_F24 + 1, 0, ""},
        {VK_VOLUME_UP, 0, ""},
    };
    for (const VkCase& c : cases) {
        EXPECT_EQ(key_name_for_vk(c.vk, c.flags), c.name) << "vk 0x" << std::hex << c.vk;
    }
}

TEST(KeyNames, EveryNameTheListenerReportsIsUsableInAHotkey) {
    // A name the combination parser does not know could never be part of a hotkey.
    for (DWORD vk = 1; vk < 256; ++vk) {
        const std::string name = key_name_for_vk(vk, 0);
        if (name.empty())
            continue;
        const std::string key = normalize_key(name);
        const std::string combo = key.size() == 1 ? key : "<" + key + ">";
        EXPECT_TRUE(parse_hotkey(combo).has_value()) << name << " from vk 0x" << std::hex << vk;
    }
}

TEST(KeyEvents, HookMessagesGivePressAndRelease) {
    const auto down = key_event_from_hook(WM_KEYDOWN, 'G', 0x22, 0);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->key, "g");
    EXPECT_TRUE(down->pressed);
    // Alt held turns key messages into their SYS variants.
    const auto sys_down = key_event_from_hook(WM_SYSKEYDOWN, VK_LMENU, 0x38, 0);
    ASSERT_TRUE(sys_down);
    EXPECT_EQ(sys_down->key, "alt_l");
    EXPECT_TRUE(sys_down->pressed);
    const auto sys_up = key_event_from_hook(WM_SYSKEYUP, 'G', 0x22, LLKHF_UP);
    ASSERT_TRUE(sys_up);
    EXPECT_FALSE(sys_up->pressed);
    const auto up = key_event_from_hook(WM_KEYUP, VK_RCONTROL, 0x1d, LLKHF_EXTENDED | LLKHF_UP);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->key, "ctrl_r");
    EXPECT_FALSE(up->pressed);

    EXPECT_FALSE(key_event_from_hook(WM_CHAR, 'G', 0x22, 0));
    EXPECT_FALSE(key_event_from_hook(WM_KEYDOWN, VK_VOLUME_UP, 0, LLKHF_EXTENDED));
    // The generic Shift code with the right-hand scan code is the right Shift.
    EXPECT_EQ(key_event_from_hook(WM_KEYDOWN, VK_SHIFT, 0x36, 0)->key, "shift_r");
    EXPECT_EQ(key_event_from_hook(WM_KEYDOWN, VK_SHIFT, 0x2a, 0)->key, "shift");
}

TEST(KeyEvents, PunctuationTakesTheLayoutCharacter) {
    // The keypad operators are the same on every layout.
    EXPECT_EQ(key_event_from_hook(WM_KEYDOWN, VK_MULTIPLY, 0x37, 0)->key, "*");
    EXPECT_EQ(key_event_from_hook(WM_KEYDOWN, VK_SUBTRACT, 0x4a, 0)->key, "-");
    EXPECT_EQ(key_event_from_hook(WM_KEYDOWN, VK_ADD, 0x4e, 0)->key, "+");
}

// What the hook delivers for Ctrl+Alt+G held with auto-repeat, then released.
std::vector<std::tuple<WPARAM, DWORD, DWORD, DWORD>> ctrl_alt_g_held() {
    return {
        {WM_KEYDOWN, VK_LCONTROL, 0x1d, 0},   {WM_SYSKEYDOWN, VK_LMENU, 0x38, 0},
        {WM_SYSKEYDOWN, 'G', 0x22, 0},        {WM_SYSKEYDOWN, 'G', 0x22, 0},
        {WM_SYSKEYDOWN, 'G', 0x22, 0},        {WM_SYSKEYUP, 'G', 0x22, LLKHF_UP},
        {WM_KEYUP, VK_LMENU, 0x38, LLKHF_UP}, {WM_KEYUP, VK_LCONTROL, 0x1d, LLKHF_UP},
    };
}

TEST(HookWiring, HookDataDrivesTheMatchersOncePerHold) {
    int fired = 0;
    HotkeyMatchers matchers([&] { ++fired; });
    matchers.rebuild("<ctrl>+<alt>+h");  // the default stays active beside it
    for (const auto& [message, vk, scan, flags] : ctrl_alt_g_held()) {
        if (auto event = key_event_from_hook(message, vk, scan, flags))
            matchers.feed(*event);
    }
    EXPECT_EQ(fired, 1);
    // Right-hand modifiers and a shifted capital G also make the default combination.
    for (const auto& [message, vk, scan, flags] :
         std::vector<std::tuple<WPARAM, DWORD, DWORD, DWORD>>{
             {WM_KEYDOWN, VK_RCONTROL, 0x1d, LLKHF_EXTENDED},
             {WM_SYSKEYDOWN, VK_RMENU, 0x38, LLKHF_EXTENDED},
             {WM_SYSKEYDOWN, VK_LSHIFT, 0x2a, 0},
             {WM_SYSKEYDOWN, 'G', 0x22, 0},
         }) {
        if (auto event = key_event_from_hook(message, vk, scan, flags))
            matchers.feed(*event);
    }
    EXPECT_EQ(fired, 2);
}

// Collects the listener's events from its thread.
class EventLog {
  public:
    void add(const KeyEvent& event) {
        std::lock_guard guard(lock_);
        events_.push_back(event);
        changed_.notify_all();
    }
    bool wait_for(size_t count, std::chrono::seconds limit) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, limit, [&] { return events_.size() >= count; });
    }
    size_t size() {
        std::lock_guard guard(lock_);
        return events_.size();
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<KeyEvent> events_;
};

TEST(KeyboardListener, HookThreadStartsAndStopsCleanly) {
    for (int round = 0; round < 3; ++round) {
        auto listener = platform::make_global_keyboard_listener();
        EXPECT_TRUE(listener->start([](const KeyEvent&) {}));
        EXPECT_TRUE(listener->start([](const KeyEvent&) {})) << "a second start is harmless";
        listener->stop();
        listener->stop();
    }
    auto never_started = platform::make_global_keyboard_listener();
    never_started->stop();
}

INPUT key_input(WORD vk, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

TEST(KeyboardListener, InjectedCtrlAltGFiresTheMatcherOnce) {
    std::atomic<int> fired{0};
    HotkeyMatchers matchers([&] { ++fired; });
    matchers.rebuild("<ctrl>+<alt>+g");
    EventLog log;
    auto listener = platform::make_global_keyboard_listener();
    ASSERT_TRUE(listener->start([&](const KeyEvent& event) {
        log.add(event);
        matchers.feed(event);
    }));

    std::vector<INPUT> inputs = {
        key_input(VK_LCONTROL, false), key_input(VK_LMENU, false), key_input('G', false),
        key_input('G', false),  // auto-repeat
        key_input('G', true),          key_input(VK_LMENU, true),  key_input(VK_LCONTROL, true),
    };
    const UINT sent = ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    ASSERT_EQ(sent, inputs.size());
    const bool delivered = log.wait_for(inputs.size(), std::chrono::seconds(20));
    listener->stop();
    if (!delivered && log.size() == 0) {
        GTEST_SKIP() << "this desktop delivers no injected keys to low-level hooks; the hook "
                        "data path is covered by HookWiring";
    }
    ASSERT_TRUE(delivered) << log.size() << " of " << inputs.size() << " events arrived";
    EXPECT_EQ(fired.load(), 1);
}

TEST(KeyboardListener, KeysAreObservedNotConsumed) {
    EventLog log;
    auto listener = platform::make_global_keyboard_listener();
    ASSERT_TRUE(listener->start([&](const KeyEvent& event) { log.add(event); }));
    INPUT down = key_input(VK_F7, false);
    ASSERT_EQ(::SendInput(1, &down, sizeof(INPUT)), 1u);
    const bool seen = log.wait_for(1, std::chrono::seconds(20));
    // A hook that swallowed the key would leave the system's key state untouched.
    bool reached_system = false;
    for (int i = 0; i < 400 && !reached_system; ++i) {
        reached_system = (::GetAsyncKeyState(VK_F7) & 0x8000) != 0;
        if (!reached_system)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    INPUT up = key_input(VK_F7, true);
    ::SendInput(1, &up, sizeof(INPUT));
    listener->stop();
    if (!seen)
        GTEST_SKIP() << "this desktop delivers no injected keys to low-level hooks";
    EXPECT_TRUE(reached_system);
}

}  // namespace
}  // namespace corvale
