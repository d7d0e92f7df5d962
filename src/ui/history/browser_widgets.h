#pragma once
// Pieces both browsers build from: the page header, the game menu, cards and their buttons.

#include <QComboBox>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "core/app/config.h"
#include "ui/components/focused_widgets.h"

namespace corvale {

// Runs `fn` once the click being handled is over: leaving a page destroys the button pressed.
void after_click(std::function<void()> fn);
// After the click: `on_done` (leaving the page), then `then(item)`. Takes copies, as leaving may
// destroy the page that holds them.
void leave_then(std::function<void()> on_done, std::function<void(const json&)> then, json item);

// "All games" followed by `games`; `width` logical pixels.
QComboBox* browser_game_menu(QWidget* parent, int width, const std::string& accent,
                             const std::vector<std::string>& games = {});
void fill_game_menu(QComboBox* menu, const std::vector<std::string>& games);
// The menu's game filter: "" for "All games".
std::string game_menu_filter(const QComboBox* menu);

// Kicker, title and subtitle at the left, "Done" at the right; returns the row, whose layout
// is a QHBoxLayout the caller may add to (before the Done button, index count() - 1).
QWidget* browser_header(QWidget* parent, const QString& kicker, const QString& title,
                        const QString& subtitle, std::function<void()> on_done);

// A card: fill FOCUSED_PANEL_RAISED, radius 11, 1 px FOCUSED_LINE.
FocusedFrame* browser_card(QWidget* parent);

FocusedButton* browser_button(QWidget* parent, const QString& text, std::function<void()> fn,
                              int width, int height, int radius, const QColor& fill,
                              const QColor& hover, const QColor& text_color, bool bordered);

// A 28 x 28 tile with one letter or symbol.
QWidget* browser_tile(QWidget* parent, const QString& text, const QColor& color, const char* family,
                      double points);

QLabel* wrapped_label(QWidget* parent, const QString& text, double points, bool bold,
                      const QColor& color, int wrap, bool italic = false);

}  // namespace corvale
