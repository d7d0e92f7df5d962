#pragma once
// The compact panel's header controls, placed at fixed positions on the shell's 52-pixel band:
// logo, current-game button, and the expanded-view, settings and hide buttons.

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "ui/components/focused_widgets.h"

namespace corvale {

// "  •  " and the game cut to 22 characters, upper-cased; "NO GAME SELECTED" for none or
// "General".
QString compact_game_button_text(const std::string& detected_game);

struct PanelHeaderActions {
    std::function<void()> toggle_context_card;  // current-game button
    std::function<void()> open_expanded;
    std::function<void()> toggle_settings;
    std::function<void()> hide;
};

class PanelHeader {
  public:
    PanelHeader(QWidget* shell, const std::string& accent, const PanelHeaderActions& actions);

    // Puts the right-anchored buttons in place for the shell's width and picks the form of the
    // expanded-view button for the panel's width.
    void place(int shell_width, int panel_width);
    void refresh_game(const std::string& detected_game);
    // Puts every header control above its siblings on the shell.
    void raise();

    QLabel* logo() const { return logo_; }
    FocusedButton* game_button() const { return game_; }
    FocusedButton* expanded_button() const { return expanded_; }
    FocusedButton* settings_button() const { return settings_; }
    FocusedButton* hide_button() const { return hide_; }
    bool expanded_shows_text() const { return expanded_text_; }

  private:
    void set_expanded_form(bool text);

    QPointer<QLabel> logo_;
    QPointer<FocusedButton> game_;
    QPointer<FocusedButton> expanded_;
    QPointer<FocusedButton> settings_;
    QPointer<FocusedButton> hide_;
    bool expanded_text_ = true;
    std::function<void()> refit_game_;
};

}  // namespace corvale
