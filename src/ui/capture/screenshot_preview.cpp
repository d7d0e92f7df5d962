/*
 * Lets the player see a capture, black out parts of it and decide what goes with the next
 * question. The controller, ScreenshotPreview, may hold a question in pending_send_ while it grabs
 * on a worker and opens the view. The view reports through its Actions, which settle held_ and
 * removed_ and then release or drop the question. capture_for_question uses up that decision once,
 * and the thumbnails mirror it. generation_ marks the grab that still counts, so a late result
 * can't reopen a preview that was called off.
 */
#include "ui/capture/screenshot_preview.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/app/qt_dispatcher.h"
#include "ui/components/focused_icons.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/focused_widgets.h"
#include "ui/components/ui_scale.h"
#include "ui/game/screenshot.h"

namespace corvale {

namespace {

// A box narrower or lower than this (in view pixels) is a click, not a drag.
constexpr double kMinBoxSide = 3.0;

QPushButton* view_button(QWidget* parent, const QString& text, const char* name, const QColor& fill,
                         const QColor& fg, std::function<void()> fn) {
    auto* b = new FocusedButton(parent, text, std::move(fn));
    b->setObjectName(name);
    b->set_colors(fill, fill.lighter(130), fg);
    b->set_radius(8);
    b->setFont(scaled_font("Segoe UI", 10, true));
    b->setFixedHeight(scaled(32));
    b->setMinimumWidth(scaled(96));
    // The view takes every key itself, so Enter and Escape mean the same wherever the pointer was.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Paints the boxes after shrinking, from their fractions: on an image 104 pixels wide, a box from
// 0.25 to 0.5 covers 26 to 52. The thumbnail therefore hides the same areas as the payload.
QImage boxed_small(const HeldScreenshot& shot, QSize size) {
    QImage small = shot.display.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter p(&small);
    for (const imaging::RelativeRect& box : shot.boxes) {
        const QRectF r(box.left * small.width(), box.top * small.height(),
                       (box.right - box.left) * small.width(),
                       (box.bottom - box.top) * small.height());
        p.fillRect(r.normalized(), Qt::black);
    }
    return small;
}

}  // namespace

// ---- canvas ----

RedactionCanvas::RedactionCanvas(QWidget* parent, const QImage& display,
                                 std::vector<imaging::RelativeRect> boxes, QColor accent)
    : QWidget(parent), display_(display), boxes_(std::move(boxes)), accent_(std::move(accent)) {
    setObjectName("redaction_canvas");
    // This is the size in image pixels, and show_view later sets a smaller one on a scaled screen.
    // The boxes are unaffected, as they are fractions of whatever size the canvas has.
    setFixedSize(display_.size());
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Mirrors the number of boxes as a property that can be read from outside. Code that changes
    // boxes_ has to set it again, as undo and both mouse handlers do.
    setProperty("boxes", int(boxes_.size()));
}

// Uses the current widget size, so painting and hit testing agree after a resize. The result is
// normalized, because contains and fillRect expect edges in the right order.
QRectF RedactionCanvas::to_widget(const imaging::RelativeRect& box) const {
    return QRectF(QPointF(box.left * width(), box.top * height()),
                  QPointF(box.right * width(), box.bottom * height()))
        .normalized();
}

// Takes away the box added last, not the one under the pointer. With no boxes it returns early, so
// the callback reports real changes only.
void RedactionCanvas::undo_last() {
    if (boxes_.empty())
        return;
    boxes_.pop_back();
    update();
    setProperty("boxes", int(boxes_.size()));
    if (on_boxes_changed)
        on_boxes_changed();
}

void RedactionCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(rect(), display_);
    for (const imaging::RelativeRect& box : boxes_)
        p.fillRect(to_widget(box), Qt::black);
    // drag_from_ is set only during a left-button drag. The unfinished box is translucent so the
    // player can still see what it will cover, while finished boxes are solid black.
    if (drag_from_) {
        const QRectF r = QRectF(*drag_from_, drag_to_).normalized();
        p.fillRect(r, QColor(0, 0, 0, 170));
        p.setPen(QPen(accent_, 2));
        p.drawRect(r);
    }
    // Reported once, after the picture has been drawn for the first time; the controller uses it
    // to measure how long opening took.
    if (!painted_) {
        painted_ = true;
        if (on_first_paint)
            on_first_paint();
    }
}

void RedactionCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        drag_from_ = event->position();
        drag_to_ = event->position();
        update();
    } else if (event->button() == Qt::RightButton) {
        // A right click on a box takes it away (the topmost first).
        for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it) {
            if (to_widget(*it).contains(event->position())) {
                // A reverse iterator's base() lies one element behind the one it refers to, so
                // next is needed to reach it. With three boxes and a hit on index 2, it.base() is
                // the end and next(it).base() is index 2. The erase invalidates the iterators,
                // which is why the loop must stop after it.
                boxes_.erase(std::next(it).base());
                update();
                setProperty("boxes", int(boxes_.size()));
                if (on_boxes_changed)
                    on_boxes_changed();
                break;
            }
        }
    }
    event->accept();
}

void RedactionCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!drag_from_)
        return;
    // Qt keeps sending moves to the pressed widget when the pointer leaves it. Clamping turns an x
    // of -15 into 0, so a box ends at the picture's edge and its fractions stay between 0 and 1.
    drag_to_ = QPointF(std::clamp(event->position().x(), 0.0, double(width())),
                       std::clamp(event->position().y(), 0.0, double(height())));
    update();
}

// Ends the drag and keeps the box if it is large enough. A right-button release, or one without a
// drag, changes nothing.
void RedactionCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !drag_from_)
        return;
    drag_to_ = QPointF(std::clamp(event->position().x(), 0.0, double(width())),
                       std::clamp(event->position().y(), 0.0, double(height())));
    const QRectF r = QRectF(*drag_from_, drag_to_).normalized();
    // Cleared after r has been computed from it, and before the repaint, so the translucent
    // rectangle disappears even when the box is dropped as too small.
    drag_from_.reset();
    if (r.width() >= kMinBoxSide && r.height() >= kMinBoxSide && width() > 0 && height() > 0) {
        // Stored as fractions. On an 800x450 canvas, a drag from (600, 90) up or down to (200,
        // 360) is first normalized and then gives 0.25, 0.2, 0.75 and 0.8, whichever corner it
        // started from.
        boxes_.push_back(
            {r.left() / width(), r.top() / height(), r.right() / width(), r.bottom() / height()});
        setProperty("boxes", int(boxes_.size()));
        if (on_boxes_changed)
            on_boxes_changed();
    }
    update();
}

// ---- view ----

