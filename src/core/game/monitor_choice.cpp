/*
 * Turns the `capture_monitor` setting into a monitor index and builds the texts that describe it.
 * `resolve_monitor_index` takes a fixed number if the setting converts to one, and otherwise lets
 * `choose_monitor_auto` compare overlap areas. A fixed number is not checked against the monitor
 * list there; `capture_index` does that.
 */
#include "core/game/monitor_choice.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace corvale {

std::string monitor_label(int index, int width, int height) {
    return "Monitor " + std::to_string(index) + " (" + std::to_string(width) + "x" +
           std::to_string(height) + ")";
}

MonitorEntry make_monitor_entry(int index, int left, int top, int width, int height) {
    return MonitorEntry{index, left, top, width, height, monitor_label(index, width, height)};
}

long long overlap_area(const platform::WindowRect& a, const platform::WindowRect& b) {
    // Widened to 64 bits before subtracting and multiplying, since an area can exceed the range of
    // int.
    const long long left = std::max<long long>(a.left, b.left);
    const long long top = std::max<long long>(a.top, b.top);
    const long long right = std::min<long long>(a.right, b.right);
    const long long bottom = std::min<long long>(a.bottom, b.bottom);
    // Rectangles that merely touch share nothing. For (0, 0, 1920, 1080) and (1800, 100, 2600,
    // 700) the common part is 120 by 600, so 72000.
    if (right <= left || bottom <= top)
        return 0;
    return (right - left) * (bottom - top);
}

int choose_monitor_auto(const std::vector<MonitorEntry>& monitors,
                        const std::optional<platform::WindowRect>& window) {
    if (monitors.empty())
        return 1;
    if (monitors.size() == 1)
        return monitors.front().index;
    if (!window)
        return 1;
    int best_index = 1;
    // Starts below zero so that the first monitor is taken even when its overlap is 0.
    long long best_overlap = -1;
    for (const MonitorEntry& m : monitors) {
        const platform::WindowRect rect{m.left, m.top, m.left + m.width, m.top + m.height};
        const long long area = overlap_area(rect, *window);
        // Strictly greater, so the earlier monitor keeps a tie. With 1920x1080 monitors at left 0
        // and left 1920, a window from (1800, 100) to (2600, 700) scores 72000 and then 408000, so
        // the second wins.
        if (area > best_overlap) {
            best_overlap = area;
            best_index = m.index;
        }
    }
    return best_index;
}

std::optional<int> monitor_setting_number(const json& value) {
    if (value.is_number_integer()) {
        const auto n = value.get<long long>();
        // Checked while still 64 bits wide; narrowing first would turn a huge number into an
        // unrelated index.
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(n);
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // NaN, infinity and values beyond int must be turned away first, because converting them
        // to int is undefined. What remains loses its fraction: 2.9 gives 2.
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(d);  // truncates, as int() of a number does
    }
    if (!value.is_string())
        return std::nullopt;
    std::string text = value.get<std::string>();
    // Surrounding whitespace and one leading sign are allowed, like int("  3 ").
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos)
        return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // `from_chars` accepts a minus sign but not a plus, so the plus is skipped by hand.
    if (*begin == '+')
        ++begin;
    int number = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, number);
    // All of the text must be consumed, so "2nd" and "3.5" are refused, as are a lone "+" and
    // numbers too large for int.
    if (ec != std::errc() || ptr != end || begin == end)
        return std::nullopt;
    return number;
}

int resolve_monitor_index(const json& setting, const std::vector<MonitorEntry>& monitors,
                          const std::function<std::optional<platform::WindowRect>()>& window_rect) {
    std::optional<int> fixed;
    if (!(setting.is_string() && setting.get<std::string>() == "auto"))
        fixed = monitor_setting_number(setting);
    // Returned as it stands, even if no monitor in the list has that index.
    if (fixed)
        return *fixed;
    // With at most one monitor the window cannot change the answer, so it is not looked up.
    if (monitors.size() <= 1)
        return choose_monitor_auto(monitors, std::nullopt);
    // An empty function counts as no window, which makes the choice 1.
    return choose_monitor_auto(monitors, window_rect ? window_rect() : std::nullopt);
}

std::string label_for_index(const std::vector<MonitorEntry>& monitors, int index) {
    for (const MonitorEntry& m : monitors) {
        if (m.index == index)
            return m.label;
    }
    return "Unknown monitor";
}

int capture_index(const std::vector<MonitorEntry>& monitors, int index) {
    for (const MonitorEntry& m : monitors) {
        if (m.index == index)
            return index;
    }
    // Covers a fixed setting whose monitor is not in the list, for instance after it was
    // unplugged.
    return 1;
}

std::string capture_status_text(bool screen_on, const std::optional<std::string>& monitor_label) {
    if (!screen_on)
        return "SCREEN OFF";
    if (!monitor_label)
        return "UNKNOWN SCREEN";
    // Labels are ASCII; cut by code points anyway so a longer name never splits a character.
    std::string out;
    int count = 0;
    // `count` advances per character while `i` advances by its byte length, read from the lead
    // byte. "Monitor 1 (1920x1080)" has 21 characters and passes uncut.
    for (std::size_t i = 0; i < monitor_label->size() && count < 28; ++count) {
        std::size_t len = 1;
        const auto c = static_cast<unsigned char>((*monitor_label)[i]);
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        // `substr` stops at the end of the text, so a cut-off last character cannot read beyond
        // it.
        out.append(monitor_label->substr(i, len));
        i += len;
    }
    for (char& ch : out)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

}  // namespace corvale
