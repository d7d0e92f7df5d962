/*
 * Builds the shared widgets of the browser pages with Qt, sized through the UI scale, and defers
 * actions that may destroy the page. Construction helpers return a widget created under the given
 * parent, so Qt's parent ownership frees it. Leaving a page goes through a zero-delay timer, which
 * lets the click handler return before its button disappears. The game menu is filled by one
 * function and read by another, and both rely on entry 0 meaning no filter.
 */
#include "ui/history/browser_widgets.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "core/app/config.h"
#include "ui/components/focus_ring.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/ui_scale.h"

namespace corvale {

void after_click(std::function<void()> fn) {
    // The timer's context is the application object, not the page or button, so the call still
    // runs if those are destroyed first.
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(fn));
}

void leave_then(std::function<void()> on_done, std::function<void(const json&)> then, json item) {
    // The lambda owns both callbacks and the item, so `then` can still run after `done` has
    // destroyed the page. An empty callback is skipped.
    after_click([done = std::move(on_done), then = std::move(then), item = std::move(item)] {
        if (done)
            done();
        if (then)
            then(item);
    });
}

QComboBox* browser_game_menu(QWidget* parent, int width, const std::string& accent,
                             const std::vector<std::string>& games) {
    auto* menu = new QComboBox(parent);
    menu->setObjectName("browser_game_menu");
    menu->setFixedWidth(scaled(width));
    menu->setFixedHeight(scaled(30));
    menu->setFont(scaled_font("Segoe UI", 10));
    // The drop-down arrow area uses the accent itself and this darker shade under the pointer.
    const QString hover = QString::fromStdString(_darken_hex(accent, 0.8));
    menu->setStyleSheet(
        QString("QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                " padding: 0 8px; }"
                "QComboBox::drop-down { background: %4; width: 22px; border-top-right-radius: 8px;"
                " border-bottom-right-radius: 8px; }"
                "QComboBox::drop-down:hover { background: %5; }"
                "QComboBox QAbstractItemView { background: %1; color: %2;"
                " selection-background-color: %4; }")
            .arg(qstr(CARD_BG), qstr(TEXT_MAIN), qstr(BORDER_SUBTLE),
                 QString::fromStdString(accent), hover));
    fill_game_menu(menu, games);
    return menu;
}

void fill_game_menu(QComboBox* menu, const std::vector<std::string>& games) {
    // The choice is remembered by text because its index may differ in the new list.
    const QString current = menu->currentText();
    // Clearing and refilling change the current index, and listeners must not take that for a
    // user's choice.
    menu->blockSignals(true);
    menu->clear();
    menu->addItem(QStringLiteral("All games"));
    for (const std::string& g : games)
        menu->addItem(QString::fromStdString(g));
    // A game no longer listed gives -1 here, and the menu falls back to "All games".
    const int keep = menu->findText(current);
    menu->setCurrentIndex(keep >= 0 ? keep : 0);
    menu->blockSignals(false);
}

std::string game_menu_filter(const QComboBox* menu) {
    // Decided by index, not by text: 0 is "All games" and -1 means nothing is selected. Entries
    // must therefore keep "All games" first.
    if (menu == nullptr || menu->currentIndex() <= 0)
        return "";
    return menu->currentText().toStdString();
}

QLabel* wrapped_label(QWidget* parent, const QString& text, double points, bool bold,
                      const QColor& color, int wrap, bool italic) {
    QLabel* label = make_label(parent, text, "Segoe UI", points, bold, color);
    // Questions and answers may contain something that looks like HTML; without this Qt could
    // detect it and render it as rich text.
    label->setTextFormat(Qt::PlainText);
    if (italic) {
        QFont f = label->font();
        f.setItalic(true);
        label->setFont(f);
    }
    // A `wrap` of 0 leaves the label on one line with no maximum width; a positive value is in
    // logical pixels.
    if (wrap > 0) {
        label->setWordWrap(true);
        label->setMaximumWidth(scaled(wrap));
    }
    return label;
}

QWidget* browser_header(QWidget* parent, const QString& kicker, const QString& title,
                        const QString& subtitle, std::function<void()> on_done) {
    auto* row = new QWidget(parent);
    row->setObjectName("browser_header");
    row->setAttribute(Qt::WA_TranslucentBackground);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, scaled(4), 0, 0);
    auto* text = new QVBoxLayout();
    text->setSpacing(scaled(2));
    text->addWidget(make_label(row, kicker, "Segoe UI", 9, true, qcolor(ACCENT_LIGHT)));
    auto* t = make_label(row, title, "Segoe UI", 18, true, qcolor(TEXT_MAIN));
    t->setObjectName("browser_title");
    text->addWidget(t);
    // Passing 0 avoids a maximum width, and wrapping is then switched on so the subtitle follows
    // the width of the row.
    QLabel* sub = wrapped_label(row, subtitle, 10, false, qcolor(TEXT_DIM), 0);
    sub->setWordWrap(true);
    text->addWidget(sub);
    // The stretch gives the text all spare width, which keeps "Done" at the right edge.
    h->addLayout(text, 1);
    // The callback goes to the button as it is, without a delay, so a caller whose page may be
    // destroyed by it wraps it in after_click.
    auto* done = browser_button(row, QStringLiteral("Done"), std::move(on_done), 74, 32, 8,
                                qcolor(CARD_BG), qcolor(SURFACE_RAISED), qcolor(TEXT_MAIN), true);
    done->setObjectName("browser_done");
    set_outline(done, 1, qcolor(BORDER_SUBTLE));
    h->addWidget(done, 0, Qt::AlignTop);
    return row;
}

FocusedFrame* browser_card(QWidget* parent) {
    auto* card =
        new FocusedFrame(parent, qcolor(FOCUSED_PANEL_RAISED), 11, 1, qcolor(FOCUSED_LINE));
    card->setObjectName("browser_card");
    return card;
}

FocusedButton* browser_button(QWidget* parent, const QString& text, std::function<void()> fn,
                              int width, int height, int radius, const QColor& fill,
                              const QColor& hover, const QColor& text_color, bool bordered) {
    auto* b = new FocusedButton(parent, text, std::move(fn));
    b->setFixedSize(scaled(width), scaled(height));
    b->set_radius(radius);
    b->set_colors(fill, hover, text_color);
    b->setFont(scaled_font("Segoe UI", 10, true));
    if (bordered)
        set_outline(b, 1, qcolor(FOCUSED_LINE));
    // Added here so that buttons made through this function share the same focus ring.
    bind_focus_ring(b);
    return b;
}

// The symbol is centred by a layout without margins, so it can use the whole tile.
QWidget* browser_tile(QWidget* parent, const QString& text, const QColor& color, const char* family,
                      double points) {
    auto* tile = new FocusedFrame(parent, QColor("#302151"), 8);
    tile->setObjectName("browser_tile");
    tile->setFixedSize(scaled(28), scaled(28));
    auto* inner = new QHBoxLayout(tile);
    inner->setContentsMargins(0, 0, 0, 0);
    QLabel* letter = make_label(tile, text, family, points, true, color);
    letter->setAlignment(Qt::AlignCenter);
    inner->addWidget(letter);
    return tile;
}

}  // namespace corvale
