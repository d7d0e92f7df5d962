/*
 * Builds the floating card that shows the current game and the chat's settings, and opens or
 * closes it over a host widget. The constructor lays out the whole card and records each value
 * label in values_ under its row's text; refresh_session later finds the labels by that same text.
 * toggle_context_card is the entry point: it deletes an open card, or lays out the host, makes a
 * card, fills in the session values and raises it.
 */
#include "ui/workspace/context_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "core/game/game_info.h"
#include "ui/components/focused_gradients.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/ui_scale.h"

namespace corvale {

namespace {

// The name "General" counts as no game, just like an empty one, so neither gets a studio row nor
// the artwork credit.
bool no_game(const std::string& game) {
    return game.empty() || game == "General";
}

// Counts whole code points rather than QChar units, so a character stored as a surrogate pair is
// never split in half.
QString cut_chars(const QString& text, int count) {
    const QList<uint> points = text.toUcs4();
    if (points.size() <= count)
        return text;
    const QList<uint> kept = points.mid(0, count);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
}

QLabel* label(QWidget* parent, const QString& text, double points, bool bold,
              std::string_view colour) {
    return make_label(parent, text, "Segoe UI", points, bold, qcolor(colour));
}

}  // namespace

QString context_card_watermark(const std::string& game) {
    const QString base =
        no_game(game) ? QStringLiteral("CORVALE") : QString::fromStdString(game).toUpper();
    // The cut comes after the upper-casing, which can lengthen a text ("ß" becomes "SS"), so the
    // result never exceeds 16.
    return cut_chars(base, 16);
}

QString context_card_game_name(const std::string& game) {
    return no_game(game) ? QStringLiteral("No game selected") : QString::fromStdString(game);
}

ContextCard::ContextCard(QWidget* host, int anchor_y, const std::string& game)
    : FocusedFrame(host, qcolor(FOCUSED_PANEL_RAISED), 14, 1, QColor("#493D70")) {
    setObjectName("context_card");
    const int cw = scaled(CONTEXT_CARD_WIDTH);
    // With scaled() returning its input, a host 1000 wide puts the card at 1000 - 294 - 18 = 688.
    // A host 300 wide gives -12, so the card stays at 12 and runs past the right edge.
    setGeometry(std::max(scaled(12), host->width() - cw - scaled(18)), scaled(anchor_y), cw,
                scaled(CONTEXT_CARD_HEIGHT));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(1, 1, 1, 1);
    col->setSpacing(0);

    // 1. The hero band.
    auto* hero = new QLabel(this);
    hero->setObjectName("context_hero");
    hero->setFixedHeight(scaled(108));
    hero->setPixmap(QPixmap::fromImage(draw_focused_context_gradient(292, 108, 12)));
    col->addWidget(hero);
    auto* watermark = label(hero, context_card_watermark(game), 28, true, "#3B294A");
    watermark->setObjectName("context_watermark");
    // The labels on the hero band are in no layout and are placed by hand. The size must be
    // settled before the move, because the right-aligned position is worked out from width().
    watermark->adjustSize();
    watermark->move(scaled(292) - scaled(17) - watermark->width(), scaled(12));
    label(hero, QStringLiteral("CURRENT GAME"), 8, true, TEXT_FAINT)->move(scaled(15), scaled(61));
    auto* name = label(hero, context_card_game_name(game), 14, true, TEXT_MAIN);
    name->setObjectName("context_game_name");
    name->move(scaled(15), scaled(78));
    auto* dot = label(hero, QStringLiteral("\u25CF"), 13, true, ACCENT_2);
    dot->adjustSize();
    dot->move(scaled(292) - scaled(15) - dot->width(), scaled(87) - dot->height() / 2);

    // Adds one key and value line to the column. The padding is what the row height leaves around
    // 18: a height of 34 gives 8 above and below, 28 gives 5.
    const auto value_row = [&](const QString& key, const QString& value, std::string_view colour,
                               int height) {
        auto* row = new QWidget(this);
        row->setFixedHeight(scaled(height));
        auto* l = new QHBoxLayout(row);
        const int pad = scaled((height - 18) / 2);
        l->setContentsMargins(scaled(16), pad, scaled(16), pad);
        l->addWidget(label(row, key, 9, false, TEXT_DIM));
        l->addStretch(1);
        auto* v = label(row, value, 9, true, colour);
        l->addWidget(v);
        col->addWidget(row);
        // The row's visible text is also its lookup key, so renaming a row here means renaming it
        // in refresh_session too; otherwise value() returns null and the refresh silently skips
        // it.
        values_[key.toStdString()] = v;
    };
    // 2. The studio when known.
    if (const std::string studio = no_game(game) ? std::string() : studio_for(game);
        !studio.empty())
        value_row(QStringLiteral("Developer"), QString::fromStdString(studio), TEXT_MAIN, 34);
    // 3. and 4. This chat.
    auto* rule = new FocusedFrame(this, qcolor(FOCUSED_LINE), 0);
    rule->setFixedHeight(1);
    auto* rule_holder = new QHBoxLayout();
    rule_holder->setContentsMargins(scaled(14), 0, scaled(14), 0);
    rule_holder->addWidget(rule);
    col->addLayout(rule_holder);
    auto* this_chat = label(this, QStringLiteral("THIS CHAT"), 8, true, TEXT_FAINT);
    this_chat->setContentsMargins(scaled(16), scaled(10), scaled(16), scaled(3));
    col->addWidget(this_chat);
    value_row(QStringLiteral("Answer mode"), QStringLiteral("Automatic"), TEXT_MAIN, 28);
    value_row(QStringLiteral("Screen capture"), QStringLiteral("Off"), TEXT_DIM, 28);
    value_row(QStringLiteral("Web search"), QStringLiteral("Automatic"), ACCENT_2, 28);
    footprint_ = label(this, QString(), 9, false, TEXT_DIM);
    footprint_->setObjectName("context_footprint");
    footprint_->setContentsMargins(scaled(16), scaled(4), scaled(16), 0);
    // Stays out of the layout until set_footprint gets a line that is not empty.
    footprint_->hide();
    col->addWidget(footprint_);
    col->addStretch(1);
    // 5. The footer.
    auto* rule2 = new FocusedFrame(this, qcolor(FOCUSED_LINE), 0);
    rule2->setFixedHeight(1);
    col->addSpacing(scaled(5));
    col->addWidget(rule2);
    auto* footer = new QWidget(this);
    footer->setFixedHeight(scaled(29));
    auto* fl = new QHBoxLayout(footer);
    fl->setContentsMargins(scaled(16), 0, scaled(16), 0);
    fl->addWidget(label(footer, QStringLiteral("\u2022 GAME DETECTED"), 8, true, ACCENT_2));
    fl->addStretch(1);
    if (!no_game(game))
        fl->addWidget(
            label(footer, QStringLiteral("Artwork via RAWG \u2197"), 8, false, TEXT_FAINT));
    col->addWidget(footer);
}

// Finds its labels through value() and skips a row that is not there. The web search value is the
// same for either argument.
void ContextCard::refresh_session(bool screen_capture_on) {
    if (QLabel* v = value("Screen capture")) {
        v->setText(screen_capture_on ? QStringLiteral("Included") : QStringLiteral("Off"));
        set_label_color(v, qcolor(screen_capture_on ? ACCENT_2 : TEXT_DIM));
    }
    if (QLabel* v = value("Web search")) {
        v->setText(QStringLiteral("Automatic"));
        set_label_color(v, qcolor(ACCENT_2));
    }
}

void ContextCard::set_footprint(const QString& line) {
    footprint_->setText(line);
    footprint_->setVisible(!line.isEmpty());
}

// The returned label belongs to the card, so the pointer must not be kept beyond the card's life.
QLabel* ContextCard::value(const std::string& row) const {
    const auto found = values_.find(row);
    return found == values_.end() ? nullptr : found->second;
}

void toggle_context_card(QPointer<ContextCard>& card, QWidget* host, int anchor_y,
                         const std::string& game, bool screen_capture_on) {
    // The QPointer turns null by itself when the card is deleted, here or along with its host, so
    // a stale card is never taken for an open one.
    if (card) {
        delete card.data();
        return;
    }
    if (host == nullptr)
        return;
    // The card's place depends on the host's width, so the host is laid out first.
    host->ensurePolished();
    // Activating the layout applies pending geometry now; otherwise host->width() could still be
    // the width from before the layout ran.
    if (host->layout() != nullptr)
        host->layout()->activate();
    card = new ContextCard(host, anchor_y, game);
    card->refresh_session(screen_capture_on);
    card->show();
    card->raise();
}

}  // namespace corvale
