#include "ui/dialogs/splash_screen.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/services/auth_client.h"
#include "ui/components/redesign_ui.h"

namespace corvale {

namespace {

// An indeterminate bar: a segment of the accent sliding across the track, forever.
class RunningBar : public QWidget {
  public:
    explicit RunningBar(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
        setObjectName("splash_progress");
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedHeight(scaled(7));
        connect(timer_, &QTimer::timeout, this, [this] {
            phase_ = (phase_ + 1) % 100;
            update();
        });
        timer_->start(16);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = std::min(double(scaled(4)), height() / 2.0);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), r, r);
        p.fillPath(track, qcolor(BORDER_SUBTLE));
        const double seg = width() * 0.3;
        const double x = (width() + seg) * (phase_ / 100.0) - seg;
        QPainterPath bar;
        bar.addRoundedRect(QRectF(x, 0, seg, height()), r, r);
        p.setClipPath(track);
        p.fillPath(bar, qcolor(ACCENT));
    }

  private:
    QTimer* timer_;
    int phase_ = 0;
};

}  // namespace

QString splash_greeting(const json& account) {
    std::string name;
    if (account.is_object()) {
        const auto it = account.find("email");
        if (it != account.end() && it->is_string()) {
            const std::string& email = it->get_ref<const std::string&>();
            name = email.substr(0, email.find('@'));
        }
    }
    if (name.empty())
        return QStringLiteral("Welcome back");
    return QStringLiteral("Welcome back, ") + QString::fromStdString(name);
}

SplashScreen::SplashScreen(QWidget* master, const json& account, int duration_ms)
    : QWidget(master, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("splash_screen");
    setWindowTitle("Corvale");
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* card = new FocusedFrame(this, qcolor(FOCUSED_PANEL), 18, 1, qcolor(FOCUSED_LINE));
    card->setObjectName("splash_card");
    card_ = card;
    accent_bar_ = new FocusedAccentBar(card, ACCENT, 2);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(scaled(26), scaled(24), scaled(26), scaled(14));
    column->setSpacing(0);

    auto* brand = new QHBoxLayout;
    brand->setSpacing(scaled(12));
    auto* tile = new FocusedFrame(card, qcolor(FOCUSED_RAISED), 13);
    tile->setFixedSize(scaled(38), scaled(38));
    auto* tile_layout = new QVBoxLayout(tile);
    tile_layout->setContentsMargins(0, 0, 0, 0);
    QLabel* letter = make_label(tile, "C", "Segoe UI", 19, true, qcolor(ACCENT));
    letter->setAlignment(Qt::AlignCenter);
    tile_layout->addWidget(letter);
    brand->addWidget(tile);
    brand->addWidget(make_label(card, "C O R V A L E", "Segoe UI", 12, true, qcolor(TEXT_MAIN)));
    brand->addStretch(1);
    brand->addWidget(make_label(card, "SECURE SESSION", "Consolas", 9, true, qcolor(TEXT_FAINT)));
    column->addLayout(brand);

    // The hero card sits 24 px in from the window's card edges (2 px wider than the rows).
    auto* hero = new FocusedFrame(card, qcolor(FOCUSED_PANEL_RAISED), 14, 1, qcolor(FOCUSED_LINE));
    hero->setObjectName("splash_hero");
    auto* hero_row = new QHBoxLayout(hero);
    hero_row->setContentsMargins(scaled(16), scaled(16), scaled(16), scaled(16));
    hero_row->setSpacing(scaled(8));
    QLabel* diamond =
        make_label(hero, QString::fromUtf8("\u25C7"), "Segoe UI", 30, true, qcolor(ACCENT));
    diamond->setFixedWidth(scaled(46));
    diamond->setAlignment(Qt::AlignCenter);
    hero_row->addWidget(diamond);
    auto* hero_text = new QVBoxLayout;
    hero_text->setSpacing(scaled(2));
    QLabel* heading =
        make_label(hero, "Getting Corvale ready", "Segoe UI", 18, true, qcolor(TEXT_MAIN));
    heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    hero_text->addWidget(heading);
    greeting_ = make_label(hero, splash_greeting(account), "Segoe UI", 11, false, qcolor(TEXT_DIM));
    greeting_->setObjectName("splash_greeting");
    greeting_->setTextFormat(Qt::PlainText);
    greeting_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    hero_text->addWidget(greeting_);
    hero_row->addLayout(hero_text, 1);
    column->addSpacing(scaled(24));
    auto* hero_holder = new QHBoxLayout;
    hero_holder->setContentsMargins(-scaled(2), 0, -scaled(2), 0);
    hero_holder->addWidget(hero);
    column->addLayout(hero_holder);
    column->addSpacing(scaled(18));

    auto* status = new QHBoxLayout;
    status->addStretch(1);
    status->addWidget(make_label(card, QString::fromUtf8("Loading your workspace\u2026"),
                                 "Segoe UI", 10, false, qcolor(TEXT_DIM)));
    column->addLayout(status);
    column->addSpacing(scaled(16));
    column->addWidget(new RunningBar(card));
    column->addSpacing(scaled(10));
    column->addStretch(1);
    QLabel* footer =
        make_label(card, QString::fromUtf8("ONDREL AI  \u2022  GAME CONTEXT  \u2022  SQUAD READY"),
                   "Consolas", 8, true, qcolor(TEXT_FAINT));
    footer->setObjectName("splash_footer");
    footer->setAlignment(Qt::AlignCenter);
    column->addWidget(footer);

    const QSize size = scaled(SPLASH_WIDTH, SPLASH_HEIGHT);
    setFixedSize(size);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, 1920, 1080);
    move(area.x() + (area.width() - size.width()) / 2,
         area.y() + (area.height() - size.height()) / 2);

    QTimer::singleShot(duration_ms, Qt::PreciseTimer, this, [this] { close(); });
}

void SplashScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int inset = scaled(4);
    card_->setGeometry(inset, inset, width() - 2 * inset, height() - 2 * inset);
    const int bar_inset = scaled(26);
    accent_bar_->setGeometry(bar_inset, scaled(2), card_->width() - 2 * bar_inset,
                             accent_bar_->height());
}

void show_splash_and_wait(QWidget* master, ApiContext& ctx, int duration_ms) {
    json account = json::object();
    if (auto cached = auth_client::get_cached_entitlements(ctx)) {
        account = *cached;
    } else if (auto fetched = auth_client::fetch_entitlements(ctx)) {
        account = *fetched;
    }
    QEventLoop loop;
    auto* splash = new SplashScreen(master, account, duration_ms);
    QObject::connect(splash, &QObject::destroyed, &loop, &QEventLoop::quit);
    splash->show();
    splash->raise();
    loop.exec();
}

}  // namespace corvale
