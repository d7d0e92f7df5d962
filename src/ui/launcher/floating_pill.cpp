/*
 * Draws and drives the launcher window from one state string: rest, hover, recording or
 * transcribing. The voice and answer setters feed resolve_state, which picks the state, runs or
 * stops the phase timer and calls _render; entering and leaving with the pointer switch between
 * rest and hover directly. _render derives size and position from the state, the anchor and
 * placed_, then asks for a repaint. Presses are tested against rectangles that repeat the glyph
 * positions used in paintEvent, so the two must change together. A drag moves placed_ freely, and
 * the release turns the spot into an anchor and stores it.
 */
#include "ui/launcher/floating_pill.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/desktop_compositing.h"

namespace corvale {

namespace {

using launcher::LauncherAnchor;

// Base bar lengths in pixels. The phase rotates the list, which makes the wave travel; its eight
// entries match the % 8 in tick and wave_bar_heights.
constexpr std::array<int, 8> WAVE_SEQUENCE = {8, 16, 10, 18, 7, 14, 9, 17};

const QColor SURFACE("#1E222D");
const QColor PURPLE("#A78BFA");
const QColor TEAL("#00D4C8");
const QColor SEPARATOR("#363743");
const QColor TITLE("#EDEDF5");

// A stored coordinate as an integer; anything that is not a finite number is "not set".
std::optional<int> stored_coordinate(const json& settings, const char* key) {
    const auto found = settings.find(key);
    if (found == settings.end() || !found->is_number())
        return std::nullopt;
    // Read as a double so that whole and fractional numbers take the same path and the finite
    // check covers both.
    const double value = found->get<double>();
    if (!std::isfinite(value))
        return std::nullopt;
    // Far-off values still name a point off every screen; they must not overflow on the way.
    constexpr double limit = 1 << 28;
    // The cast drops the fraction, so 12.9 becomes 12 and -12.9 becomes -12. The limit of
    // 268435456 leaves room in an int for the half width added later.
    return static_cast<int>(std::clamp(value, -limit, limit));
}

// Round caps reach half the pen's width past each end point, 1 px at the default width. The press
// boxes and wave_rect count on that margin.
QPen line_pen(const QColor& colour, qreal width = 2) {
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void draw_mic(QPainter& p, int x, int y) {
    p.setPen(line_pen(PURPLE));
    // In the hover state draw_diamond has just left a purple brush set; without this reset the
    // microphone's body would be filled.
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(x - 3, y - 8, 6, 11));
    const QPointF cradle[] = {{x - 7.0, y + 0.0},
                              {x - 7.0, y + 4.0},
                              {x + 0.0, y + 8.0},
                              {x + 7.0, y + 4.0},
                              {x + 7.0, y + 0.0}};
    p.drawPolyline(cradle, 5);
    p.drawLine(QPointF(x, y + 8), QPointF(x, y + 11));
    p.drawLine(QPointF(x - 4, y + 11), QPointF(x + 4, y + 11));
}

void draw_cancel(QPainter& p, int x, int y) {
    p.setPen(line_pen(PURPLE));
    p.drawLine(QPointF(x - 5, y - 5), QPointF(x + 5, y + 5));
    p.drawLine(QPointF(x + 5, y - 5), QPointF(x - 5, y + 5));
}

void draw_confirm(QPainter& p, int x, int y) {
    p.setPen(line_pen(TEAL));
    const QPointF check[] = {{x - 6.0, y + 0.0}, {x - 2.0, y + 4.0}, {x + 7.0, y - 6.0}};
    p.drawPolyline(check, 3);
}

// The glyphs' boxes with the pen's half width around them: what a press must land in.
QRect mic_box(int x, int y) {
    // The strokes span x - 7 to x + 7 and y - 8 to y + 11, and the pen adds 1 on each side. A
    // QRect built from two points includes both corners, so this box is 17 by 22 pixels.
    return QRect(QPoint(x - 8, y - 9), QPoint(x + 8, y + 12));
}
QRect cancel_box(int x, int y) {
    return QRect(QPoint(x - 6, y - 6), QPoint(x + 6, y + 6));
}
QRect confirm_box(int x, int y) {
    // The check mark is lopsided, from x - 6 to x + 7 and y - 6 to y + 4, and so is its box.
    return QRect(QPoint(x - 7, y - 7), QPoint(x + 8, y + 5));
}

void draw_wave(QPainter& p, const std::array<int, 8>& heights, int x, int y, bool vertical) {
    p.setPen(line_pen(TEAL));
    for (int i = 0; i < 8; ++i) {
        // With an even number of bars none sits on the centre: bars 3 and 4 fall at -2 and +2, and
        // neighbours are 4 px apart.
        const double offset = (i - 3.5) * 4;
        const double half = heights[static_cast<size_t>(i)] / 2.0;
        if (vertical)
            p.drawLine(QPointF(x - half, y + offset), QPointF(x + half, y + offset));
        else
            p.drawLine(QPointF(x + offset, y - half), QPointF(x + offset, y + half));
    }
}

void draw_diamond(QPainter& p, const std::array<QPointF, 4>& points) {
    p.setPen(QPen(QColor("#7C5CFF"), 1));
    p.setBrush(PURPLE);
    p.drawPolygon(points.data(), 4);
}

// The centred flag affects x only; y is the text's middle in both cases.
void draw_text(QPainter& p, const QString& text, const QFont& font, const QColor& colour, int x,
               int y, bool centred) {
    p.setFont(font);
    p.setPen(colour);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(text);
    const int left = centred ? x - width / 2 : x;
    // The text's middle on y, as a "west" or "centre" anchored canvas text sits.
    const int baseline = y + (metrics.ascent() - metrics.descent()) / 2;
    // drawText takes the left end of the baseline. With an ascent of 12, a descent of 4 and y at
    // 19 the baseline is 23, so the text spans 11 to 27, evenly around 19.
    p.drawText(QPoint(left, baseline), text);
}

QFont font_of(const char* family, int points, bool bold) {
    QFont font(QString::fromLatin1(family));
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

}  // namespace

// The settings callback must be set, since it is called here without a check. The order below
// matters: the style is read before initial_anchor, which may replace it, and _render comes last
// because it needs the anchor and composited_.
FloatingPill::FloatingPill(std::string accent_color, FloatingPillContext context)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      ctx_(std::move(context)),
      accent_(std::move(accent_color)) {
    setObjectName("floating_pill");
    // Not "Corvale": desktop tools and scripts find the panel by that title, and this tool
    // window shows its title nowhere (no frame, no taskbar button).
    setWindowTitle("Corvale launcher");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    composited_ =
        ctx_.desktop_composites ? ctx_.desktop_composites() : platform::desktop_composites();

    const json& settings = ctx_.settings();
    const auto style_key = settings.find("pill_style");
    style_ = launcher::style_for_key(style_key != settings.end() && style_key->is_string()
                                         ? style_key->get<std::string>()
                                         : std::string());
    anchor_ = initial_anchor();

    // One phase step every 90 ms brings the eight steps round in 720 ms.
    animation_.setInterval(LAUNCHER_ANIMATION_MS);
    connect(&animation_, &QTimer::timeout, this, [this] { tick(); });
    // Single shot, so an active timer means exactly one frame is due; request_wave_frame relies on
    // that.
    wave_frame_.setSingleShot(true);
    connect(&wave_frame_, &QTimer::timeout, this, [this] { paint_wave_frame(); });
    // A monitor unplugged under the launcher: it moves to the same anchor of the primary.
    connect(qGuiApp, &QGuiApplication::screenRemoved, this,
            [this](QScreen*) { QTimer::singleShot(0, this, [this] { follow_screens(); }); });
    // The window starts at the origin, so it opens on the monitor holding it, the primary.
    placed_ = QRect(0, 0, 1, 1);
    _render();
}

FloatingPill::~FloatingPill() = default;

launcher::MonitorArea FloatingPill::area_at(int x, int y) const {
    return ctx_.work_area_for_point ? ctx_.work_area_for_point(x, y)
                                    : launcher::work_area_for_point(x, y);
}

// A recognised pill_anchor wins. A missing or unknown one falls through to the old pixel position,
// and without that the launcher goes to the bottom right.
LauncherAnchor FloatingPill::initial_anchor() {
    json& settings = ctx_.settings();
    if (const auto stored = settings.find("pill_anchor");
        stored != settings.end() && stored->is_string())
        if (const auto anchor = launcher::anchor_from_value(stored->get<std::string>()))
            return *anchor;
    // An earlier version stored a pixel position: it becomes the nearest anchor, once.
    const auto x = stored_coordinate(settings, "pill_x");
    const auto y = stored_coordinate(settings, "pill_y");
    // Both coordinates are needed; one alone is ignored.
    if (x && y) {
        const int half = REST_WIDTH / 2;
        // The stored pair is taken as the window's top left corner, so half the rest size is added
        // to judge the nearest anchor from the middle.
        const launcher::Point centre{*x + half, *y + half};
        const launcher::MonitorArea area = area_at(centre.x, centre.y);
        const LauncherAnchor anchor = launcher::nearest_anchor(centre, area.area);
        settings["pill_style"] = std::string(launcher::DEFAULT_STYLE);
        // Once this key exists, later starts return above and no longer look at pill_x and pill_y,
        // which stay in the settings.
        settings["pill_anchor"] = std::string(launcher::anchor_value(anchor));
        settings["pill_monitor"] = area.monitor_id;
        // The constructor has already loaded the style from the old key, so the member has to
        // follow the setting just replaced.
        style_ = launcher::style_for_key(launcher::DEFAULT_STYLE);
        if (ctx_.save_settings)
            ctx_.save_settings();
        return anchor;
    }
    return LauncherAnchor::BOTTOM_RIGHT;
}

// Dragging leaves anchor_ alone, so the bar can turn between lying and upright at the drop but not
// on the way.
bool FloatingPill::vertical() const {
    return launcher::orientation(anchor_) == "vertical";
}

QSize FloatingPill::size_for_state() const {
    if (state_ == "rest")
        return QSize(REST_WIDTH, REST_HEIGHT);
    // Hover, recording and transcribing share one size, so moving between them does not resize the
    // window.
    const launcher::Size s = vertical() ? launcher::VERTICAL_SIZE : launcher::HORIZONTAL_SIZE;
    return QSize(s.width, s.height);
}

// Call this after changing the state, the anchor or the monitor that placed_ lies on. The corner
// is computed afresh from the anchor, so any free position from a drag is given up.
void FloatingPill::_render() {
    const QSize size = size_for_state();
    // The monitor under the window's centre as it stands now.
    const QPoint centre = placed_.topLeft() + QPoint(std::max(1, placed_.width()) / 2,
                                                     std::max(1, placed_.height()) / 2);
    // placed_ still has its old size here, so this is the centre before the change. On the first
    // call the 1 by 1 rectangle at the origin gives 1 / 2 = 0, and the lookup is for (0, 0).
    const launcher::MonitorArea area = area_at(centre.x(), centre.y());
    const launcher::Point corner =
        launcher::place_inward(anchor_, area.area, {size.width(), size.height()});
    placed_ = QRect(corner.x, corner.y, size.width(), size.height());
    setGeometry(placed_);
    // The mask depends on the size, so it is set again on every call. The bar's cut drops the
    // outermost pixel on each side, which the border leaves empty: its 1 px pen on a rectangle
    // from 1.5 to w - 1.5 covers 1 to w - 1.
    if (!composited_) {
        // No per-pixel alpha on this desktop: cut the window to what is drawn.
        if (state_ == "rest")
            setMask(QRegion(0, 0, size.width(), size.height(), QRegion::Ellipse));
        else
            setMask(QRegion(1, 1, size.width() - 2, size.height() - 2));
    }
    // Needed even when the geometry is unchanged, as from hover to recording, where only the
    // content differs.
    update();
}

std::array<int, 8> FloatingPill::wave_bar_heights(double level, int phase) {
    std::array<int, 8> heights{};
    // A level of 0.35 leaves the base lengths as they are. Full level gives 5.2, rounded to 5, and
    // silence gives -2.8, rounded to -3.
    const int lift = launcher::round_half_even((level - 0.35) * 8);
    for (int i = 0; i < 8; ++i) {
        // The second % 8 keeps the index valid for a negative phase: bar 0 at phase -1 gives -1,
        // then 7, and reads 17.
        const int base = WAVE_SEQUENCE[static_cast<size_t>(((i + phase) % 8 + 8) % 8)];
        // At full level a base of 18 would become 23 and is held at 18; in silence 7 would become
        // 4 and is held at 5. The upper bound also keeps the bars inside wave_rect.
        heights[static_cast<size_t>(i)] = std::clamp(base + lift, 5, 18);
    }
    return heights;
}

std::array<int, 8> FloatingPill::wave_heights() const {
    return wave_bar_heights(level_, phase_);
}

// The centres must equal those passed to draw_mic in paintEvent. Outside hover the rectangle is
// empty and contains no point, so a press there can begin a click or a drag.
QRect FloatingPill::mic_rect() const {
    if (state_ != "hover")
        return {};
    const int w = width();
    const int h = height();
    return vertical() ? mic_box(w / 2, h - 24) : mic_box(w - 18, 14);
}

QRect FloatingPill::cancel_rect() const {
    if (state_ != "recording")
        return {};
    // Cancel sits in the cell between the separators at 58 and 29 from the end, confirm in the
    // last 29 pixels. Their boxes cover w - 49 to w - 37 and w - 21 to w - 6, so one press cannot
    // hit both.
    return vertical() ? cancel_box(width() / 2, height() - 43)
                      : cancel_box(width() - 43, height() / 2);
}

QRect FloatingPill::confirm_rect() const {
    if (state_ != "recording")
        return {};
    return vertical() ? confirm_box(width() / 2, height() - 14)
                      : confirm_box(width() - 14, height() / 2);
}

QRect FloatingPill::wave_rect() const {
    if (state_ != "recording" && state_ != "transcribing")
        return {};
    const int w = width();
    const int h = height();
    const bool recording = state_ == "recording";
    // Bars at offsets -14..14 around the centre, up to 18 long, with the pen's width around.
    if (vertical()) {
        const QPoint c(w / 2, recording ? h - 103 : h - 68);
        return QRect(c.x() - 11, c.y() - 17, 22, 34);
    }
    // These centres repeat the draw_wave calls in paintEvent. The box reaches 17 along the wave
    // and 11 across, where the bars with their round ends need 15 and 10. A wave frame repaints
    // only this box, so anything drawn outside it would leave stale pixels behind.
    const QPoint c(recording ? w - 103 : w - 48, h / 2);
    return QRect(c.x() - 17, c.y() - 11, 34, 22);
}

void FloatingPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Source mode overwrites the old pixels with transparent ones; painting transparent in the
    // usual mode would change nothing. For a wave frame Qt clips all of this drawing to the
    // updated region.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const int w = width();
    const int h = height();
    if (state_ == "rest") {
        const double x = w / 2.0;
        const double y = h / 2.0;
        auto circle = [&](double r) {
            // Shrinks the outline by half the 1 px pen so the stroke ends on the radius: 17 gives
            // a 33 px ellipse that is 34 px across with its pen.
            return QRectF(x - r + 0.5, y - r + 0.5, 2 * r - 1, 2 * r - 1);
        };
        p.setPen(QPen(QColor("#665778"), 1));
        p.setBrush(SURFACE);
        p.drawEllipse(circle(17));
        p.setPen(QPen(QColor("#594B70"), 1));
        p.setBrush(QColor("#252134"));
        p.drawEllipse(circle(13));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor("#564768"), 1));
        p.drawEllipse(circle(12));
        p.setPen(QPen(PURPLE, 2));
        p.drawEllipse(QRectF(x - 3, y - 3, 6, 6));
        const QRectF arc(x - 9, y - 9, 18, 18);
        p.setPen(line_pen(PURPLE));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arcs run from 35 to 170 and from 215 to 350 degrees, leaving two equal gaps of 45.
        p.drawArc(arc, 35 * 16, 135 * 16);
        p.drawArc(arc, 215 * 16, 135 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(PURPLE);
        p.drawEllipse(QRectF(x + 6, y + 6, 2, 2));
    } else {
        p.setPen(QPen(QColor(QString::fromStdString(style_.border)), 1));
        p.setBrush(SURFACE);
        // Edges on half pixels let the 1 px border cover whole pixels and stay sharp under
        // antialiasing; the + 0.5 on the separators does the same.
        p.drawRect(QRectF(1.5, 1.5, w - 3, h - 3));
        const std::array<int, 8> heights = wave_heights();
        // A pending answer takes precedence when speech is active too, so the speaking caption
        // appears only after the pending flag clears.
        const QString caption_long = response_pending_ ? QStringLiteral("Thinking\u2026")
                                                       : QStringLiteral("Ondrel speaking");
        const QString caption_short =
            response_pending_ ? QStringLiteral("Thinking\u2026") : QStringLiteral("Ondrel");
        if (!vertical()) {
            if (state_ == "recording") {
                p.setPen(Qt::NoPen);
                p.setBrush(TEAL);
                p.drawEllipse(QRectF(9, 16, 6, 6));
                draw_wave(p, heights, w - 103, h / 2, false);
                p.setPen(QPen(SEPARATOR, 1));
                p.drawLine(QPointF(w - 58 + 0.5, 2), QPointF(w - 58 + 0.5, h - 2));
                p.drawLine(QPointF(w - 29 + 0.5, 2), QPointF(w - 29 + 0.5, h - 2));
                draw_cancel(p, w - 43, h / 2);
                draw_confirm(p, w - 14, h / 2);
            } else if (state_ == "hover") {
                draw_diamond(p,
                             {QPointF(10, 19), QPointF(14, 15), QPointF(18, 19), QPointF(14, 23)});
                draw_text(p, QStringLiteral("Corvale"), font_of("Segoe UI", 11, true), TITLE, 25,
                          19, false);
                draw_text(p, QString::fromLatin1(LAUNCHER_HOTKEY_TEXT),
                          font_of("Consolas", 9, false), QColor("#8E8EA0"), 96, 19, false);
                p.setPen(QPen(SEPARATOR, 1));
                p.drawLine(QPointF(w - 35 + 0.5, 2), QPointF(w - 35 + 0.5, h - 2));
                draw_mic(p, w - 18, 14);
            } else {
                // The caption's middle is moved 25 px left of the bar's, leaving the right end to
                // the wave.
                draw_text(p, caption_long, font_of("Segoe UI", 10, true), TITLE, w / 2 - 25, 19,
                          true);
                draw_wave(p, heights, w - 48, h / 2, false);
            }
        } else {
            if (state_ == "recording") {
                p.setPen(Qt::NoPen);
                p.setBrush(TEAL);
                p.drawEllipse(QRectF(16, 9, 6, 6));
                draw_wave(p, heights, w / 2, h - 103, true);
                p.setPen(QPen(SEPARATOR, 1));
                p.drawLine(QPointF(2, h - 58 + 0.5), QPointF(w - 2, h - 58 + 0.5));
                p.drawLine(QPointF(2, h - 29 + 0.5), QPointF(w - 2, h - 29 + 0.5));
                draw_cancel(p, w / 2, h - 43);
                draw_confirm(p, w / 2, h - 14);
            } else if (state_ == "hover") {
                // The upright bar shows neither the name nor the hotkey, only the diamond and the
                // microphone.
                draw_diamond(p,
                             {QPointF(19, 12), QPointF(15, 16), QPointF(19, 20), QPointF(23, 16)});
                draw_mic(p, w / 2, h - 24);
            } else {
                draw_text(p, caption_short, font_of("Segoe UI", 8, true), TITLE, w / 2, 72, true);
                draw_wave(p, heights, w / 2, h - 68, true);
            }
        }
    }
    // The painter is closed first, so the observer runs when the painting is finished.
    p.end();
    if (paint_observer_)
        paint_observer_(state_);
}