ScreenshotPreviewView::ScreenshotPreviewView(const HeldScreenshot& shot, bool sending, bool always,
                                             const std::string& accent, Actions actions)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      actions_(std::move(actions)) {
    // A window of its own without a parent, so no other widget deletes it; the controller does
    // that. It changes no preview state itself and reports what the player did through the
    // actions.
    setObjectName("screenshot_preview");
    setWindowTitle(QStringLiteral("Corvale screenshot"));
    setAttribute(Qt::WA_DeleteOnClose);
    const QColor accent_colour = qcolor(accent);
    auto* col = new QVBoxLayout(this);
    const int pad = scaled(14);
    col->setContentsMargins(pad, pad, pad, pad);
    col->setSpacing(scaled(10));
    auto* title =
        make_label(this,
                   QStringLiteral("Drag over anything you don't want to send. Right-click "
                                  "a box to take it away."),
                   "Segoe UI", 10, false, qcolor(TEXT_DIM));
    title->setObjectName("preview_hint");
    col->addWidget(title);
    // The canvas works on its own copy of the boxes. Edits reach the held capture only when
    // confirm passes them back, so Cancel leaves the earlier boxes as they were.
    canvas_ = new RedactionCanvas(this, shot.display, shot.boxes, accent_colour);
    canvas_->on_first_paint = [this] {
        if (actions_.first_paint)
            actions_.first_paint();
    };
    col->addWidget(canvas_, 0, Qt::AlignHCenter);

    always_ = new QCheckBox(QString::fromUtf8(ALWAYS_PREVIEW_TEXT), this);
    always_->setObjectName("always_preview_check");
    // Set before the signal is connected, so showing the current setting is not reported as a
    // change by the player.
    always_->setChecked(always);
    always_->setFocusPolicy(Qt::NoFocus);
    always_->setFont(scaled_font("Segoe UI", 9));
    QPalette pal = always_->palette();
    pal.setColor(QPalette::WindowText, qcolor(TEXT_MAIN));
    always_->setPalette(pal);
    connect(always_, &QCheckBox::toggled, this, [this](bool on) {
        if (actions_.always_changed)
            actions_.always_changed(on);
    });

    auto* row = new QHBoxLayout();
    row->setSpacing(scaled(8));
    row->addWidget(always_);
    row->addStretch(1);
    undo_ =
        view_button(this, QStringLiteral("Undo box"), "preview_undo_btn", qcolor(FOCUSED_RAISED),
                    qcolor(TEXT_MAIN), [this] { canvas_->undo_last(); });
    row->addWidget(undo_);
    row->addWidget(view_button(this, QStringLiteral("Remove screenshot"), "preview_remove_btn",
                               qcolor(FOCUSED_DANGER_HOVER), qcolor(FOCUSED_DANGER_TEXT), [this] {
                                   // Set before the action runs, here and in the other closing
                                   // buttons. The action hides the view but deletes it later, and
                                   // keys that still arrive in between must not trigger a second
                                   // decision.
                                   closing_ = true;
                                   if (actions_.remove)
                                       actions_.remove();
                               }));
    row->addWidget(view_button(this, QStringLiteral("Cancel"), "preview_cancel_btn",
                               qcolor(FOCUSED_RAISED), qcolor(TEXT_DIM), [this] {
                                   closing_ = true;
                                   if (actions_.cancel)
                                       actions_.cancel();
                               }));
    confirm_ = view_button(this, QString(), "preview_confirm_btn", accent_colour, qcolor(TEXT_MAIN),
                           [this] {
                               closing_ = true;
                               if (actions_.confirm)
                                   actions_.confirm(canvas_->boxes());
                           });
    row->addWidget(confirm_);
    col->addLayout(row);
    // The confirm button was made without text and gets its label here, so this has to follow its
    // creation.
    set_sending(sending);
    // The buttons and the checkbox refuse focus, so the canvas holds it. Keys that the canvas does
    // not handle pass up to this view's keyPressEvent.
    canvas_->setFocus(Qt::OtherFocusReason);
}

// Changes the label only. What confirm does is decided by the controller when it is pressed.
void ScreenshotPreviewView::set_sending(bool sending) {
    confirm_->setText(sending ? QStringLiteral("Send") : QStringLiteral("Done"));
}

// Return and the keypad's Enter confirm, Escape cancels and Ctrl+Z removes the last box. Once a
// decision has been made, further keys are ignored, so a repeated Enter does not confirm twice.
void ScreenshotPreviewView::keyPressEvent(QKeyEvent* event) {
    if (closing_)
        return;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        closing_ = true;
        if (actions_.confirm)
            actions_.confirm(canvas_->boxes());
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        closing_ = true;
        if (actions_.cancel)
            actions_.cancel();
        return;
    }
    if (event->key() == Qt::Key_Z && (event->modifiers() & Qt::ControlModifier)) {
        canvas_->undo_last();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScreenshotPreviewView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), qcolor(FOCUSED_PANEL));
    p.setPen(QPen(qcolor(FOCUSED_LINE), 1));
    // A one-pixel pen draws the right and bottom edges one pixel outside the given rectangle, so
    // it is reduced by one to keep them visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- thumbnail ----

ScreenshotThumb::ScreenshotThumb(QWidget* parent, std::function<void()> click)
    : QWidget(parent), click_(std::move(click)) {
    setObjectName("screenshot_thumb");
    setFixedSize(scaled(52), scaled(32));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Preview the screenshot"));
}

// A null image means that there is no capture to show, and the icon is drawn instead. removed
// changes the tooltip and adds the stroke through that icon.
void ScreenshotThumb::show_state(const QImage& small, bool removed) {
    small_ = small;
    removed_ = removed;
    setToolTip(removed ? QStringLiteral("No screenshot with this question — click to take one")
                       : QStringLiteral("Preview the screenshot"));
    update();
}

