/*
 * Sends the user's rating of the last answer, asking for a few words first when the rating is
 * negative. A positive rating goes straight to send; a negative one opens a dialog whose single
 * answer, with or without text, leads to send as well. The exchange is copied when the rating is
 * given, so the feedback stays tied to that answer whatever is asked meanwhile. Submission runs
 * through run_then, and its result updates the status label and the toast.
 */
#include "ui/conversation/answer_feedback.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/builds/trim_text.h"
#include "core/codex/codex_json.h"
#include "core/services/feedback_client.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/components/focus_ring.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/ui_scale.h"
#include "ui/conversation/ask_surface.h"
#include "ui/history/browser_text.h"

namespace corvale {

namespace {

using codex::text_field;

}  // namespace

// Trims before cutting, so surrounding blanks do not use up the permitted length. Blank input
// gives an empty string, which is not the same as the nullopt of a skipped dialog.
std::string feedback_description(const std::string& typed) {
    return utf8_prefix(trim_text(typed), feedback_client::FEEDBACK_DESCRIPTION_MAX_CHARS);
}

FeedbackDialog::FeedbackDialog(QWidget* parent, const json& font_size, const std::string& accent,
                               std::function<void(std::optional<std::string>)> on_answer)
    : QDialog(parent), on_answer_(std::move(on_answer)) {
    setObjectName("feedback_dialog");
    setWindowTitle(QStringLiteral("Tell us what went wrong"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The dialog frees itself once closed, so nobody else has to delete it.
    setAttribute(Qt::WA_DeleteOnClose);
    // The outer size follows the font size passed in, while the parts inside use the process-wide
    // scale. The two need to agree for the contents to fill the fixed window as laid out.
    const auto [w, h] = _scaled_dialog_dimensions(460, 330, font_size);
    setFixedSize(w, h);
    setStyleSheet(QString("QDialog#feedback_dialog { background: %1; }").arg(qstr(BG_DARK)));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(scaled(8), scaled(8), scaled(8), scaled(8));
    auto* card = new FocusedFrame(this, qcolor(FOCUSED_PANEL), 14, 1, qcolor(FOCUSED_LINE));
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(scaled(20), scaled(18), scaled(20), scaled(14));
    column->setSpacing(scaled(8));
    column->addWidget(make_label(card, QStringLiteral("What could have been better?"), "Segoe UI",
                                 15, true, qcolor(TEXT_MAIN)));
    QLabel* hint = make_label(card,
                              QStringLiteral("Optional \u2014 a little context helps us fix weak "
                                             "answers. The question and answer will be included "
                                             "with your rating."),
                              "Segoe UI", 10, false, qcolor(TEXT_DIM));
    hint->setWordWrap(true);
    hint->setMaximumWidth(scaled(405));
    column->addWidget(hint);
    box_ = new QPlainTextEdit(card);
    box_->setObjectName("feedback_text");
    box_->setFixedHeight(scaled(125));
    box_->setFont(scaled_font("Segoe UI", 11));
    box_->setStyleSheet(QString("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                                " border-radius: 9px; padding: 6px; }")
                            .arg(qstr(FOCUSED_PANEL_RAISED), qstr(TEXT_MAIN), qstr(FOCUSED_LINE)));
    column->addWidget(box_);
    column->addWidget(make_label(
        card, QStringLiteral("Please don't include passwords or other sensitive information."),
        "Segoe UI", 9, false, qcolor(TEXT_FAINT)));
    column->addStretch(1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    // Skipping withholds only the text: the callback still runs with nullopt, and the negative
    // rating is sent without a description.
    skip_ = new FocusedButton(card, QStringLiteral("Skip"), [this] {
        answer(std::nullopt);
        close();
    });
    skip_->setObjectName("feedback_skip");
    skip_->setFixedSize(scaled(86), scaled(32));
    skip_->set_colors(QColor(Qt::transparent), qcolor(SURFACE_RAISED), qcolor(TEXT_DIM));
    set_outline(skip_, 1, qcolor(FOCUSED_LINE));
    bind_focus_ring(skip_, accent);
    send_ = new FocusedButton(card, QStringLiteral("Send feedback"), [this] {
        // Must come before close(), because closeEvent answers with nullopt and only the first
        // answer counts. In the other order the typed text would be lost.
        answer(feedback_description(box_->toPlainText().toStdString()));
        close();
    });
    send_->setObjectName("feedback_send");
    send_->setFixedSize(scaled(120), scaled(32));
    send_->set_colors(QColor(QString::fromStdString(accent)),
                      QColor(QString::fromStdString(_darken_hex(accent, 0.8))), QColor("#FFFFFF"));
    bind_focus_ring(send_, accent);
    buttons->addWidget(skip_);
    buttons->addWidget(send_);
    column->addLayout(buttons);
    // The user can type at once without clicking into the box.
    box_->setFocus(Qt::OtherFocusReason);
}

// Delivers at most one answer. The callback is moved out and cleared before it runs, so a close or
// reject that follows, even from within the callback, finds nothing left to call.
void FeedbackDialog::answer(std::optional<std::string> description) {
    if (!on_answer_)
        return;
    auto once = std::move(on_answer_);
    on_answer_ = nullptr;
    once(std::move(description));
}

// Covers closing by the window frame. After a button it does nothing more, since the answer has
// already been given.
void FeedbackDialog::closeEvent(QCloseEvent* event) {
    answer(std::nullopt);
    QDialog::closeEvent(event);
}

// Escape arrives here rather than at a button, and counts as skipping. Closing can pass through
// both this and closeEvent; the single-use callback makes that harmless.
void FeedbackDialog::reject() {
    answer(std::nullopt);
    QDialog::reject();
}

AnswerFeedback::AnswerFeedback(AnswerFeedbackContext context) : ctx_(std::move(context)) {}

// Does nothing without a last exchange. Any rating other than "up" opens the dialog and is sent as
// "down".
void AnswerFeedback::_submit_feedback(const std::string& rating) {
    if (!ctx_.last_qa)
        return;
    const std::optional<json>& last = ctx_.last_qa();
    if (!last || !last->is_object())
        return;
    // A copy, because the dialog can stay open while the last exchange is replaced by a newer one.
    const json exchange = *last;
    if (rating == "up") {
        send(exchange, "up", std::nullopt);
        return;
    }
    // An open dialog is brought forward instead of adding a second. It keeps the exchange it was
    // opened for and any text already typed.
    if (dialog_) {
        dialog_->show();
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    // The callback holds a guarded pointer, since the dialog may have another parent and outlive
    // this object; an answer arriving then is dropped.
    auto* dialog = new FeedbackDialog(
        ctx_.dialog_parent ? ctx_.dialog_parent() : nullptr,
        ctx_.font_size ? ctx_.font_size() : json(BASE_UI_TEXT_SIZE),
        ctx_.accent ? ctx_.accent() : std::string(ACCENT),
        [guard = QPointer<AnswerFeedback>(this), exchange](std::optional<std::string> text) {
            if (guard)
                guard->send(exchange, "down", std::move(text));
        });
    dialog_ = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// Blocks further ratings and shows progress before the request starts, so one answer is not rated
// twice while the reply is pending.
void AnswerFeedback::send(const json& exchange, const std::string& rating,
                          std::optional<std::string> description) {
    if (AskSurface* surface = ctx_.surface ? ctx_.surface() : nullptr) {
        surface->set_feedback_enabled(false);
        surface->set_feedback_status("Sending...");
    }
    // Taken now and guarded: the reply goes to the label of this answer, and is skipped if that
    // label has been destroyed by then.
    QPointer<QLabel> status = ctx_.status_label ? ctx_.status_label() : nullptr;
    // The first callable holds copies of all it needs and does not touch this object. Only the
    // second, which receives the result, works on the object and its widgets.
    run_then(
        this, "answer-feedback",
        [api = ctx_.api ? ctx_.api() : default_api_context(), exchange, rating,
         description]() mutable {
            return feedback_client::submit_feedback(
                text_field(exchange, "question"), text_field(exchange, "answer"),
                text_field(exchange, "mode"), text_field(exchange, "game_name"), rating,
                description, api);
        },
        [status](AnswerFeedback& self, ResultPair result) {
            std::string text = "Thanks for the feedback!";
            // The first member of the result says whether it succeeded, and the second holds the
            // message; a failure without a message gets a general one.
            if (!result.first)
                text = result.second.empty() ? "Could not send feedback." : result.second;
            if (status)
                status->setText(QString::fromStdString(text));
            if (self.ctx_.show_toast)
                self.ctx_.show_toast(text);
            // Counts failed submissions as well as successful ones.
            ++self.replies_;
        });
}

}  // namespace corvale
