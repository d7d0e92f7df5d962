#pragma once
// The narrow scrollbar and the scrollable frame built on it.

#include <QColor>
#include <QScrollArea>
#include <QWidget>
#include <optional>

namespace corvale {

// A scroll area whose content() holds the caller's widgets; transparent background.
class FocusedScrollableFrame : public QScrollArea {
  public:
    explicit FocusedScrollableFrame(QWidget* master);
    QWidget* content() const { return content_; }

  private:
    QWidget* content_;
};

struct ScrollableFrameOptions {
    std::optional<QColor> scrollbar_button_color;        // thumb
    std::optional<QColor> scrollbar_button_hover_color;  // thumb under the pointer
};

// 8 px wide scrollbar with corner radius 4, in the thumb colours the area carries. Failures are
// swallowed: the area keeps Qt's own scrollbar.
void style_focused_scrollbar(QAbstractScrollArea* area);

// Thumb FOCUSED_LINE and hover FOCUSED_ACTIVE_HOVER unless the caller gives its own.
FocusedScrollableFrame* focused_scrollable_frame(QWidget* master,
                                                 const ScrollableFrameOptions& options = {});

}  // namespace corvale