void ScreenshotThumb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel centres the one-pixel outline on whole pixels, so it stays crisp
    // under antialiasing.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 6, 6);
    p.fillPath(path, qcolor(FOCUSED_SHELL));
    if (!small_.isNull()) {
        p.save();
        p.setClipPath(path);
        // Fits the image whole and centres it: 104x58 in a 52x32 thumbnail becomes 52x29, placed
        // at y = 1. The clip set above keeps its corners inside the rounded outline.
        const QSize fitted = small_.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2,
                           fitted.width(), fitted.height());
        p.drawImage(target, small_);
        p.restore();
    } else {
        const QPixmap icon = focused_nav_icon("screen", TEXT_DIM, scaled(15));
        // A pixmap reports its size in device pixels, while the painter works in logical ones, so
        // the ratio is divided out before centring.
        p.drawPixmap((width() - icon.width() / int(icon.devicePixelRatio())) / 2,
                     (height() - icon.height() / int(icon.devicePixelRatio())) / 2, icon);
        if (removed_) {
            p.setPen(QPen(qcolor(FOCUSED_DANGER_TEXT), 2));
            p.drawLine(QPointF(r.left() + 6, r.bottom() - 6), QPointF(r.right() - 6, r.top() + 6));
        }
    }
    p.setPen(QPen(qcolor(FOCUSED_LINE), 1));
    p.drawPath(path);
}

void ScreenshotThumb::mouseReleaseEvent(QMouseEvent* event) {
    // A click counts when the button is released inside, so sliding off the thumbnail before
    // letting go calls it off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && click_)
        click_();
}

// ---- controller ----

ScreenshotPreview::ScreenshotPreview(ScreenshotPreviewContext context) : ctx_(std::move(context)) {
    // The grab can be supplied through the context; the real monitor capture is used when it is
    // not.
    if (!ctx_.grab)
        ctx_.grab = [](const json& monitor, QSize box) { return grab_for_preview(monitor, box); };
}

// The view has no parent to delete it, and its actions capture this controller, so an open view
// must not outlive it.
ScreenshotPreview::~ScreenshotPreview() {
    delete view_.data();
}

// The parent owns the thumbnail, and the controller only watches it through a QPointer. Entries
// whose widget has been destroyed are cleared out here, so the list doesn't grow as panels are
// rebuilt. The refresh gives the new thumbnail the state the others already show.
QWidget* ScreenshotPreview::make_thumbnail(QWidget* parent) {
    auto* thumb = new ScreenshotThumb(parent, [this] { open_on_demand(); });
    thumbs_.erase(std::remove_if(thumbs_.begin(), thumbs_.end(),
                                 [](const QPointer<ScreenshotThumb>& t) { return t.isNull(); }),
                  thumbs_.end());
    thumbs_.emplace_back(thumb);
    thumb->setVisible(ctx_.screen_on && ctx_.screen_on());
    refresh_thumbs();
    return thumb;
}

// Switching off discards the capture, an earlier removal and a question waiting on the view, which
// is not sent. Switching on only shows the thumbnails again.
void ScreenshotPreview::screen_toggle_changed(bool on) {
    if (!on) {
        // What was held belonged to screenshots that are now off.
        ++generation_;
        // Has to be reset here: the running grab now has an old generation, and its callback
        // returns before it would clear the flag.
        grabbing_ = false;
        held_.reset();
        removed_ = false;
        pending_send_ = nullptr;
        close_view();
    }
    for (const QPointer<ScreenshotThumb>& t : thumbs_)
        if (t)
            t->setVisible(on);
    refresh_thumbs();
}

// Either runs send at once or keeps it until the player has decided in the view. It waits when a
// preview is already open or being grabbed, or when the setting asks for one and nothing has been
// decided yet. A submission without a question goes straight through.
void ScreenshotPreview::submit(const std::optional<std::string>& surface,
                               std::function<void()> send) {
    if (!(ctx_.screen_on && ctx_.screen_on())) {
        send();
        return;
    }
    // A further submission is dropped, not queued, so pressing Enter repeatedly yields one
    // question.
    if (pending_send_)
        return;  // one question waits on the view already
    const bool question = ctx_.has_question && ctx_.has_question(surface);
    if (view_ || grabbing_) {
        // The view is open on its own: the question waits for it.
        if (!question) {
            send();
            return;
        }
        pending_send_ = std::move(send);
        // While the grab is still running there is no view to update; show_view then sees the
        // waiting question and picks the label itself.
        if (view_)
            view_->set_sending(true);
        return;
    }
    // A held capture or a removal is already the player's decision for this question, so the
    // preview is not opened a second time.
    if (held_ || removed_ || !question || !(ctx_.always_preview && ctx_.always_preview())) {
        send();
        return;
    }
    // Stored before the grab starts, because its callback looks here for the question to release
    // if the capture fails.
    pending_send_ = std::move(send);
    open_clock_.start();
    // Minus one means that the view has not painted yet since the clock was started.
    last_open_ms_ = -1;
    grab_and_open();
}

