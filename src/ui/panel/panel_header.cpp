/*
 * Creates the header controls as direct children of the shell, without a layout, and positions
 * them by hand. The logo and the game button get their final place in the constructor, while the
 * other three wait for place(), which has to run again whenever the width changes. The game button
 * stays blank until refresh_game() supplies a name. The shell owns the widgets and this class
 * holds QPointers, so its methods check for null and still work while the shell is being torn
 * down.
 */
#include "ui/panel/panel_header.h"

#include <QImage>
#include <QPixmap>
#include <algorithm>

#include "core/panel/panel_geometry.h"
#include "ui/components/focus_ring.h"
#include "ui/components/focused_icons.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/qimage_resample.h"
#include "ui/components/text_fit.h"
#include "ui/components/tooltip.h"
#include "ui/components/ui_scale.h"
#include "ui/tray/tray_icon.h"

namespace corvale {

namespace {

// The game button's whole text; the button shows it fitted to its width.
constexpr const char* kFullText = "corvale_full_text";

// `w` is in logical pixels and is scaled here together with the common height of 32. The shell
// becomes the parent and so the owner.
FocusedButton* header_button(QWidget* shell, const QString& text, std::function<void()> fn,
                             std::string_view hover, std::string_view text_color, int w) {
    auto* b = new FocusedButton(shell, text, std::move(fn));
    b->setFixedSize(scaled(w), scaled(32));
    b->set_radius(9);
    b->set_colors(qcolor(FOCUSED_PANEL), qcolor(hover), qcolor(text_color));
    set_outline(b, 1, qcolor(FOCUSED_LINE));
    b->setFont(scaled_font("Segoe UI", 9, true));
    return b;
}

// The tray logo at `size` pixels; near-black pixels (largest channel below 24) become
// transparent so the mark sits on the tile without a dark fringe.
QPixmap header_logo(int size) {
    QImage image =
        resize_lanczos(_build_icon_image(), size, size).convertToFormat(QImage::Format_RGBA8888);
    // RGBA8888 stores the bytes as red, green, blue, alpha on every platform, so px[0] to px[2]
    // are the colours. A pixel of (20, 22, 18) has a largest channel of 22 and is cleared; (10,
    // 10, 30) stays.
    for (int y = 0; y < image.height(); ++y) {
        auto* px = reinterpret_cast<uchar*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x, px += 4) {
            if (std::max({px[0], px[1], px[2]}) < 24)
                px[0] = px[1] = px[2] = px[3] = 0;
        }
    }
    return QPixmap::fromImage(image);
}

}  // namespace

QString compact_game_button_text(const std::string& detected_game) {
    const QString bullet = QStringLiteral("  \u2022  ");
    if (detected_game.empty() || detected_game == "General")
        return bullet + QStringLiteral("NO GAME SELECTED");
    // Cut by characters as the reader counts them, not by UTF-16 units.
    const QList<uint> points = QString::fromStdString(detected_game).toUcs4();
    // A shorter name passes through whole, since mid() stops at the end of the list. A character
    // outside the basic plane is one entry here but two UTF-16 units, so the cut cannot split it.
    // Upper-casing comes after the cut and can lengthen the result: "ß" becomes "SS".
    const QList<uint> kept = points.mid(0, 22);
    return bullet +
           QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size())
               .toUpper();
}

