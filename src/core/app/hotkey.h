#pragma once
// Global hotkey matching: a combination such as "<ctrl>+<alt>+g" is parsed into a set of keys;
// a matcher fires once when all of them are held, whatever else is held and in any order.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/keyboard_listener.h"

namespace corvale {

using platform::KeyEvent;

// Parses a combination in the listener's syntax; absent when it does not parse.
std::optional<std::set<std::string>> parse_hotkey(std::string_view combo);

// Left/right variants of a modifier become the modifier; a letter becomes its lower case.
std::string normalize_key(std::string_view key);

class HotkeyMatcher {
  public:
    HotkeyMatcher(std::set<std::string> keys, std::function<void()> on_activate);

    void press(const std::string& key);
    void release(const std::string& key);
    const std::set<std::string>& keys() const { return keys_; }

  private:
    std::set<std::string> keys_;
    std::set<std::string> held_;
    std::function<void()> on_activate_;
};

// The user's matcher and, when the user's combination is not the default, a second matcher for
// the default. Rebuilt on the main thread while the listener thread feeds it, hence the lock.
class HotkeyMatchers {
  public:
    explicit HotkeyMatchers(std::function<void()> on_activate);

    // Rebuilds from `combo`; returns the combination in effect (the default when `combo` does
    // not parse).
    std::string rebuild(std::string_view combo);

    // Normalises the event and hands it to every matcher.
    void feed(const KeyEvent& event);

    bool has_fallback() const;
    size_t matcher_count() const;

  private:
    mutable std::mutex lock_;
    std::function<void()> on_activate_;
    std::unique_ptr<HotkeyMatcher> user_;
    std::unique_ptr<HotkeyMatcher> fallback_;
};

}  // namespace corvale
