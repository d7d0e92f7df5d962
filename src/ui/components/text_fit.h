#pragma once
// Pixel-accurate truncation of one-line text with an ellipsis, and a binding that keeps a label
// fitted while its row resizes.

#include <QAbstractButton>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <functional>
#include <string_view>

#include "ui/components/focused_tokens.h"

namespace corvale {

// Rendered width of `text` in pixels with the font (family, points, weight), measured through
// a process-wide cache of font metrics keyed by those three. Falls back to 7 px a character
// when no metrics can be had.
int measure_text_width(const QString& text, std::string_view family, double size,
                       std::string_view weight = "normal");

// The text itself if it fits `available` pixels, else the longest fitting prefix (whole
// characters as the reader sees them, trailing blanks dropped) followed by the ellipsis, or
// the ellipsis alone. Empty text or an available width of 0 or less: the text unchanged.
QString fit_text(const QString& text, int available, std::string_view family, double size,
                 std::string_view weight = "normal", const QString& ellipsis = qstr(ELLIPSIS));

// Keeps `label` fitted: refits on every size change of `watched` (the label when null),
// always from the full text. Both providers are asked anew on every refit. `size` is the
// logical point size; the current UI scale is applied. Returns the refresh function.
std::function<void()> bind_autofit_label(QLabel* label, std::function<QString()> full_text,
                                         std::function<int()> available_width,
                                         std::string_view family, double size,
                                         std::string_view weight = "normal",
                                         QWidget* watched = nullptr);

// The same for a button that draws its own text (a painted header button, say).
std::function<void()> bind_autofit_button(QAbstractButton* button,
                                          std::function<QString()> full_text,
                                          std::function<int()> available_width,
                                          std::string_view family, double size,
                                          std::string_view weight = "normal",
                                          QWidget* watched = nullptr);

}  // namespace corvale
