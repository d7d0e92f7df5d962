#pragma once
// Small builders shared by the Squad screens: plain-text labels (server text is never read as
// markup) and the fixed-size buttons of the Squad look.

#include <QBoxLayout>
#include <QColor>
#include <QLabel>
#include <QString>
#include <functional>
#include <string>
#include <string_view>

#include "ui/components/focused_widgets.h"

namespace corvale {

// The most of one note, name or title the Squad screens show (the service keeps notes to 4000
// characters); longer server text is cut there with "…".
inline constexpr qsizetype SQUAD_MAX_SHOWN_TEXT = 4000;

// Server text for a label: invalid UTF-8 replaced, control characters other than line breaks
// and tabs dropped, cut at `limit` characters.
QString shown_text(std::string_view text, qsizetype limit = SQUAD_MAX_SHOWN_TEXT);

struct LabelStyle {
    double points = 10;
    bool bold = false;
    bool italic = false;
    QColor color;
    int wrap = 0;  // logical width to wrap at; 0 keeps one line
};
QLabel* squad_label(QWidget* parent, const QString& text, const LabelStyle& style);

struct ButtonStyle {
    int width = 0;  // 0: as wide as the text needs
    int height = 24;
    QColor fill = QColor(Qt::transparent);
    QColor hover = QColor(Qt::transparent);
    QColor text;
    int radius = 7;
    double points = 9;
    bool bold = false;
    QColor outline = QColor(Qt::transparent);  // transparent: none
    bool focus_ring = false;
};
FocusedButton* squad_button(QWidget* parent, const QString& text, std::function<void()> command,
                            const ButtonStyle& style);

// A holder without background whose box layout (a column when `vertical`, else a row) has no
// margins and `spacing` logical pixels between items.
QWidget* transparent_box(QWidget* parent, bool vertical, int spacing = 0);
// The box layout of a holder made by transparent_box.
QBoxLayout* box(QWidget* holder);

// The accent darkened by `factor` (each channel multiplied).
QColor darker_by(const QColor& color, double factor);

}  // namespace corvale
