#pragma once
// The narrow scrollbar and the scrollable frame built on it.

#include <QColor>
#include <QScrollArea>
#include <QWidget>
#include <optional>

namespace corvale {

// A scroll area whose content() holds the caller's widgets, on a solid background (the panel
// surface unless told otherwise).
class FocusedScrollableFrame : public QScrollArea {
  public:
    FocusedScrollableFrame(QWidget* master, const QColor& background);
    QWidget* content() const { return content_; }

  private:
    QWidget* content_;
};

struct ScrollableFrameOptions {
    std::optional<QColor> scrollbar_button_color;        // thumb
    std::optional<QColor> scrollbar_button_hover_color;  // thumb under the pointer
    std::optional<QColor> background;                    // FOCUSED_PANEL when not given
};

// 8 px wide scrollbar with corner radius 4, in the thumb colours the area carries. Failures are
// swallowed: the area keeps Qt's own scrollbar.
void style_focused_scrollbar(QAbstractScrollArea* area);

// Thumb FOCUSED_LINE, hover FOCUSED_ACTIVE_HOVER and background FOCUSED_PANEL unless the
// caller gives its own.
FocusedScrollableFrame* focused_scrollable_frame(QWidget* master,
                                                 const ScrollableFrameOptions& options = {});

}  // namespace corvale