// The flags may overlap, and this order ranks them: listening, then pending or speaking, then
// hovering. hovering_ is kept up to date during voice states, so when they end the launcher
// returns to hover if the pointer is still on it.
void FloatingPill::resolve_state() {
    const std::string before = state_;
    if (voice_listening_)
        state_ = "recording";
    else if (response_pending_ || voice_active_)
        state_ = "transcribing";
    else if (hovering_)
        state_ = "hover";
    else
        state_ = "rest";
    // The timer runs only while something moves; at rest nothing wakes the program.
    const bool animates = state_ == "recording" || state_ == "transcribing";
    // Starting a running QTimer restarts its interval, so repeated flag changes would keep putting
    // off the next tick without this check.
    if (animates && !animation_.isActive())
        animation_.start();
    else if (!animates && animation_.isActive())
        animation_.stop();
    if (state_ != before)
        pressed_ = false;  // a gesture begun in another state ends here
    // Runs even when the state is the same, because the caption can still change, for example from
    // thinking to speaking within transcribing.
    _render();
}

void FloatingPill::tick() {
    if (state_ != "recording" && state_ != "transcribing") {
        animation_.stop();
        return;
    }
    // The phase advances even if the frame has to wait; the next frame draws whatever phase is
    // current.
    phase_ = (phase_ + 1) % 8;
    request_wave_frame();
}

