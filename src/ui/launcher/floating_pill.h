#pragma once
// The floating launcher: a tiny always-on-top window resting at one of eight anchors of a
// monitor's work area. A click opens the panel; hovering opens it into a bar with the product
// name, the hotkey and a microphone; while the microphone listens it shows a live wave with
// cancel and confirm; while the assistant thinks or speaks, an animated wave with a caption.
// Dragging moves it, and on release it snaps to the nearest anchor of the monitor it was
// dropped on. It never takes the keyboard focus from the game.

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "core/app/config.h"
#include "core/launcher/launcher_position.h"
#include "core/launcher/launcher_styles.h"

namespace corvale {

inline constexpr int DRAG_THRESHOLD = 4;
inline constexpr int REST_WIDTH = launcher::REST_SIZE;
inline constexpr int REST_HEIGHT = launcher::REST_SIZE;
inline constexpr int LAUNCHER_ANIMATION_MS = 90;
// The wave is repainted at most this often, whichever of the phase and the level moved it.
inline constexpr int LAUNCHER_WAVE_FRAME_MS = 33;
// The default hotkey, which always works beside a custom one.
inline constexpr const char* LAUNCHER_HOTKEY_TEXT = "Ctrl Alt G";

struct FloatingPillContext {
    std::function<void()> on_click;
    std::function<void()> on_voice_start;    // optional
    std::function<void()> on_voice_cancel;   // optional
    std::function<void()> on_voice_confirm;  // optional
    std::function<json&()> settings;
    std::function<void()> save_settings;
    // The work area of the monitor nearest a point; empty: the OS's (work_area_for_point).
    std::function<launcher::MonitorArea(int x, int y)> work_area_for_point;
    // Whether the desktop composites translucent windows; empty: asked of the platform. Without
    // it the window is cut to its shape instead, so no black corners show.
    std::function<bool()> desktop_composites;
};

class FloatingPill final : public QWidget {
    Q_OBJECT

  public:
    FloatingPill(std::string accent_color, FloatingPillContext context);
    ~FloatingPill() override;

    void set_voice_level(double level);
    void set_voice_active(bool active);
    void set_voice_listening(bool active);
    void set_response_pending(bool active);
    void update_accent(const std::string& accent_color);

    // For the settings screen: a changed pill_style takes effect at once.
    void apply_style(const std::string& key);
    // Moves the launcher to that anchor of the monitor it is on now (the settings screen's
    // corner buttons; the caller stores the setting).
    void move_to_anchor(launcher::LauncherAnchor anchor);

    const std::string& state() const { return state_; }
    launcher::LauncherAnchor anchor() const { return anchor_; }
    const launcher::LauncherStyle& style() const { return style_; }
    int phase() const { return phase_; }
    double level() const { return level_; }
    bool animating() const { return animation_.isActive(); }
    // Heights of the eight wave bars as they are drawn now.
    std::array<int, 8> wave_heights() const;
    // Where the glyphs are drawn in the current state (empty when not drawn), window pixels.
    QRect mic_rect() const;
    QRect cancel_rect() const;
    QRect confirm_rect() const;
    // The wave's bounds in the current state (empty when none is drawn).
    QRect wave_rect() const;
    // Called after every paint with the state painted (benchmarks, tests).
    void set_paint_observer(std::function<void(const std::string&)> observer) {
        paint_observer_ = std::move(observer);
    }

    // Bar heights for a level and phase (tests).
    static std::array<int, 8> wave_bar_heights(double level, int phase);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    launcher::LauncherAnchor initial_anchor();
    launcher::MonitorArea area_at(int x, int y) const;
    void resolve_state();
    void _render();
    void tick();
    void request_wave_frame();
    void paint_wave_frame();
    void follow_screens();
    QSize size_for_state() const;
    bool vertical() const;

    FloatingPillContext ctx_;
    std::string accent_;
    launcher::LauncherStyle style_;
    std::string state_ = "rest";
    bool voice_active_ = false;
    bool voice_listening_ = false;
    bool response_pending_ = false;
    double level_ = 0.0;
    int phase_ = 0;
    bool dragged_ = false;
    bool hovering_ = false;
    bool pressed_ = false;
    QPoint press_point_;
    QPoint press_window_pos_;
    // Where the launcher was last put. The window system reports a move some time later, so
    // during a fast drag pos() still holds an older place; every rule reads this instead.
    QRect placed_{0, 0, 1, 1};
    launcher::LauncherAnchor anchor_ = launcher::LauncherAnchor::BOTTOM_RIGHT;
    bool composited_ = true;
    QTimer animation_;
    QTimer wave_frame_;
    QElapsedTimer last_wave_frame_;
    std::function<void(const std::string&)> paint_observer_;
};

}  // namespace corvale
