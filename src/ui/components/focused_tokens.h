#pragma once
// The "Focused" colour tokens, spacing and control sizes shared by every window.

#include <QColor>
#include <QString>
#include <string_view>

namespace corvale {

inline constexpr std::string_view FOCUSED_SHELL = "#10131B";
inline constexpr std::string_view FOCUSED_RAISED = "#151925";
inline constexpr std::string_view FOCUSED_PANEL = "#0C0F16";
inline constexpr std::string_view FOCUSED_PANEL_RAISED = "#121622";
inline constexpr std::string_view FOCUSED_LINE = "#242735";
inline constexpr std::string_view FOCUSED_ACTIVE = "#241D36";
inline constexpr std::string_view FOCUSED_ACTIVE_HOVER = "#2B2242";
inline constexpr std::string_view FOCUSED_TOOLTIP = "#242938";

inline constexpr std::string_view FOCUSED_DANGER_HOVER = "#4A2538";
inline constexpr std::string_view FOCUSED_DANGER_TEXT = "#FF8A9A";
inline constexpr std::string_view FOCUSED_NAV_HOVER = "#1A1E29";
inline constexpr std::string_view FOCUSED_NAV_ACTIVE_OUTLINE = "#5A498B";
inline constexpr std::string_view FOCUSED_PILL_ACTIVE = "#352568";
inline constexpr std::string_view DEFAULT_FOCUSED_ACCENT = "#8B6BFF";
inline constexpr int ACCENT_GRADIENT_END_R = 25;
inline constexpr int ACCENT_GRADIENT_END_G = 220;
inline constexpr int ACCENT_GRADIENT_END_B = 232;

inline constexpr int SPACE_1 = 4;
inline constexpr int SPACE_2 = 8;
inline constexpr int SPACE_3 = 12;
inline constexpr int SPACE_4 = 16;
inline constexpr int SPACE_5 = 18;
inline constexpr int CONTROL_SM = 30;
inline constexpr int CONTROL_MD = 31;
inline constexpr int CONTROL_LG = 42;

// The single horizontal-ellipsis character.
inline constexpr std::string_view ELLIPSIS = "\u2026";

// "transparent" or a "#RRGGBB" colour; anything unreadable is transparent.
inline QColor qcolor(std::string_view value) {
    if (value == "transparent")
        return QColor(Qt::transparent);
    const QColor c(QString::fromUtf8(value.data(), qsizetype(value.size())));
    return c.isValid() ? c : QColor(Qt::transparent);
}

inline QString qstr(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace corvale