PanelHeader::PanelHeader(QWidget* shell, const std::string& accent,
                         const PanelHeaderActions& actions) {
    // Logo: the tray icon's image.
    logo_ = new QLabel(shell);
    logo_->setObjectName("panel_logo");
    logo_->setFixedSize(scaled(30), scaled(30));
    logo_->setAutoFillBackground(true);
    QPalette pal = logo_->palette();
    // This fill shows through the cleared logo pixels and in the one-pixel margin that a 28-pixel
    // image leaves in a 30-pixel tile.
    pal.setColor(QPalette::Window, qcolor(FOCUSED_RAISED));
    logo_->setPalette(pal);
    logo_->move(scaled(12), scaled(11));
    logo_->setAlignment(Qt::AlignCenter);
    logo_->setPixmap(header_logo(scaled(28)));

    game_ = header_button(shell, QString(), actions.toggle_context_card, FOCUSED_PANEL_RAISED,
                          TEXT_MAIN, 146);
    game_->setObjectName("game_button");
    game_->set_text_alignment(Qt::AlignLeft);
    game_->move(scaled(54), scaled(10));
    // The painted text sits between 14 px paddings; a name too long for that ends in "…".
    refit_game_ = bind_autofit_button(
        game_,
        [b = QPointer<FocusedButton>(game_)] {
            // Each refit starts from the whole name kept in the property, not from text already
            // shortened, so a cut name can grow back. The lambdas hold a QPointer because they may
            // be called after the button is gone.
            return b.isNull() ? QString() : b->property(kFullText).toString();
        },
        [b = QPointer<FocusedButton>(game_)] {
            // At a scale of 1 the 146-pixel button leaves 146 - 2 * 14 = 118 pixels for the text.
            return b.isNull() ? 0 : b->width() - 2 * scaled(14);
        },
        "Segoe UI", 9, "bold");
    bind_focus_ring(game_, accent);
    bind_tooltip(game_, QStringLiteral("Current game"), QStringLiteral("Refresh game detection"),
                 {}, "below");

    hide_ = header_button(shell, QStringLiteral("\u00D7"), actions.hide, FOCUSED_DANGER_HOVER,
                          TEXT_DIM, 34);
    hide_->setObjectName("hide_button");
    hide_->setFont(scaled_font("Segoe UI", 14, true));
    bind_focus_ring(hide_, FOCUSED_DANGER_TEXT);
    bind_tooltip(hide_, QStringLiteral("Hide Corvale"),
                 QStringLiteral("Keep it available from the hotkey"));

    settings_ = header_button(shell, QString(), actions.toggle_settings, FOCUSED_PANEL_RAISED,
                              TEXT_DIM, 34);
    settings_->setObjectName("settings_button");
    settings_->set_image(focused_nav_icon("settings", TEXT_DIM, scaled(18)));
    bind_focus_ring(settings_, accent);
    bind_tooltip(settings_, QStringLiteral("Settings"), QStringLiteral("Account and preferences"),
                 {}, "below");

    expanded_ = header_button(shell, QStringLiteral("Expanded"), actions.open_expanded,
                              FOCUSED_PANEL_RAISED, TEXT_DIM, 88);
    expanded_->setObjectName("expanded_button");
    bind_focus_ring(expanded_, accent);
    bind_tooltip(expanded_, QStringLiteral("Expanded view"),
                 QStringLiteral("Open the full Corvale workspace"));
    // Built from the right edge inwards; Tab goes left to right, as they are seen.
    QWidget::setTabOrder(game_, expanded_);
    QWidget::setTabOrder(expanded_, settings_);
    QWidget::setTabOrder(settings_, hide_);
    raise();
}

void PanelHeader::raise() {
    // The casts give the list one element type. Each raise() puts its widget on top, so the
    // expanded-view button ends up highest.
    for (QWidget* w : {static_cast<QWidget*>(logo_.data()), static_cast<QWidget*>(game_.data()),
                       static_cast<QWidget*>(hide_.data()), static_cast<QWidget*>(settings_.data()),
                       static_cast<QWidget*>(expanded_.data())}) {
        if (w != nullptr)
            w->raise();
    }
}

void PanelHeader::set_expanded_form(bool text) {
    if (expanded_.isNull())
        return;
    expanded_text_ = text;
    if (text) {
        expanded_->setText(QStringLiteral("Expanded"));
        expanded_->set_image(QPixmap());
        expanded_->setFixedWidth(scaled(88));
    } else {
        expanded_->setText(QString());
        expanded_->set_image(focused_nav_icon("expand", TEXT_DIM, scaled(17)));
        expanded_->setFixedWidth(scaled(34));
    }
}

void PanelHeader::place(int shell_width, int panel_width) {
    // The form is chosen first because it sets the button's width, which the last move below
    // subtracts.
    set_expanded_form(expanded_button_shows_text(panel_width));
    const int top = scaled(10);
    // With a scale of 1 and a shell 400 wide, hide lands at x = 356, settings at 318, and the
    // expanded-view button at 220 with text or 274 as an icon. Its right edge stays at 308 in both
    // forms.
    if (!hide_.isNull())
        hide_->move(shell_width - scaled(10) - hide_->width(), top);
    if (!settings_.isNull())
        settings_->move(shell_width - scaled(48) - settings_->width(), top);
    if (!expanded_.isNull())
        expanded_->move(shell_width - scaled(92) - expanded_->width(), top);
}

void PanelHeader::refresh_game(const std::string& detected_game) {
    if (game_.isNull())
        return;
    // The property must be set before the refit, which reads the text back from it.
    game_->setProperty(kFullText, compact_game_button_text(detected_game));
    if (refit_game_)
        refit_game_();
}

}  // namespace corvale
