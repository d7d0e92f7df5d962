#pragma once
// The compact surface's composer: a multi-line box that grows with its text, shows its
// placeholder while empty and unfocused, sends on Enter and breaks the line on Shift+Enter.
// The one-line composer of the page layouts is a plain line entry; the helpers below read and
// change either kind.

#include <QPlainTextEdit>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

namespace corvale {

inline constexpr const char* COMPOSER_PLACEHOLDER = "Ask about your game\u2026";

class ComposerEdit : public QPlainTextEdit {
  public:
    explicit ComposerEdit(QWidget* parent);

    // Enter: `on_submit`. Height changes (logical pixels): `on_grow` with the composer height.
    void set_on_submit(std::function<void()> fn) { on_submit_ = std::move(fn); }
    void set_on_grow(std::function<void(int)> fn) { on_grow_ = std::move(fn); }

    // The placeholder is showing: the box is empty and has no focus.
    bool placeholder_shown() const;
    // Re-runs the growing rule; returns the composer height in logical pixels.
    int apply_growth();
    int composer_height() const { return height_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    std::function<void()> on_submit_;
    std::function<void(int)> on_grow_;
    int height_ = 40;
};

// The composer's text: "" while a multi-line composer shows its placeholder, else the whole
// content (a multi-line one without its final line end).
std::string _composer_text(const QWidget* widget);
void _clear_composer(QWidget* widget);
void _set_composer_text(QWidget* widget, const std::string& text);

}  // namespace corvale