// The phase ticks and the level events come on clocks of their own; each repaint of the
// translucent window costs a flush to the window system, so both share one frame rate.
void FloatingPill::request_wave_frame() {
    if (wave_frame_.isActive())
        return;  // the frame already due shows this change too
    // Before the first frame the clock is not valid, which counts as a full interval gone by, so
    // that frame is painted at once.
    const qint64 since =
        last_wave_frame_.isValid() ? last_wave_frame_.elapsed() : LAUNCHER_WAVE_FRAME_MS;
    // If 20 ms have passed since the last frame, the next one is due in 13 ms.
    if (since >= LAUNCHER_WAVE_FRAME_MS)
        paint_wave_frame();
    else
        wave_frame_.start(static_cast<int>(LAUNCHER_WAVE_FRAME_MS - since));
}

// A delayed frame can come due after the wave has gone. wave_rect is then empty and the update
// does nothing.
void FloatingPill::paint_wave_frame() {
    last_wave_frame_.start();
    // Only the wave moves.
    update(wave_rect());
}

// The NaN test has to come first, since clamp would hand NaN back. While transcribing, a new level
// is stored and shows with the next phase step.
void FloatingPill::set_voice_level(double level) {
    // NaN and values outside 0..1 from a faulty meter are pinned, never drawn as they are.
    level_ = std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
    if (state_ == "recording")
        request_wave_frame();
}

