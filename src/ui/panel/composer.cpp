/*
 * Grows a plain-text box with its content and lets other code read, clear or fill either that box
 * or a one-line entry through the same helpers. Shift+Enter, key releases, focus changes and the
 * two writing helpers end in apply_growth(), which turns text, width and placeholder state into a
 * line count and that into a height. Enter only runs the submit callback, which receives no text,
 * so its owner has to read the box itself.
 */
#include "ui/panel/composer.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QScrollBar>

#include "core/app/config.h"
#include "core/panel/panel_geometry.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/ui_scale.h"

namespace corvale {

ComposerEdit::ComposerEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName("question_entry");
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    setFont(scaled_font("Segoe UI", 12));
    setPlaceholderText(QString::fromUtf8(COMPOSER_PLACEHOLDER));
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, qcolor(TEXT_MAIN));
    pal.setColor(QPalette::PlaceholderText, qcolor(TEXT_FAINT));
    setPalette(pal);
    setFixedHeight(scaled(40));
}

bool ComposerEdit::placeholder_shown() const {
    return document()->isEmpty() && !hasFocus();
}

int ComposerEdit::apply_growth() {
    const std::string text = toPlainText().toStdString();
    const int lines = composer_line_count(text, width(), placeholder_shown());
    const int height = composer_height_for_lines(lines);
    // `height` is in logical pixels and the widget's own height in scaled ones. The second test
    // also catches a widget whose real height has drifted while the logical value stayed the same;
    // the callback then runs with an unchanged number.
    if (height != height_ || this->height() != scaled(height)) {
        height_ = height;
        setFixedHeight(scaled(height));
        if (on_grow_)
            on_grow_(height);
    }
    return height_;
}

void ComposerEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Neither key keeps its own effect: Enter sends, Shift+Enter breaks the line here.
        if (event->modifiers() & Qt::ShiftModifier) {
            textCursor().insertText("\n");
            apply_growth();
        } else if (on_submit_) {
            on_submit_();
        }
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ComposerEdit::keyReleaseEvent(QKeyEvent* event) {
    // The base class goes first, so the measurement sees the text as the finished key stroke left
    // it.
    QPlainTextEdit::keyReleaseEvent(event);
    apply_growth();
}

void ComposerEdit::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    // Gaining focus hides the placeholder, which can change the line count although no text
    // changed.
    apply_growth();
}

void ComposerEdit::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    // A blank composer gets its placeholder back.
    if (!document()->isEmpty() && toPlainText().trimmed().isEmpty())
        clear();
    apply_growth();
}

std::string _composer_text(const QWidget* widget) {
    if (const auto* box = qobject_cast<const QPlainTextEdit*>(widget)) {
        // ComposerEdit declares no Q_OBJECT, so qobject_cast cannot pick it out and dynamic_cast
        // has to.
        if (const auto* composer = dynamic_cast<const ComposerEdit*>(box)) {
            if (composer->placeholder_shown())
                return {};
        }
        QString text = box->toPlainText();
        // Only one line end goes: "a\n\n" is returned as "a\n".
        if (text.endsWith('\n'))
            text.chop(1);
        return text.toStdString();
    }
    if (const auto* entry = qobject_cast<const QLineEdit*>(widget))
        return entry->text().toStdString();
    return {};
}

void _clear_composer(QWidget* widget) {
    if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) {
        box->clear();
        if (auto* composer = dynamic_cast<ComposerEdit*>(box))
            composer->apply_growth();
    } else if (auto* entry = qobject_cast<QLineEdit*>(widget)) {
        entry->clear();
    }
}

void _set_composer_text(QWidget* widget, const std::string& text) {
    if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) {
        box->setPlainText(QString::fromStdString(text));
        // setPlainText() leaves the cursor at the start; moving it lets typing continue after the
        // inserted text.
        box->moveCursor(QTextCursor::End);
        if (auto* composer = dynamic_cast<ComposerEdit*>(box))
            composer->apply_growth();
    } else if (auto* entry = qobject_cast<QLineEdit*>(widget)) {
        entry->setText(QString::fromStdString(text));
    }
}

}  // namespace corvale
