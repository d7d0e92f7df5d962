#pragma once
// The screenshot of the next question shown before it is sent: a small thumbnail beside each
// composer while the screen toggle is on, and a larger view on the panel's monitor where the
// player drags boxes to black out, or takes the screenshot off the question. Boxes are applied
// to the full-resolution pixels on the question's worker before shrinking and encoding.
//
// With the game's "Always preview screenshots before sending" on, a question with the toggle on
// is held until the player confirms it in the view (Enter sends, Escape cancels and keeps the
// question in the composer). Without it, and without a click on the thumbnail, questions take
// their screenshot on the worker as before.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/app/config.h"
#include "ui/capture/held_screenshot.h"
#include "ui/conversation/ask_context.h"

class QCheckBox;
class QPushButton;

namespace corvale {

inline constexpr const char* ALWAYS_PREVIEW_KEY = "always_preview_screenshots";
inline constexpr const char* ALWAYS_PREVIEW_TEXT = "Always preview screenshots before sending";

struct ScreenshotPreviewContext {
    std::function<bool()> screen_on;  // the shared screen toggle
    std::function<json()> capture_monitor;
    // The current game's "Always preview screenshots before sending", and storing it.
    std::function<bool()> always_preview;
    std::function<void(bool)> set_always_preview;
    // The window questions are asked from: the view opens on its monitor and gives it back the
    // keyboard when it closes.
    std::function<QWidget*()> anchor;
    // Whether a submit from that surface (absent: the active one) would send a question now.
    std::function<bool(const std::optional<std::string>&)> has_question;
    // Sends the question in the active composer (the view opened on demand, confirmed while a
    // question is typed: Enter sends it).
    std::function<void()> send_question;
    // Grabs for the view on a worker; empty means the monitor of the setting.
    std::function<std::optional<HeldScreenshot>(const json& monitor, QSize display_max)> grab;
    std::function<std::string()> accent;
};

// The area of the view where boxes are dragged over the reduced capture.
class RedactionCanvas : public QWidget {
  public:
    RedactionCanvas(QWidget* parent, const QImage& display,
                    std::vector<imaging::RelativeRect> boxes, QColor accent);
    const std::vector<imaging::RelativeRect>& boxes() const { return boxes_; }
    void undo_last();
    std::function<void()> on_first_paint;
    std::function<void()> on_boxes_changed;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QRectF to_widget(const imaging::RelativeRect& box) const;
    QImage display_;
    std::vector<imaging::RelativeRect> boxes_;
    QColor accent_;
    std::optional<QPointF> drag_from_;
    QPointF drag_to_;
    bool painted_ = false;
};

// The larger view: the canvas, the "always preview" choice and the buttons.
class ScreenshotPreviewView : public QWidget {
  public:
    struct Actions {
        std::function<void(std::vector<imaging::RelativeRect>)> confirm;
        std::function<void()> remove;
        std::function<void()> cancel;
        std::function<void(bool)> always_changed;
        std::function<void()> first_paint;
    };
    ScreenshotPreviewView(const HeldScreenshot& shot, bool sending, bool always,
                          const std::string& accent, Actions actions);
    RedactionCanvas* canvas() const { return canvas_; }
    // The question waits on this view: the confirm button sends it.
    void set_sending(bool sending);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    Actions actions_;
    RedactionCanvas* canvas_;
    QPushButton* confirm_;
    QPushButton* undo_;
    QCheckBox* always_;
    bool closing_ = false;
};

// The thumbnail beside a composer.
class ScreenshotThumb : public QWidget {
  public:
    ScreenshotThumb(QWidget* parent, std::function<void()> click);
    // The held capture with its boxes, or null for none; `removed` when it is off the question.
    void show_state(const QImage& small, bool removed);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::function<void()> click_;
    QImage small_;
    bool removed_ = false;
};

class ScreenshotPreview : public QObject {
  public:
    explicit ScreenshotPreview(ScreenshotPreviewContext context);
    ~ScreenshotPreview() override;

    // A thumbnail for a composer card; shown while the screen toggle is on.
    QWidget* make_thumbnail(QWidget* parent);
    void screen_toggle_changed(bool on);

    // In place of submitting: `send` now, or once the player confirms the view.
    void submit(const std::optional<std::string>& surface, std::function<void()> send);

    // The worker's capture for the question being submitted: the held capture with its boxes
    // (or none when the player removed it), else a fresh grab of `monitor`. Takes the held
    // capture: the next question starts anew.
    ScreenshotCapture capture_for_question(const json& monitor);

    // The thumbnail's click: opens the view with the held capture, or grabs one first.
    void open_on_demand();

    ScreenshotPreviewView* view() const { return view_.data(); }
    bool holding_question() const { return static_cast<bool>(pending_send_); }
    bool has_held_capture() const { return held_.has_value(); }
    bool removed() const { return removed_; }
    // Milliseconds from the last click (or held submit) to the view's first paint; -1 before.
    qint64 last_open_ms() const { return last_open_ms_; }

  private:
    void grab_and_open();
    void show_view(bool fresh);
    void close_view();
    void refresh_thumbs();
    void give_back_keyboard();
    QSize display_box() const;

    ScreenshotPreviewContext ctx_;
    std::optional<HeldScreenshot> held_;
    bool removed_ = false;
    bool grabbing_ = false;
    bool fresh_ = false;
    long long generation_ = 0;
    std::function<void()> pending_send_;
    QPointer<ScreenshotPreviewView> view_;
    std::vector<QPointer<ScreenshotThumb>> thumbs_;
    QElapsedTimer open_clock_;
    qint64 last_open_ms_ = -1;
};

}  // namespace corvale
