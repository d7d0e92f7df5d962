#include "core/account/settings_values.h"

#include <cmath>
#include <cstdlib>

#include "core/app/hotkey.h"

namespace corvale {

namespace {

const json* member(const json& settings, const char* key) {
    if (!settings.is_object())
        return nullptr;
    const auto found = settings.find(key);
    return found == settings.end() ? nullptr : &*found;
}

}  // namespace

std::string settings_text(const json& settings, const char* key, std::string_view fallback) {
    const json* v = member(settings, key);
    return v != nullptr && v->is_string() ? v->get<std::string>() : std::string(fallback);
}

bool settings_flag(const json& settings, const char* key, bool fallback) {
    const json* v = member(settings, key);
    return v != nullptr && v->is_boolean() ? v->get<bool>() : fallback;
}

double clamp_alpha(double value) {
    if (!std::isfinite(value))
        return DEFAULT_SETTINGS()["alpha"].get<double>();
    return std::min(MAX_ALPHA, std::max(MIN_ALPHA, value));
}

double settings_alpha(const json& settings) {
    const json* v = member(settings, "alpha");
    if (v == nullptr || !v->is_number())
        return DEFAULT_SETTINGS()["alpha"].get<double>();
    return clamp_alpha(v->get<double>());
}

std::string alpha_percent_text(double alpha) {
    return std::to_string(static_cast<int>(std::lround(clamp_alpha(alpha) * 100))) + "%";
}

int clamp_font_size(double value) {
    if (!std::isfinite(value))
        return DEFAULT_SETTINGS()["font_size"].get<int>();
    // nearbyint rounds halves to even in the default rounding mode.
    const double whole = std::nearbyint(std::min(1e6, std::max(-1e6, value)));
    return std::min(MAX_FONT_SIZE, std::max(MIN_FONT_SIZE, static_cast<int>(whole)));
}

int settings_font_size(const json& settings) {
    const json* v = member(settings, "font_size");
    if (v != nullptr && v->is_number())
        return clamp_font_size(v->get<double>());
    if (v != nullptr && v->is_string()) {
        const std::string text = v->get<std::string>();
        char* end = nullptr;
        const long n = std::strtol(text.c_str(), &end, 10);
        if (!text.empty() && end != nullptr && *end == '\0')
            return clamp_font_size(static_cast<double>(n));
    }
    return DEFAULT_SETTINGS()["font_size"].get<int>();
}

std::vector<std::string> capture_menu_entries(const std::vector<MonitorEntry>& monitors) {
    std::vector<std::string> out{std::string(AUTO_MONITOR_CHOICE)};
    for (const auto& m : monitors)
        out.push_back(m.label);
    return out;
}

std::string capture_menu_selection(const json& capture_monitor,
                                   const std::vector<MonitorEntry>& monitors) {
    if (const auto number = monitor_setting_number(capture_monitor))
        for (const auto& m : monitors)
            if (m.index == *number)
                return m.label;
    return std::string(AUTO_MONITOR_CHOICE);
}

std::string capture_value_for_entry(std::string_view entry,
                                    const std::vector<MonitorEntry>& monitors) {
    if (entry != AUTO_MONITOR_CHOICE)
        for (const auto& m : monitors)
            if (m.label == entry)
                return std::to_string(m.index);
    return "auto";
}

bool usable_hotkey(std::string_view combo) {
    const auto keys = parse_hotkey(combo);
    if (!keys)
        return false;
    static const std::set<std::string> modifiers = {"ctrl", "alt", "shift", "cmd", "alt_gr"};
    bool has_modifier = false;
    bool has_other = false;
    for (const auto& k : *keys)
        (modifiers.count(k) ? has_modifier : has_other) = true;
    return has_modifier && has_other;
}

}  // namespace corvale
