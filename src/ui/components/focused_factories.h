#pragma once
// Factories for the shared controls: cards, buttons, navigation items and section headings.

#include <QString>
#include <QWidget>
#include <functional>
#include <string_view>

#include "core/app/config.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/focused_widgets.h"

namespace corvale {

// Fill FOCUSED_RAISED when raised else FOCUSED_PANEL_RAISED, corner radius min(radius, 12),
// 1 px FOCUSED_LINE outline.
FocusedFrame* glass_card(QWidget* master, bool raised = false, int radius = RADIUS_LG);

FocusedButton* icon_button(QWidget* master, const QString& text, std::function<void()> command,
                           bool danger = false, int size = 38);

// Left-aligned navigation item; its selection look comes from apply_nav_state.
FocusedButton* nav_button(QWidget* master, const QString& text, std::function<void()> command);
void apply_nav_state(FocusedButton* button, bool active,
                     std::string_view accent = DEFAULT_FOCUSED_ACCENT);

FocusedButton* pill_button(QWidget* master, const QString& text, std::function<void()> command = {},
                           bool active = false, std::string_view accent = DEFAULT_FOCUSED_ACCENT,
                           int width = 118);

// A transparent holder with the title and, only when given, the subtitle below it.
QWidget* section_heading(QWidget* master, const QString& title, const QString& subtitle = {});

}  // namespace corvale