void FloatingPill::set_voice_active(bool active) {
    voice_active_ = active;
    resolve_state();
}

void FloatingPill::set_voice_listening(bool active) {
    voice_listening_ = active;
    resolve_state();
}

void FloatingPill::set_response_pending(bool active) {
    response_pending_ = active;
    resolve_state();
}

void FloatingPill::update_accent(const std::string& accent_color) {
    // Kept for the style record; the drawing's colours are fixed.
    accent_ = accent_color;
    style_.accent = accent_color;
    update();
}

// Repainting is enough: only the style's border colour is used in the drawing, and the size does
// not depend on it.
void FloatingPill::apply_style(const std::string& key) {
    style_ = launcher::style_for_key(key);
    update();
}

void FloatingPill::move_to_anchor(LauncherAnchor anchor) {
    anchor_ = anchor;
    _render();
}

// Reached through a zero-delay timer, after the removal signal has been handled. If the centre is
// still on a screen, the launcher is only placed again at its anchor there.
void FloatingPill::follow_screens() {
    const QPoint centre = placed_.center();
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().contains(centre)) {
            _render();
            return;
        }
    // This corner is not the final position; it only makes _render find the primary monitor and
    // work out the anchor's place on it.
    if (QScreen* primary = QGuiApplication::primaryScreen())
        placed_.moveTopLeft(primary->geometry().topLeft());
    _render();
}

