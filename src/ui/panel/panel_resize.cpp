/*
 * Turns a press, drag and release on the grip into new geometry for the window. A press records
 * the starting rectangle, motions compute a pending one from that start, and the frame timer
 * applies the latest. Release applies what is still pending, drops the record and reports the
 * final width. Without a record, motion and release leave the geometry alone.
 */
#include "ui/panel/panel_resize.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include "ui/components/compact_shell.h"
#include "ui/components/focused_icons.h"
#include "ui/components/ui_scale.h"

namespace corvale {

PanelResizer::PanelResizer(QWidget* window, CompactShell* shell,
                           std::function<void(int)> on_finished)
    : QObject(window), window_(window), shell_(shell), on_finished_(std::move(on_finished)) {
    // Motions that land while the timer runs only replace the pending rectangle: motions at 0, 5
    // and 10 ms give one setGeometry at about 16 ms, with the values of the last.
    frame_timer_.setSingleShot(true);
    frame_timer_.setInterval(RESIZE_FRAME_MS);
    connect(&frame_timer_, &QTimer::timeout, this, [this] { frame_job(); });
}

void PanelResizer::press(const std::string& corner, const QPoint& global) {
    if (window_.isNull())
        return;
    const QScreen* screen =
        window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    screen_origin_ = screen ? screen->geometry().topLeft() : QPoint();
    const QRect g = window_->geometry();
    // Kept relative to the screen's top left; apply() adds that origin back. With an origin of
    // (1920, 0), a window at x 2000 is stored as 80 and set at 80 + 1920.
    record_ =
        ResizeRecord{ResizeStart{corner, global.x(), global.y(),
                                 PanelRect{g.x() - screen_origin_.x(), g.y() - screen_origin_.y(),
                                           g.width(), g.height()}},
                     std::nullopt};
    frame_timer_.stop();
    if (!shell_.isNull())
        shell_->set_live_resize(true);
}

void PanelResizer::motion(const QPoint& global) {
    if (!record_ || window_.isNull())
        return;
    const QScreen* screen =
        window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->geometry().size() : QSize(1920, 1080);
    // Computed from the press, not from the previous frame, so a pending rectangle that gets
    // replaced loses no movement.
    record_->pending =
        resize_geometry(record_->start, global.x(), global.y(), size.width(), size.height());
    if (!frame_timer_.isActive())
        frame_timer_.start();
}

void PanelResizer::frame_job() {
    if (!record_ || !record_->pending)
        return;
    apply(*record_->pending);
    record_->pending.reset();
}

void PanelResizer::apply(const PanelRect& r) {
    if (window_.isNull())
        return;
    window_->setGeometry(r.x + screen_origin_.x(), r.y + screen_origin_.y(), r.width, r.height);
    ++applied_;
}

void PanelResizer::release() {
    frame_timer_.stop();
    if (!record_)
        return;
    // The last motion may still be waiting for its frame; without this the width reported below
    // would be an older one.
    if (record_->pending)
        apply(*record_->pending);
    record_.reset();
    if (window_.isNull())
        return;
    const int width = window_->width();
    if (!shell_.isNull())
        shell_->set_live_resize(false);
    if (on_finished_)
        on_finished_(width);
}

ResizeGrip::ResizeGrip(QWidget* parent, PanelResizer* resizer, const std::string& accent)
    : QLabel(parent), resizer_(resizer) {
    setObjectName("resize_grip");
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(scaled(18), scaled(18));
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::SizeFDiagCursor);
    set_accent(accent);
}

void ResizeGrip::set_accent(const std::string& accent) {
    setPixmap(focused_nav_icon("resize", accent, scaled(15)));
}

void ResizeGrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !resizer_.isNull()) {
        resizer_->press("se", event->globalPosition().toPoint());
        // The grab keeps moves and the release coming here when the pointer leaves the small grip.
        grabMouse();
    }
    event->accept();
}

void ResizeGrip::mouseMoveEvent(QMouseEvent* event) {
    if (!resizer_.isNull())
        resizer_->motion(event->globalPosition().toPoint());
    event->accept();
}

void ResizeGrip::mouseReleaseEvent(QMouseEvent* event) {
    if (!resizer_.isNull())
        resizer_->release();
    releaseMouse();
    event->accept();
}

}  // namespace corvale
