#pragma once
// The accent hairline: the full accent-to-cyan gradient at the bar's real width, re-rendered
// only when that width changes.

#include <QImage>
#include <QWidget>
#include <string>
#include <string_view>

#include "ui/components/focused_tokens.h"

namespace corvale {

class FocusedAccentBar : public QWidget {
  public:
    explicit FocusedAccentBar(QWidget* master, std::string_view accent = DEFAULT_FOCUSED_ACCENT,
                              int height = 2);

    void set_accent(std::string_view accent);
    const std::string& accent() const { return accent_; }

    // The image on show and how many times one was rendered (tests, diagnostics).
    const QImage& image() const { return image_; }
    int render_count() const { return render_count_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void redraw();

    std::string accent_;
    int bar_height_;
    QImage image_;
    int rendered_width_ = 0;
    int render_count_ = 0;
};

}  // namespace corvale
