/*
 * Builds two small modal prompts, a confirmation and a one-line text question, and wraps each in a
 * function that blocks until the user answers. Both constructors start from build_shell, fill the
 * column it returns and connect their buttons, and in the text prompt the Return key, to accept or
 * reject. The wrappers turn that dialog result into a bool or an optional string. Titles and
 * messages are set as plain text, so markup in them appears as typed.
 */
#include "ui/dialogs/prompts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/components/redesign_ui.h"

namespace corvale {

namespace {

// The window, the card 5 px in from its edges and the card's column layout.
QVBoxLayout* build_shell(QDialog* dialog, const QString& title, int base_w, int base_h,
                         const PromptStyle& style) {
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    QPalette pal = dialog->palette();
    pal.setColor(QPalette::Window, qcolor(FOCUSED_PANEL));
    dialog->setPalette(pal);
    dialog->setAutoFillBackground(true);
    // The base size goes in unscaled together with the font size, and the result is applied
    // without a further scaled() call.
    const auto [w, h] = _scaled_dialog_dimensions(base_w, base_h, style.font_size);
    dialog->setFixedSize(w, h);

    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(scaled(5), scaled(5), scaled(5), scaled(5));
    auto* card = new FocusedFrame(dialog, qcolor(FOCUSED_PANEL), 14, 1, qcolor(FOCUSED_LINE));
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(scaled(22), scaled(20), scaled(22), scaled(18));
    column->setSpacing(0);
    // The layout is installed on the card, so callers reach the card through
    // column->parentWidget().
    return column;
}

QLabel* title_label(QWidget* parent, const QString& title) {
    QLabel* label = make_label(parent, title, "Segoe UI", 16, true, qcolor(TEXT_MAIN));
    label->setObjectName("prompt_title");
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

FocusedButton* make_cancel_button(QWidget* parent, const PromptStyle& style) {
    auto* b = new FocusedButton(parent, "Cancel");
    b->setFixedSize(scaled(88), scaled(34));
    b->set_colors(QColor(Qt::transparent), qcolor(SURFACE_RAISED), qcolor(TEXT_DIM));
    set_outline(b, 1, qcolor(FOCUSED_LINE));
    b->setFont(scaled_font("Segoe UI", 11));
    bind_focus_ring(b, style.accent);
    return b;
}

FocusedButton* filled_button(QWidget* parent, const QString& text, int width, const QColor& fill,
                             const QColor& hover, const PromptStyle& style) {
    auto* b = new FocusedButton(parent, text);
    b->setFixedSize(scaled(width), scaled(34));
    b->set_colors(fill, hover, qcolor(TEXT_MAIN));
    b->setFont(scaled_font("Segoe UI", 11, true));
    bind_focus_ring(b, style.accent);
    return b;
}

// The leading stretch takes the spare width, so the pair sits at the right edge with first on the
// left.
QHBoxLayout* button_row(FocusedButton* first, FocusedButton* second) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(scaled(8));
    row->addStretch(1);
    row->addWidget(first);
    row->addWidget(second);
    return row;
}

}  // namespace

ConfirmationDialog::ConfirmationDialog(const QString& title, const QString& message,
                                       QWidget* parent, const PromptStyle& style)
    : QDialog(parent) {
    QVBoxLayout* column = build_shell(this, title, 440, 230, style);
    QWidget* card = column->parentWidget();
    column->addWidget(title_label(card, title));
    column->addSpacing(scaled(8));
    QLabel* text = make_label(card, message, "Segoe UI", 11, false, qcolor(TEXT_DIM));
    text->setObjectName("prompt_message");
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // build_shell has already fixed the size, so width() is valid here. At 440 px and scale 1 the
    // limit is 388; the floor of 260 takes over once the window is narrower than 312.
    text->setMaximumWidth(std::max(width() - scaled(52), scaled(260)));
    column->addWidget(text, 1);

    // Only the title chooses the style, ignoring case: "Delete item?" gives a red Delete button,
    // "Remove item?" the accent-coloured Continue. A caller that needs the delete look must begin
    // its title that way.
    const bool destructive = title.toCaseFolded().startsWith(QStringLiteral("delete"));
    if (destructive) {
        confirm_ = filled_button(card, "Delete", 96, QColor("#B94C5A"), QColor("#8F3543"), style);
    } else {
        confirm_ = filled_button(card, "Continue", 96, qcolor(style.accent),
                                 qcolor(_darken_hex(style.accent)), style);
    }
    cancel_ = make_cancel_button(card, style);
    column->addLayout(button_row(confirm_, cancel_));
    connect(confirm_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // The focus is set from the event loop 20 ms later, because the dialog isn't shown yet while
    // the constructor runs. Passing this as context drops the timer if the dialog dies first, and
    // the QPointer covers the button alone going away. The confirm button gets the focus, in the
    // delete case too.
    QPointer<FocusedButton> target = confirm_;
    QTimer::singleShot(20, this, [target] {
        if (!target.isNull())
            target->setFocus(Qt::OtherFocusReason);
    });
}

TextPromptDialog::TextPromptDialog(const QString& title, const QString& prompt,
                                   const QString& initialvalue, QWidget* parent,
                                   const PromptStyle& style)
    : QDialog(parent) {
    QVBoxLayout* column = build_shell(this, title, 440, 220, style);
    QWidget* card = column->parentWidget();
    column->addWidget(title_label(card, title));
    column->addSpacing(scaled(6));
    QLabel* text = make_label(card, prompt, "Segoe UI", 11, false, qcolor(TEXT_DIM));
    text->setObjectName("prompt_text");
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(text);
    column->addSpacing(scaled(8));
    entry_ = new FocusedEntry(card, QString(), qcolor(FOCUSED_PANEL_RAISED), qcolor(TEXT_MAIN), 8);
    entry_->setFixedHeight(scaled(36));
    entry_->setFont(scaled_font("Segoe UI", 11));
    entry_->setText(initialvalue);
    bind_focus_ring(entry_, style.accent);
    column->addWidget(entry_);
    column->addSpacing(scaled(16));
    save_ = filled_button(card, "Save", 86, qcolor(style.accent), qcolor(_darken_hex(style.accent)),
                          style);
    cancel_ = make_cancel_button(card, style);
    column->addLayout(button_row(save_, cancel_));
    // Takes up leftover height, so the entry and buttons stay together at the top.
    column->addStretch(1);
    connect(save_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(entry_, &QLineEdit::returnPressed, this, &QDialog::accept);
    // The same delayed focus as in the confirmation, here so that typing can start in the entry at
    // once.
    QPointer<FocusedEntry> target = entry_;
    QTimer::singleShot(20, this, [target] {
        if (!target.isNull())
            target->setFocus(Qt::OtherFocusReason);
    });
}

bool _ask_confirmation(const QString& title, const QString& message, QWidget* parent,
                       const PromptStyle& style) {
    // Escape and closing the window reject the dialog as Cancel does, so they return false too.
    ConfirmationDialog dialog(title, message, parent, style);
    return dialog.exec() == QDialog::Accepted;
}

std::optional<QString> _ask_text(const QString& title, const QString& prompt,
                                 const QString& initialvalue, QWidget* parent,
                                 const PromptStyle& style) {
    TextPromptDialog dialog(title, prompt, initialvalue, parent, style);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Returned as typed, untrimmed and possibly empty, so a caller must tell an empty answer from
    // nullopt, which means cancelled.
    return dialog.entry()->text();
}

}  // namespace corvale
