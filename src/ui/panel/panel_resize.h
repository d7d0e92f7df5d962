#pragma once
// Resizing the compact panel with its grip. The grip consumes its own pointer events, so a grip
// drag never moves the window; at most one geometry is applied per 16 ms, and the shell draws
// at one-to-one resolution until the release.

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "core/panel/panel_geometry.h"

namespace corvale {

class CompactShell;

inline constexpr int RESIZE_FRAME_MS = 16;

// The resize record: absent while no resize is in progress.
struct ResizeRecord {
    ResizeStart start;
    std::optional<PanelRect> pending;
};

class PanelResizer : public QObject {
  public:
    // `on_finished(width)` runs after the release (layout refresh, scrollbar re-evaluation).
    PanelResizer(QWidget* window, CompactShell* shell, std::function<void(int)> on_finished);

    void press(const std::string& corner, const QPoint& global);
    void motion(const QPoint& global);
    void release();

    bool active() const { return record_.has_value(); }
    int applied_count() const { return applied_; }

  private:
    void frame_job();
    void apply(const PanelRect& r);

    QPointer<QWidget> window_;
    QPointer<CompactShell> shell_;
    std::function<void(int)> on_finished_;
    std::optional<ResizeRecord> record_;
    QTimer frame_timer_;
    int applied_ = 0;
    QPoint screen_origin_;
};

// The 18 x 18 grip with the resize icon, driving a south-east resize.
class ResizeGrip : public QLabel {
  public:
    ResizeGrip(QWidget* parent, PanelResizer* resizer, const std::string& accent);
    void set_accent(const std::string& accent);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QPointer<PanelResizer> resizer_;
};

}  // namespace corvale
