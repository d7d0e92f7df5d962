#pragma once
// The settings screens' reading of stored values: every key read defensively (a wrong type
// takes the default), numbers clamped to what the controls can show.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/config.h"
#include "core/game/monitor_choice.h"

namespace corvale {

inline constexpr double MIN_ALPHA = 0.5;
inline constexpr double MAX_ALPHA = 1.0;
inline constexpr int MIN_FONT_SIZE = 10;
inline constexpr int MAX_FONT_SIZE = 18;

inline constexpr std::string_view AUTO_MONITOR_CHOICE = "Auto-detect (recommended)";
inline constexpr std::string_view INVALID_HOTKEY_TEXT = "Invalid hotkey - not applied.";

std::string settings_text(const json& settings, const char* key, std::string_view fallback);
bool settings_flag(const json& settings, const char* key, bool fallback);

// Stored `alpha` clamped to 0.5..1; the default for a missing or non-numeric value.
double clamp_alpha(double value);
double settings_alpha(const json& settings);
// "93%"
std::string alpha_percent_text(double alpha);

// Nearest whole number (halves to even), clamped to 10..18.
int clamp_font_size(double value);
// Stored `font_size` (a number, or text holding one) clamped; the default otherwise.
int settings_font_size(const json& settings);

// The capture menu's entries: "Auto-detect (recommended)", then each monitor's label.
std::vector<std::string> capture_menu_entries(const std::vector<MonitorEntry>& monitors);
// The entry shown for the stored value: the automatic entry for "auto" or for a monitor that
// is no longer present.
std::string capture_menu_selection(const json& capture_monitor,
                                   const std::vector<MonitorEntry>& monitors);
// The value stored for a chosen entry: "auto" for the first or an unknown label, else the
// monitor's index as text.
std::string capture_value_for_entry(std::string_view entry,
                                    const std::vector<MonitorEntry>& monitors);

// A combination the player recorded or picked is usable as the overlay hotkey when the
// listener parses it and it holds at least one modifier and one other key.
bool usable_hotkey(std::string_view combo);

}  // namespace corvale
