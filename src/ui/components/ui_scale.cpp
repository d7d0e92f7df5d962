/*
 * Turns the text-size setting into a scale factor and applies the current factor to sizes and
 * fonts. The factor is one process-wide atomic; sizes read it at the moment of the call, so
 * results computed earlier do not follow a later change.
 */
#include "ui/components/ui_scale.h"

#include <QString>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>

namespace corvale {

namespace {

std::atomic<double> g_scale{1.0};

}  // namespace

double _ui_scale_for_text_size(double font_size) {
    // Fractions are cut, so 13.9 counts as 13. Size 11 gives 1 - 2/3 x 0.1, about 0.933; size 16
    // gives 1 + 3/5 x 0.2 = 1.12.
    double whole = std::isfinite(font_size) ? std::trunc(font_size) : BASE_UI_TEXT_SIZE;
    whole = std::clamp(whole, 10.0, 18.0);
    if (whole <= BASE_UI_TEXT_SIZE) {
        const double progress = (BASE_UI_TEXT_SIZE - whole) / 3.0;
        return 1.0 - progress * (1.0 - MIN_UI_WIDGET_SCALE);
    }
    const double progress = (whole - BASE_UI_TEXT_SIZE) / 5.0;
    return 1.0 + progress * (MAX_UI_WIDGET_SCALE - 1.0);
}

double _ui_scale_for_text_size(const json& font_size) {
    if (font_size.is_number())
        return _ui_scale_for_text_size(font_size.get<double>());
    if (font_size.is_string()) {
        const std::string& text = font_size.get_ref<const std::string&>();
        int value = 0;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, value);
        // The whole string must be digits: "14" counts, "14px" does not.
        if (ec == std::errc() && ptr == end)
            return _ui_scale_for_text_size(double(value));
    }
    return 1.0;
}

std::pair<int, int> _scaled_dialog_dimensions(int width, int height, const json& font_size) {
    // Uses the given setting, not the process-wide scale.
    const double scale = _ui_scale_for_text_size(font_size);
    return {int(std::nearbyint(width * scale)), int(std::nearbyint(height * scale))};
}

double ui_scale() {
    return g_scale.load(std::memory_order_relaxed);
}

void set_ui_scale(double scale) {
    // Zero, negative or non-finite values leave the old scale in place.
    if (std::isfinite(scale) && scale > 0)
        g_scale.store(scale, std::memory_order_relaxed);
}

int scaled(double logical) {
    return int(std::nearbyint(logical * ui_scale()));
}

QSize scaled(int width, int height) {
    return {scaled(width), scaled(height)};
}

QFont scaled_font(std::string_view family, double points, bool bold) {
    QFont font(QString::fromUtf8(family.data(), qsizetype(family.size())));
    font.setPointSizeF(std::max(1.0, points * ui_scale()));
    font.setBold(bold);
    return font;
}

}  // namespace corvale
