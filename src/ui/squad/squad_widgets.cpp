/*
 * Builds the labels, buttons and layout holders of the Squad screens from small style structs,
 * turning logical sizes into scaled ones on the way. Text from the server goes through shown_text
 * first and then into squad_label, which shows it as plain text. transparent_box and box are a
 * pair: the second relies on the layout the first installed.
 */
#include "ui/squad/squad_widgets.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/components/focus_ring.h"
#include "ui/components/ui_scale.h"

namespace corvale {

// The limit counts UTF-16 units and applies after the unwanted characters are gone. The ellipsis
// comes on top, so a cut text can be one unit longer than the limit.
QString shown_text(std::string_view text, qsizetype limit) {
    QString out = QString::fromUtf8(text.data(), qsizetype(text.size()));
    out.removeIf([](QChar c) {
        return c != QLatin1Char('\n') && c != QLatin1Char('\t') &&
               (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format);
    });
    if (out.size() > limit) {
        qsizetype cut = limit;
        // Never split a surrogate pair.
        if (cut > 0 && out.at(cut - 1).isHighSurrogate())
            --cut;
        out = out.left(cut) + QStringLiteral("\u2026");
    }
    return out;
}

QLabel* squad_label(QWidget* parent, const QString& text, const LabelStyle& style) {
    QLabel* label = make_label(parent, text, "Segoe UI", style.points, style.bold, style.color);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    if (style.italic) {
        QFont font = label->font();
        font.setItalic(true);
        label->setFont(font);
    }
    if (style.wrap > 0) {
        label->setWordWrap(true);
        label->setMaximumWidth(scaled(style.wrap));
    }
    return label;
}

FocusedButton* squad_button(QWidget* parent, const QString& text, std::function<void()> command,
                            const ButtonStyle& style) {
    auto* b = new FocusedButton(parent, text, std::move(command));
    b->setFont(scaled_font("Segoe UI", style.points, style.bold));
    // A colour left out ({}) is transparent, not black.
    const auto or_clear = [](const QColor& c) { return c.isValid() ? c : QColor(Qt::transparent); };
    b->set_colors(or_clear(style.fill), or_clear(style.hover),
                  style.text.isValid() ? style.text : QColor(Qt::white));
    b->set_radius(style.radius);
    // The default outline is a valid colour with alpha 0, so both tests are needed to leave it
    // out.
    if (style.outline.isValid() && style.outline.alpha() > 0)
        set_outline(b, 1, style.outline);
    // A width of 0 fixes the height only, and the layout is left to choose the width.
    if (style.width > 0)
        b->setFixedSize(scaled(style.width), scaled(style.height));
    else
        b->setFixedHeight(scaled(style.height));
    b->setCursor(Qt::PointingHandCursor);
    if (style.focus_ring)
        bind_focus_ring(b);
    return b;
}

QWidget* transparent_box(QWidget* parent, bool vertical, int spacing) {
    auto* w = new QWidget(parent);
    w->setAttribute(Qt::WA_TranslucentBackground);
    QBoxLayout* l = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(w))
                             : static_cast<QBoxLayout*>(new QHBoxLayout(w));
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(scaled(spacing));
    return w;
}

// The cast is unchecked, so the holder must already carry a box layout.
QBoxLayout* box(QWidget* holder) {
    return static_cast<QBoxLayout*>(holder->layout());
}

// Channels are truncated, so 205 with factor 0.5 gives 102. The alpha of the input is dropped and
// the result is opaque. The factor should stay between 0 and 1 to keep the channels in range.
QColor darker_by(const QColor& color, double factor) {
    return QColor(int(color.red() * factor), int(color.green() * factor),
                  int(color.blue() * factor));
}

}  // namespace corvale
