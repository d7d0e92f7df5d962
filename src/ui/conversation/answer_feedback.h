#pragma once
// The thumbs under the last answer: "up" is sent at once; "down" first asks, in one small dialog,
// what could have been better. The exchange is copied when the button is pressed, so an answer
// finishing during the send does not change what is rated; the buttons stay disabled until the
// next answer.

#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/app/config.h"
#include "core/services/auth_session.h"
#include "ui/components/focused_widgets.h"

namespace corvale {

class AskSurface;

class FeedbackDialog : public QDialog {
  public:
    // `on_answer` runs once, with the explanation ("Send feedback") or without one ("Skip",
    // the close box, Escape).
    FeedbackDialog(QWidget* parent, const json& font_size, const std::string& accent,
                   std::function<void(std::optional<std::string>)> on_answer);

    QPlainTextEdit* text_box() const { return box_; }
    FocusedButton* skip_button() const { return skip_; }
    FocusedButton* send_button() const { return send_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    void answer(std::optional<std::string> description);

    QPlainTextEdit* box_ = nullptr;
    FocusedButton* skip_ = nullptr;
    FocusedButton* send_ = nullptr;
    std::function<void(std::optional<std::string>)> on_answer_;
};

// The explanation as sent: surrounding blanks removed, then its first 2000 characters.
std::string feedback_description(const std::string& typed);

struct AnswerFeedbackContext {
    std::function<const std::optional<json>&()> last_qa;
    // The surface whose thumbs and status line the rating uses (the active one).
    std::function<AskSurface*()> surface;
    std::function<QLabel*()> status_label;
    std::function<QWidget*()> dialog_parent;
    std::function<json()> font_size;
    std::function<std::string()> accent;
    std::function<void(const std::string&)> show_toast;
    // Copied for each send; its session must outlive the send.
    std::function<ApiContext()> api;
};

class AnswerFeedback : public QObject {
  public:
    explicit AnswerFeedback(AnswerFeedbackContext context);

    // The handler of both thumbs; nothing without a finished answer.
    void _submit_feedback(const std::string& rating);

    FeedbackDialog* dialog() const { return dialog_.data(); }
    // Sends whose reply has been shown.
    std::uint64_t replies() const { return replies_; }

  private:
    void send(const json& exchange, const std::string& rating,
              std::optional<std::string> description);

    AnswerFeedbackContext ctx_;
    QPointer<FeedbackDialog> dialog_;
    std::uint64_t replies_ = 0;
};

}  // namespace corvale