void FloatingPill::enterEvent(QEnterEvent*) {
    hovering_ = true;
    // During voice states only the flag is noted. Neither rest nor hover animates, so the state
    // can be set here without resolve_state.
    if (state_ == "rest") {
        state_ = "hover";
        _render();
    }
}

void FloatingPill::leaveEvent(QEvent*) {
    hovering_ = false;
    // Mid-drag the pointer can slip off the window for a moment; the drop decides then.
    if (state_ == "hover" && !(pressed_ && dragged_)) {
        state_ = "rest";
        _render();
    }
}

void FloatingPill::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // Cancel and confirm act on the press itself. A press elsewhere on the recording bar is
    // swallowed, so the launcher cannot be dragged while it listens.
    if (state_ == "recording") {
        if (cancel_rect().contains(at)) {
            if (ctx_.on_voice_cancel)
                ctx_.on_voice_cancel();
        } else if (confirm_rect().contains(at)) {
            if (ctx_.on_voice_confirm)
                ctx_.on_voice_confirm();
        }
        return;
    }
    if (mic_rect().contains(at)) {
        if (ctx_.on_voice_start)
            ctx_.on_voice_start();
        // pressed_ is not set for the microphone, so the release that follows is neither a click
        // nor a drop.
        return;
    }
    pressed_ = true;
    dragged_ = false;
    // Screen coordinates are needed because the window moves with the pointer during a drag, which
    // would shift window coordinates too.
    press_point_ = event->globalPosition().toPoint();
    press_window_pos_ = placed_.topLeft();
}

