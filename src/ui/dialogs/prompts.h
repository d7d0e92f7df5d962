#pragma once
// The themed modal prompts: a yes/no confirmation and a one-line text prompt. Both block their
// caller in a nested run of the main loop until answered.

#include <QDialog>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>

#include "core/app/config.h"

namespace corvale {

class FocusedButton;
class FocusedEntry;

// The look both prompts share: accent and the text-size setting that sizes them.
struct PromptStyle {
    std::string accent = std::string(ACCENT);
    json font_size = 13;
};

class ConfirmationDialog : public QDialog {
  public:
    ConfirmationDialog(const QString& title, const QString& message, QWidget* parent,
                       const PromptStyle& style);
    FocusedButton* confirm_button() const { return confirm_; }
    FocusedButton* cancel_button() const { return cancel_; }

  private:
    FocusedButton* confirm_;
    FocusedButton* cancel_;
};

class TextPromptDialog : public QDialog {
  public:
    TextPromptDialog(const QString& title, const QString& prompt, const QString& initialvalue,
                     QWidget* parent, const PromptStyle& style);
    FocusedEntry* entry() const { return entry_; }
    FocusedButton* save_button() const { return save_; }
    FocusedButton* cancel_button() const { return cancel_; }

  private:
    FocusedEntry* entry_;
    FocusedButton* save_;
    FocusedButton* cancel_;
};

// True when the user confirms; Cancel, Escape and closing answer false.
bool _ask_confirmation(const QString& title, const QString& message, QWidget* parent,
                       const PromptStyle& style = {});

// The text exactly as typed when the user saves (Save or Enter); absent on Cancel, Escape or
// closing. Validation is the caller's.
std::optional<QString> _ask_text(const QString& title, const QString& prompt,
                                 const QString& initialvalue, QWidget* parent,
                                 const PromptStyle& style = {});

}  // namespace corvale
