#pragma once
// "Meet Ondrel": the optional one-time dialog whose answers seed the assistant's memory of the
// player. Closing it with the window's close box runs neither callback.

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <functional>
#include <string>
#include <vector>

#include "core/services/service_result.h"

class QComboBox;

namespace corvale {

class FocusedButton;
class FocusedEntry;

using OnboardingCall =
    std::function<ResultPair(const std::vector<std::string>& games, const std::string& playstyle,
                             const std::string& answer_style)>;

class OndrelOnboarding : public QDialog {
  public:
    OndrelOnboarding(QWidget* parent, const std::string& accent, OnboardingCall call,
                     std::function<void()> on_saved, std::function<void()> on_skip);

    void _continue();
    void _skip();

    FocusedEntry* games_entry() const { return games_; }
    QPlainTextEdit* playstyle_box() const { return playstyle_; }
    QComboBox* style_menu() const { return style_; }
    FocusedButton* continue_button() const { return continue_; }
    FocusedButton* skip_button() const { return skip_; }
    QLabel* error_line() const { return error_; }

  private:
    OnboardingCall call_;
    std::function<void()> on_saved_;
    std::function<void()> on_skip_;
    FocusedEntry* games_ = nullptr;
    QPlainTextEdit* playstyle_ = nullptr;
    QComboBox* style_ = nullptr;
    FocusedButton* continue_ = nullptr;
    FocusedButton* skip_ = nullptr;
    QLabel* error_ = nullptr;
};

namespace ondrel_onboarding {
// Opens the dialog over `parent` (deleted when closed) and returns it.
OndrelOnboarding* show(QWidget* parent, const std::string& accent, OnboardingCall call,
                       std::function<void()> on_saved, std::function<void()> on_skip);
}  // namespace ondrel_onboarding

}  // namespace corvale
