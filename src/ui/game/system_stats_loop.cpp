/*
 * Keeps a line of system figures up to date in a small frame above the composer. Attaching a strip
 * or switching the setting on runs _refresh() at once; it reads the figures, passes the footprint
 * line on, updates the strip and arms the timer for the next run. A run that finds the setting off
 * or the compact panel gone does not rearm, so the loop rests until _start_stats_loop() is called
 * again. The settings are held by reference and must outlive the loop.
 */
#include "ui/game/system_stats_loop.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "core/game/system_stats.h"

namespace corvale {

namespace {

QString trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed();
}

}  // namespace

StatsStrip::StatsStrip(QWidget* parent, const std::string& accent)
    : QFrame(parent), label_(new QLabel(this)), accent_(QString::fromStdString(accent)) {
    setObjectName("stats_strip");
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);
    QFont font("Consolas", 13);
    font.setBold(true);
    label_->setFont(font);
    label_->setObjectName("stats_label");
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, accent_);
    label_->setPalette(palette);
    layout->addWidget(label_);
    // Hidden explicitly, so the parent's show() does not reveal it, and _refresh() sees isHidden()
    // and places it first.
    hide();
}

void StatsStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the 1 px outline inside the widget: at width 100 the path runs
    // from 0.5 to 99.5 and the stroke covers 0 to 100.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(path, QColor(QString::fromUtf8(ANSWER_BG.data(), ANSWER_BG.size())));
    painter.setPen(QPen(accent_, 1));
    painter.drawPath(path);
}

SystemStatsLoop::SystemStatsLoop(json& settings, std::function<void()> save_settings,
                                 std::function<bool()> compact_panel_exists,
                                 std::function<json()> read_stats)
    : settings_(settings),
      save_settings_(std::move(save_settings)),
      compact_panel_exists_(std::move(compact_panel_exists)),
      read_stats_(std::move(read_stats)) {
    if (!read_stats_)
        read_stats_ = [] { return get_stats(); };
    // Single-shot, so the wait starts only after a refresh has ended and slow reads cannot pile
    // up.
    timer_.setSingleShot(true);
    timer_.setInterval(STATS_REFRESH_MS);
    QObject::connect(&timer_, &QTimer::timeout, [this] { _refresh(); });
}

bool SystemStatsLoop::enabled() const {
    // A missing or non-boolean value counts as off.
    const auto found = settings_.find("system_overlay_enabled");
    return found != settings_.end() && found->is_boolean() && found->get<bool>();
}

void SystemStatsLoop::attach_strip(StatsStrip* strip, QWidget* composer_row) {
    strip_ = strip;
    composer_row_ = composer_row;
    if (enabled())
        _start_stats_loop();
}

void SystemStatsLoop::_start_stats_loop() {
    timer_.stop();
    _refresh();
}

void SystemStatsLoop::_toggle_system_overlay(bool enabled) {
    settings_["system_overlay_enabled"] = enabled;
    if (save_settings_)
        save_settings_();
    if (strip_.isNull())
        return;  // the next chat surface starts it
    if (enabled) {
        _start_stats_loop();
    } else {
        // With the setting off, _refresh() returns before it touches the strip, so the hiding has
        // to happen here.
        strip_->hide();
        timer_.stop();
    }
}

QString SystemStatsLoop::footprint_line() {
    const std::optional<OwnFootprint> reading = footprint_.read();
    return reading ? QString::fromStdString(format_own_footprint(*reading)) : QString();
}

void SystemStatsLoop::_refresh() {
    if (!(compact_panel_exists_ && compact_panel_exists_()) || !enabled()) {
        timer_.stop();
        return;
    }
    const QString text = trimmed(format_stats_line(read_stats_()));
    const QString own = footprint_line();
    if (footprint_observer_)
        footprint_observer_(own);
    if (!strip_.isNull()) {
        strip_->label()->setText(text);
        strip_->setToolTip(own);
        // An empty line hides the strip but the timer still runs, so the strip comes back with the
        // next line that has text.
        if (text.isEmpty()) {
            strip_->hide();
        } else if (strip_->isHidden()) {
            strip_->adjustSize();
            // Bottom-left corner 6 px right of the composer row's left edge and 6 px above it.
            QPoint at(6, -6 - strip_->height());
            if (!composer_row_.isNull()) {
                // pos() is relative to the row's own parent, so it serves directly only for
                // siblings; otherwise the point goes through global coordinates. With the row at
                // (20, 500) and a strip 30 high, (6, -36) becomes (26, 464), and the strip ends at
                // 494.
                const QPoint row = composer_row_->parentWidget() == strip_->parentWidget()
                                       ? composer_row_->pos()
                                       : strip_->parentWidget()->mapFromGlobal(
                                             composer_row_->mapToGlobal(QPoint(0, 0)));
                at += row;
            }
            strip_->move(at);
            strip_->show();
            strip_->raise();
        }
    }
    timer_.start();
}

}  // namespace corvale
