#pragma once
// The one interface scale, derived from the text-size setting. Every logical size and font of
// the program goes through scaled() / scaled_font(), so changing the setting resizes the UI.

#include <QFont>
#include <QSize>
#include <string_view>
#include <utility>

#include "core/app/config.h"

namespace corvale {

inline constexpr int BASE_UI_TEXT_SIZE = 13;
inline constexpr double MIN_UI_WIDGET_SCALE = 0.9;
inline constexpr double MAX_UI_WIDGET_SCALE = 1.2;

// 10 gives 0.9, 13 gives 1.0, 18 gives 1.2, linear in between on each side. The size is taken
// as a whole number and clamped to 10..18 first.
double _ui_scale_for_text_size(double font_size);
// The stored setting, read defensively: a number, or a string holding a whole number; anything
// else counts as the base size.
double _ui_scale_for_text_size(const json& font_size);

// (round(width x scale), round(height x scale)) for fixed-size dialogs.
std::pair<int, int> _scaled_dialog_dimensions(int width, int height, const json& font_size);

// The process-wide scale every widget uses (1.0 until the controller sets it at start-up).
double ui_scale();
void set_ui_scale(double scale);

// A logical size in pixels at the current scale, rounded half to even.
int scaled(double logical);
QSize scaled(int width, int height);

// A font of `family` at `points` scaled by the current scale.
QFont scaled_font(std::string_view family, double points, bool bold = false);

}  // namespace corvale
