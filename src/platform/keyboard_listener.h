#pragma once
// Observes key presses and releases system-wide without consuming them, on its own thread.

#include <functional>
#include <memory>
#include <string>

namespace corvale::platform {

// `key` is a named key ("ctrl_l", "ctrl_r", "alt_l", "alt_r", "alt_gr", "shift", "shift_r",
// "cmd", "f1"…"f24", "space", "tab", "enter", "esc", …) or the character of a printable key.
struct KeyEvent {
    std::string key;
    bool pressed = true;
};

class GlobalKeyboardListener {
  public:
    virtual ~GlobalKeyboardListener() = default;
    // Starts the listener thread; `on_event` runs on that thread. False when it cannot start.
    virtual bool start(std::function<void(const KeyEvent&)> on_event) = 0;
    // Stops the thread and waits for it; safe to call twice or without start.
    virtual void stop() = 0;
};

std::unique_ptr<GlobalKeyboardListener> make_global_keyboard_listener();

}  // namespace corvale::platform
