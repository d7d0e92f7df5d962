#pragma once
// The game-and-chat context card: opens over the expanded workspace from its game chip, and over
// the compact panel from its game button. It shows the current game and this chat's settings.

#include <QPointer>
#include <QString>
#include <map>
#include <string>

#include "ui/components/focused_widgets.h"

class QLabel;

namespace corvale {

inline constexpr int CONTEXT_CARD_WIDTH = 294;
inline constexpr int CONTEXT_CARD_HEIGHT = 326;

// The watermark (game upper-cased or "CORVALE", cut to 16) and the name line.
QString context_card_watermark(const std::string& game);
QString context_card_game_name(const std::string& game);

class ContextCard : public FocusedFrame {
  public:
    // Placed in `host` at the right (18 px in, never nearer the left than 12), `anchor_y` down.
    ContextCard(QWidget* host, int anchor_y, const std::string& game);

    // The "Screen capture" and "Web search" values.
    void refresh_session(bool screen_capture_on);
    // The program's own use ("Corvale: 0.1 % CPU · 41 MB"); hidden while empty.
    void set_footprint(const QString& line);
    // A value row's value label, by its row label; null when the card has no such row.
    QLabel* value(const std::string& row) const;

  private:
    std::map<std::string, QLabel*> values_;
    QLabel* footprint_ = nullptr;
};

// Closes the card held in `card`, or, when none is open, opens one over `host`.
void toggle_context_card(QPointer<ContextCard>& card, QWidget* host, int anchor_y,
                         const std::string& game, bool screen_capture_on);

}  // namespace corvale
