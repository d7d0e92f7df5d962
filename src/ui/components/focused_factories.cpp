/*
 * Creates frames, buttons and headings with their colours, sizes and fonts already set. Button
 * factories also attach a focus ring and drop its restore function, since the ring restores the
 * outline by itself on focus-out. Each result is parented to master, so Qt deletes it along with
 * that parent.
 */
#include "ui/components/focused_factories.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/components/focus_ring.h"
#include "ui/components/ui_scale.h"

namespace corvale {

// The cap of 12 means a caller can ask for a smaller radius but not a larger one.
FocusedFrame* glass_card(QWidget* master, bool raised, int radius) {
    return new FocusedFrame(master, qcolor(raised ? FOCUSED_RAISED : FOCUSED_PANEL_RAISED),
                            std::min(radius, 12), 1, qcolor(FOCUSED_LINE));
}

FocusedButton* icon_button(QWidget* master, const QString& text, std::function<void()> command,
                           bool danger, int size) {
    auto* b = new FocusedButton(master, text, std::move(command));
    b->setFixedSize(scaled(size), scaled(size));
    b->set_radius(8);
    b->set_colors(QColor(Qt::transparent),
                  qcolor(danger ? FOCUSED_DANGER_HOVER : FOCUSED_PANEL_RAISED),
                  qcolor(danger ? FOCUSED_DANGER_TEXT : TEXT_DIM));
    b->setFont(scaled_font("Segoe UI", 17));
    bind_focus_ring(b);
    return b;
}

// Starts in the same colours that apply_nav_state gives an inactive item; change both together, or
// an item would look different after its first deselection.
FocusedButton* nav_button(QWidget* master, const QString& text, std::function<void()> command) {
    auto* b = new FocusedButton(master, text, std::move(command));
    b->setFixedHeight(scaled(42));
    b->set_radius(9);
    b->set_text_alignment(Qt::AlignLeft);
    b->set_colors(QColor(Qt::transparent), qcolor(FOCUSED_NAV_HOVER), qcolor(TEXT_DIM));
    b->setFont(scaled_font("Segoe UI", 12, true));
    bind_focus_ring(b);
    return b;
}

void apply_nav_state(FocusedButton* button, bool active, std::string_view /*accent*/) {
    // A null button is accepted and ignored.
    if (button == nullptr)
        return;
    if (active) {
        button->set_colors(qcolor(FOCUSED_ACTIVE), qcolor(FOCUSED_ACTIVE_HOVER), qcolor(TEXT_MAIN));
        set_outline(button, 1, qcolor(FOCUSED_NAV_ACTIVE_OUTLINE));
    } else {
        button->set_colors(QColor(Qt::transparent), qcolor(FOCUSED_NAV_HOVER), qcolor(TEXT_DIM));
        set_outline(button, 0, qcolor(FOCUSED_LINE));
    }
}

FocusedButton* pill_button(QWidget* master, const QString& text, std::function<void()> command,
                           bool active, std::string_view accent, int width) {
    auto* b = new FocusedButton(master, text, std::move(command));
    b->setFixedSize(scaled(width), scaled(38));
    // Half the unscaled height of 38, which makes the ends half circles.
    b->set_radius(19);
    // The active look is fixed here at creation: the accent serves as both outline and hover fill.
    if (active) {
        b->set_colors(qcolor(FOCUSED_PILL_ACTIVE), qcolor(accent), qcolor(TEXT_MAIN));
        set_outline(b, 1, qcolor(accent));
    } else {
        b->set_colors(qcolor(CARD_BG), qcolor(SURFACE_RAISED), qcolor(TEXT_DIM));
        set_outline(b, 1, qcolor(BORDER_SUBTLE));
    }
    b->setFont(scaled_font("Segoe UI", 11, true));
    // The ring takes the caller's accent rather than the default. It reads the outline only when
    // focus arrives, so setting the outline first is not required.
    bind_focus_ring(b, accent);
    return b;
}

QWidget* section_heading(QWidget* master, const QString& title, const QString& subtitle) {
    auto* holder = new QWidget(master);
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(scaled(2));
    QLabel* t = make_label(holder, title, "Segoe UI", 17, true, qcolor(TEXT_MAIN));
    // The object names let a caller find the labels with findChild. Without a subtitle there is no
    // section_subtitle child to find.
    t->setObjectName("section_title");
    t->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(t);
    if (!subtitle.isEmpty()) {
        QLabel* s = make_label(holder, subtitle, "Segoe UI", 10, false, qcolor(TEXT_DIM));
        s->setObjectName("section_subtitle");
        s->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        layout->addWidget(s);
    }
    return holder;
}

}  // namespace corvale