// Turns the decision into a function that yields the payload when it is called, and uses the
// decision up, so the question after this one starts afresh. A removal gives no image, a held
// capture gives its redacted pixels, and with neither a new capture is taken at the time of the
// call.
ScreenshotCapture ScreenshotPreview::capture_for_question(const json& monitor) {
    if (removed_) {
        removed_ = false;
        refresh_thumbs();
        return [] { return std::optional<std::string>(); };
    }
    if (held_) {
        // Copied out so that held_ can be reset while the returned function lives on. QImage
        // shares its pixels, so this does not duplicate the full-resolution image.
        QImage pixels = held_->pixels;
        std::vector<imaging::RelativeRect> boxes = held_->boxes;
        held_.reset();
        refresh_thumbs();
        return [pixels, boxes] { return redacted_payload(pixels, boxes); };
    }
    return [monitor] { return capture_screenshot_b64(monitor); };
}

// Brings an open view forward, reopens a held capture with its boxes, or else takes a new one.
// While a grab is running a click does nothing, as its view is about to appear.
void ScreenshotPreview::open_on_demand() {
    if (grabbing_)
        return;
    open_clock_.start();
    last_open_ms_ = -1;
    if (view_) {
        view_->raise();
        view_->activateWindow();
        return;
    }
    if (held_) {
        // Marked as not fresh, so Cancel keeps the capture that was already held.
        show_view(false);
        return;
    }
    // Asking for a preview again takes back an earlier removal.
    removed_ = false;
    grab_and_open();
}

// The largest picture size for the preview, in device pixels. For a free area of 1920x1040 at a
// ratio of 1.5, with scaled(110) being 110, that is 2016 by 927: 1344 and 728 - 110 = 618, each
// times 1.5. Without a screen a fixed size is used.
QSize ScreenshotPreview::display_box() const {
    QWidget* anchor = ctx_.anchor ? ctx_.anchor() : nullptr;
    QScreen* screen = anchor != nullptr ? anchor->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return {960, 540};
    const QRect area = screen->availableGeometry();
    const double dpr = screen->devicePixelRatio();
    // The canvas is drawn 1:1 in device pixels at most 70 % of the monitor; the rest is chrome.
    return QSize(int(area.width() * 0.7 * dpr), int((area.height() * 0.7 - scaled(110)) * dpr));
}

// Starts a grab under a new generation number and opens the view when it returns. The settings are
// read here on the calling thread, and the worker gets copies, so it does not touch the
// controller.
void ScreenshotPreview::grab_and_open() {
    grabbing_ = true;
    const long long generation = ++generation_;
    const json monitor = ctx_.capture_monitor ? ctx_.capture_monitor() : json("auto");
    const QSize box = display_box();
    auto grab = ctx_.grab;
    run_then(
        this, "screenshot-preview", [grab, monitor, box] { return grab(monitor, box); },
        [generation](ScreenshotPreview& self, std::optional<HeldScreenshot> shot) {
            // The flags are left alone on purpose: they belong to whatever raised the generation
            // since then.
            if (generation != self.generation_)
                return;
            self.grabbing_ = false;
            if (!shot) {
                // As without a preview: the question goes without a screenshot.
                if (auto send = std::exchange(self.pending_send_, nullptr)) {
                    // Makes capture_for_question return nothing, where it would otherwise try
                    // another capture for this question.
                    self.removed_ = true;
                    send();
                }
                return;
            }
            self.held_ = std::move(*shot);
            self.show_view(true);
        });
}

