#pragma once
// Small builders shared by the settings tabs, the onboarding dialog and the tour card.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <string_view>

#include "ui/components/focused_widgets.h"

namespace corvale::settings_ui {

// TEXT_MAIN, Segoe UI 13 bold.
QLabel* section_title(QWidget* parent, const QString& text);
// Dim text wrapped at `wrap` logical pixels.
QLabel* note(QWidget* parent, const QString& text, double points = 10, bool italic = false,
             int wrap = 360);
FocusedButton* accent_button(QWidget* parent, const QString& text, std::string_view accent,
                             int width, std::function<void()> command);
// CARD_BG with a BORDER_SUBTLE outline and dim text.
FocusedButton* card_button(QWidget* parent, const QString& text, std::function<void()> command,
                           int width = 0, int height = 30);
// Transparent with a BORDER_SUBTLE outline and red text.
FocusedButton* danger_button(QWidget* parent, const QString& text, std::function<void()> command,
                             int width = 120);
QCheckBox* switch_box(QWidget* parent, const QString& text, bool checked, std::string_view accent);
QComboBox* option_menu(QWidget* parent, int width, std::string_view accent);
QWidget* rule(QWidget* parent);
void set_status(QLabel* label, const QString& text, const QColor& color);
// The wheel scrolls the page over a slider or menu that does not have the keyboard, so a
// control passing under the pointer while the page scrolls keeps its value.
void pass_wheel_to_page(QWidget* control);
// Puts `tab` filling `parent` with a scrollable frame over all of it; returns the column of the
// frame's content, where the tab lays out its rows.
QVBoxLayout* scrolled_tab_column(QWidget* tab, QWidget* parent);

}  // namespace corvale::settings_ui