void FloatingPill::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || !(event->buttons() & Qt::LeftButton) || state_ == "recording")
        return;
    // Each axis is compared alone: an offset of (4, 4) is still a click, (5, 0) is a drag. Once
    // begun, a drag stays one even if the pointer returns to where it started.
    const QPoint offset = event->globalPosition().toPoint() - press_point_;
    // Measured from the press point, so a slow drag in small steps still becomes one.
    if (!dragged_ &&
        (std::abs(offset.x()) > DRAG_THRESHOLD || std::abs(offset.y()) > DRAG_THRESHOLD))
        dragged_ = true;
    if (dragged_) {
        // Counted from the window's place at the press, so steps do not add up errors: from (100,
        // 200), a pointer offset of (30, -10) gives (130, 190).
        placed_.moveTopLeft(press_window_pos_ + offset);
        move(placed_.topLeft());
    }
}

void FloatingPill::mouseReleaseEvent(QMouseEvent* event) {
    // resolve_state clears pressed_ when the state changes, so a release after voice input began
    // mid-gesture ends here.
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    if (!dragged_) {
        // While an answer is prepared or spoken a click does not open the panel.
        if ((state_ == "rest" || state_ == "hover") && ctx_.on_click)
            ctx_.on_click();
        return;
    }
    dragged_ = false;
    // The middle the window would have at rest size with this top left corner, whatever its size
    // is now.
    const launcher::Point probe{placed_.x() + REST_WIDTH / 2, placed_.y() + REST_HEIGHT / 2};
    const launcher::MonitorArea area = area_at(probe.x, probe.y);
    anchor_ = launcher::nearest_anchor(probe, area.area);
    json& settings = ctx_.settings();
    settings["pill_anchor"] = std::string(launcher::anchor_value(anchor_));
    settings["pill_monitor"] = area.monitor_id;
    if (ctx_.save_settings)
        ctx_.save_settings();
    // Catches up with a leave that leaveEvent passed over during the drag. It must come before
    // _render, which takes the size from the state.
    if (!hovering_ && state_ == "hover")
        state_ = "rest";
    _render();
}

void FloatingPill::keyPressEvent(QKeyEvent* event) {
    // Escape is consumed only while recording and with a cancel callback set; otherwise the key
    // goes on to QWidget.
    if (event->key() == Qt::Key_Escape && state_ == "recording" && ctx_.on_voice_cancel) {
        ctx_.on_voice_cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace corvale