// Opens the view on the held capture and defines what each of its actions does to the shared
// state. fresh tells whether the capture was taken for this opening, which decides what Cancel
// does with it.
void ScreenshotPreview::show_view(bool fresh) {
    if (!held_)
        return;
    fresh_ = fresh;
    ScreenshotPreviewView::Actions actions;
    // The order matters. The boxes are stored first because sending may consume the capture, and
    // the view is closed before the refresh because thumbnails get no image while view_ is set. A
    // waiting question goes first; otherwise a typed one is sent if the context can do so. With
    // neither, the capture stays held for the next question.
    actions.confirm = [this](std::vector<imaging::RelativeRect> boxes) {
        if (held_)
            held_->boxes = std::move(boxes);
        close_view();
        refresh_thumbs();
        if (auto send = std::exchange(pending_send_, nullptr))
            send();
        else if (ctx_.has_question && ctx_.has_question(std::nullopt) && ctx_.send_question)
            ctx_.send_question();
        give_back_keyboard();
    };
    // Drops the capture and remembers the choice. A waiting question goes out without an image; if
    // none waits, removed_ applies to the next one.
    actions.remove = [this] {
        held_.reset();
        removed_ = true;
        close_view();
        refresh_thumbs();
        if (auto send = std::exchange(pending_send_, nullptr))
            send();
        give_back_keyboard();
    };
    // Drops a waiting question without sending it. A fresh capture goes too, while a reopened one
    // stays with the boxes it had before.
    actions.cancel = [this] {
        if (fresh_)
            held_.reset();
        pending_send_ = nullptr;
        close_view();
        refresh_thumbs();
        give_back_keyboard();
    };
    actions.always_changed = [this](bool on) {
        if (ctx_.set_always_preview)
            ctx_.set_always_preview(on);
    };
    actions.first_paint = [this] {
        if (open_clock_.isValid())
            last_open_ms_ = open_clock_.elapsed();
    };
    const bool always = ctx_.always_preview && ctx_.always_preview();
    // Follows the same conditions as confirm above, so the button says Send exactly when pressing
    // it would send. A change to one needs the same change to the other.
    const bool sending = pending_send_ || (ctx_.has_question && ctx_.has_question(std::nullopt) &&
                                           ctx_.send_question);
    auto* view = new ScreenshotPreviewView(*held_, sending, always,
                                           ctx_.accent ? ctx_.accent() : std::string("#8B6BFF"),
                                           std::move(actions));
    view_ = view;
    // The canvas holds the reduced capture in device pixels.
    QWidget* anchor = ctx_.anchor ? ctx_.anchor() : nullptr;
    QScreen* screen = anchor != nullptr ? anchor->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const double dpr = screen->devicePixelRatio();
        // Converts device pixels to logical ones: 2016 pixels at a ratio of 1.5 become 1344, so
        // one image pixel lands on one screen pixel and the picture stays sharp.
        view->canvas()->setFixedSize(
            QSize(int(held_->display.width() / dpr), int(held_->display.height() / dpr)));
        // The window has to take its new size before it is centred, as the position below is
        // computed from its width and height.
        view->adjustSize();
        const QRect area = screen->availableGeometry();
        view->move(area.center() - QPoint(view->width() / 2, view->height() / 2));
    } else {
        view->adjustSize();
    }
    view->show();
    view->raise();
    view->activateWindow();
    view->canvas()->setFocus(Qt::ActiveWindowFocusReason);
}

// view_ is cleared first, so the controller counts the view as closed at once. The deletion is
// deferred because this is called from the view's own buttons and key handler, which still have to
// return.
void ScreenshotPreview::close_view() {
    if (ScreenshotPreviewView* v = view_.data()) {
        view_.clear();
        v->hide();
        v->deleteLater();
    }
}

// Pushes the current state to the thumbnails that still exist. While the view is open they get no
// image, so callers that close it must do so first. The image is made at twice the thumbnail's
// size to stay sharp on dense screens.
void ScreenshotPreview::refresh_thumbs() {
    QImage small;
    if (held_ && !view_)
        small = boxed_small(*held_, QSize(scaled(52) * 2, scaled(32) * 2));
    for (const QPointer<ScreenshotThumb>& t : thumbs_)
        if (t)
            t->show_state(small, removed_);
}

// Returns activation to the anchor window after the view has closed. An anchor that is missing or
// hidden is left as it is, so closing the preview doesn't bring it up.
void ScreenshotPreview::give_back_keyboard() {
    QWidget* anchor = ctx_.anchor ? ctx_.anchor() : nullptr;
    if (anchor == nullptr || !anchor->isVisible())
        return;
    anchor->activateWindow();
    anchor->raise();
}

}  // namespace corvale
