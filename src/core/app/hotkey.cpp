/*
 * Turns a combination text into a set of key names and calls a function when all of them are held.
 * The matchers compare plain strings, so the names from parse_hotkey and those from normalize_key
 * have to agree in spelling. HotkeyMatchers::rebuild swaps new matchers in under lock_, and feed
 * passes events on under the same lock. The activation function therefore runs with that lock held
 * and must not call back into the same HotkeyMatchers, since one thread cannot lock a std::mutex
 * twice.
 */
#include "core/app/hotkey.h"

#include <array>
#include <cctype>

#include "core/app/config.h"

namespace corvale {

namespace {

// Named keys the listener can report, in the combination syntax.
bool is_known_named_key(const std::string& name) {
    static const std::set<std::string> names = {
        "alt",      "alt_gr",      "ctrl",         "shift",  "cmd",    "space", "tab",
        "enter",    "esc",         "backspace",    "delete", "insert", "home",  "end",
        "page_up",  "page_down",   "up",           "down",   "left",   "right", "caps_lock",
        "num_lock", "scroll_lock", "print_screen", "pause",  "menu"};
    if (names.count(name) != 0)
        return true;
    // Function keys f1 to f24: "f12" passes, "f25" is refused by the range. At most two digits
    // reach std::stoi, so it cannot throw.
    if (name.size() >= 2 && name[0] == 'f') {
        const std::string digits = name.substr(1);
        if (digits.size() <= 2 && std::isdigit(static_cast<unsigned char>(digits[0])) &&
            (digits.size() == 1 || std::isdigit(static_cast<unsigned char>(digits[1])))) {
            const int n = std::stoi(digits);
            return n >= 1 && n <= 24;
        }
    }
    return false;
}

std::string to_lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// Cuts the text at each plus sign and checks every part, so "<Ctrl>+<Alt>+G" gives {alt, ctrl, g}.
// An empty text, or a plus at either end, yields an empty part and so no result.
std::optional<std::set<std::string>> parse_hotkey(std::string_view combo) {
    std::set<std::string> keys;
    size_t start = 0;
    while (true) {
        const size_t plus = combo.find('+', start);
        const std::string_view part = combo.substr(
            start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
        std::string key;
        if (part.size() >= 3 && part.front() == '<' && part.back() == '>') {
            key = to_lower_ascii(part.substr(1, part.size() - 2));
            if (!is_known_named_key(key))
                return std::nullopt;
        } else if (part.size() == 1 && std::isgraph(static_cast<unsigned char>(part[0]))) {
            key = to_lower_ascii(part);
        } else {
            return std::nullopt;  // empty part, unknown word or a non-ASCII byte
        }
        // Names are in lower case by now, so "G+g" counts as a repeat.
        if (!keys.insert(key).second)
            return std::nullopt;  // the same key twice
        if (plus == std::string_view::npos)
            break;
        start = plus + 1;
    }
    return keys;
}

std::string normalize_key(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> sided = {{
        {"ctrl_l", "ctrl"},
        {"ctrl_r", "ctrl"},
        {"alt_l", "alt"},
        {"alt_r", "alt"},
        {"shift_l", "shift"},
        {"shift_r", "shift"},
        {"cmd_l", "cmd"},
        {"cmd_r", "cmd"},
        {"alt_gr", "alt_gr"},
    }};
    for (const auto& [from, to] : sided) {
        if (key == from)
            return std::string(to);
    }
    // "G" has to become "g", the form parse_hotkey stores; longer names pass unchanged.
    if (key.size() == 1)
        return to_lower_ascii(key);
    return std::string(key);
}

HotkeyMatcher::HotkeyMatcher(std::set<std::string> keys, std::function<void()> on_activate)
    : keys_(std::move(keys)), on_activate_(std::move(on_activate)) {}

void HotkeyMatcher::press(const std::string& key) {
    if (keys_.count(key) == 0)
        return;
    if (!held_.insert(key).second)
        return;  // auto-repeat of a held key
    // held_ only takes keys from keys_, so equal sizes mean equal sets. For {ctrl, g}, ctrl gives
    // 1 of 2 and g completes it; firing again needs a release and a new press.
    if (held_.size() == keys_.size() && on_activate_)
        on_activate_();
}

void HotkeyMatcher::release(const std::string& key) {
    held_.erase(key);
}

HotkeyMatchers::HotkeyMatchers(std::function<void()> on_activate)
    : on_activate_(std::move(on_activate)) {}

// DEFAULT_HOTKEY itself must parse, because its key set is taken as present below. New matchers
// start with nothing held, so keys kept down across a rebuild count only when another press
// arrives.
std::string HotkeyMatchers::rebuild(std::string_view combo) {
    std::string effective(combo);
    auto keys = parse_hotkey(effective);
    if (!keys) {
        effective = std::string(DEFAULT_HOTKEY);
        keys = parse_hotkey(effective);
    }
    auto user = std::make_unique<HotkeyMatcher>(*keys, on_activate_);
    // Compared as key sets: "<alt>+<ctrl>+g" is the default too, and two matchers for the same
    // keys would open the panel twice per press.
    const std::set<std::string> default_keys = *parse_hotkey(DEFAULT_HOTKEY);
    std::unique_ptr<HotkeyMatcher> fallback;
    if (*keys != default_keys) {
        fallback = std::make_unique<HotkeyMatcher>(default_keys, on_activate_);
    }
    // Both pointers change in one locked step, so feed cannot meet a matcher that is being
    // destroyed.
    std::lock_guard guard(lock_);
    user_ = std::move(user);
    fallback_ = std::move(fallback);
    return effective;
}

void HotkeyMatchers::feed(const KeyEvent& event) {
    const std::string key = normalize_key(event.key);
    std::lock_guard guard(lock_);
    for (HotkeyMatcher* matcher : {user_.get(), fallback_.get()}) {
        // Before the first rebuild both are null and the event has no effect.
        if (matcher == nullptr)
            continue;
        if (event.pressed) {
            matcher->press(key);
        } else {
            matcher->release(key);
        }
    }
}

bool HotkeyMatchers::has_fallback() const {
    std::lock_guard guard(lock_);
    return fallback_ != nullptr;
}

size_t HotkeyMatchers::matcher_count() const {
    std::lock_guard guard(lock_);
    return (user_ ? 1 : 0) + (fallback_ ? 1 : 0);
}

}  // namespace corvale
