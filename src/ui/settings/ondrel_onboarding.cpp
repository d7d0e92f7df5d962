/*
 * Builds a fixed-size modal dialog that asks for games, playstyle and answer style, and sends the
 * answers through the call it was given. Continue reads the three inputs, disables itself and
 * hands copies to run_then; the result either runs on_saved_ and closes the dialog, or shows the
 * message and enables Continue again. Skip runs on_skip_ and closes. The dialog deletes itself on
 * close, so a pointer to it is good only until then.
 */
#include "ui/settings/ondrel_onboarding.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/account/onboarding_rules.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/components/accent_bar.h"
#include "ui/components/focus_ring.h"
#include "ui/components/focused_scroll.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/ui_scale.h"
#include "ui/settings/settings_style.h"

namespace corvale {

using namespace settings_ui;

namespace {

// The fixed width is what makes the text wrap: the label grows downwards inside the scrolled
// column instead of widening it.
QLabel* wrapped(QWidget* parent, const QString& text, double points, bool bold, const QColor& c,
                int wrap) {
    QLabel* l = make_label(parent, text, "Segoe UI", points, bold, c);
    l->setWordWrap(true);
    l->setFixedWidth(wrap);
    return l;
}

}  // namespace

OndrelOnboarding::OndrelOnboarding(QWidget* parent, const std::string& accent, OnboardingCall call,
                                   std::function<void()> on_saved, std::function<void()> on_skip)
    : QDialog(parent),
      call_(std::move(call)),
      on_saved_(std::move(on_saved)),
      on_skip_(std::move(on_skip)) {
    setObjectName("ondrel_onboarding");
    setWindowTitle(QStringLiteral("Meet Ondrel"));
    setModal(true);
    // Above the always-on-top overlay it is offered over.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    const QRect screen = QGuiApplication::primaryScreen() != nullptr
                             ? QGuiApplication::primaryScreen()->availableGeometry()
                             : QRect(0, 0, 1280, 800);
    // Leaves room around the dialog within these bounds: a 1280 x 800 area gives 1240 and 730,
    // which the limits cut to 620 x 680. On an area smaller than 500 x 560 the lower limits still
    // hold.
    const int w = std::clamp(screen.width() - 40, 500, 620);
    const int h = std::clamp(screen.height() - 70, 560, 680);
    setFixedSize(w, h);
    setStyleSheet(QString("QDialog { background: %1; }").arg(qstr(BG_DARK)));
    // At the full width of 620 the text wraps at 520. At 500 the subtraction gives 400 and the
    // floor raises it to 420, which still fits the 424 left by the outer margins (2 x 16) and the
    // column margins (2 x 22).
    const int wrap = std::max(420, w - 100);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    auto* panel = new FocusedFrame(this, qcolor(FOCUSED_PANEL), 16, 1, qcolor(FOCUSED_LINE));
    outer->addWidget(panel);
    auto* pl = new QVBoxLayout(panel);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(0);
    auto* bar_row = new QHBoxLayout();
    bar_row->setContentsMargins(22, 0, 22, 0);
    bar_row->addWidget(new FocusedAccentBar(panel, accent));
    pl->addLayout(bar_row);
    FocusedScrollableFrame* area = focused_scrollable_frame(panel);
    pl->addWidget(area, 1);
    QWidget* content = area->content();
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(22, 18, 22, 12);
    col->setSpacing(8);
    col->addWidget(
        wrapped(content, QStringLiteral("Meet Ondrel"), 28, true, qcolor(TEXT_MAIN), wrap));
    col->addWidget(wrapped(content,
                           QStringLiteral("A few optional answers help Ondrel make better "
                                          "recommendations from day one."),
                           11, false, QColor("#aaa2b8"), wrap));
    col->addWidget(wrapped(content, QStringLiteral("What games do you play most?"), 13, true,
                           qcolor(TEXT_MAIN), wrap));
    games_ = new FocusedEntry(content,
                              QStringLiteral("Rainbow Six Siege, World of Warcraft, Apex Legends"),
                              qcolor(FOCUSED_PANEL_RAISED), qcolor(TEXT_MAIN), 9);
    games_->setObjectName("onboarding_games");
    games_->setFixedHeight(scaled(34));
    set_outline(games_, 1, qcolor(FOCUSED_LINE));
    bind_focus_ring(games_, accent);
    col->addWidget(games_);
    col->addWidget(wrapped(content, QStringLiteral("How would you describe your playstyle?"), 13,
                           true, qcolor(TEXT_MAIN), wrap));
    playstyle_ = new QPlainTextEdit(content);
    playstyle_->setObjectName("onboarding_playstyle");
    playstyle_->setFixedHeight(90);
    playstyle_->setStyleSheet(
        QString("QPlainTextEdit { background: %1; color: %2; border: 1px solid "
                "%3; border-radius: 9px; }")
            .arg(qstr(FOCUSED_PANEL_RAISED), qstr(TEXT_MAIN), qstr(FOCUSED_LINE)));
    bind_focus_ring(playstyle_, accent);
    col->addWidget(playstyle_);
    col->addWidget(wrapped(content, QStringLiteral("How should Ondrel answer?"), 13, true,
                           qcolor(TEXT_MAIN), wrap));
    style_ = option_menu(content, 240, accent);
    style_->setObjectName("onboarding_style");
    for (const auto& s : ONBOARDING_ANSWER_STYLES())
        style_->addItem(QString::fromStdString(s));
    // Preselects the second style, so an untouched menu still sends an answer.
    style_->setCurrentIndex(1);
    bind_focus_ring(style_, accent);
    col->addWidget(style_);
    // One label serves both as progress line and as error line; _continue switches its text and
    // colour. Plain text keeps markup in a returned message from being rendered.
    error_ = wrapped(content, {}, 10, false, QColor("#F87171"), wrap);
    error_->setObjectName("onboarding_error");
    error_->setTextFormat(Qt::PlainText);
    col->addWidget(error_);
    col->addStretch(1);

    // The footer sits below the scroll area, not inside it, so both buttons stay in view while the
    // questions scroll.
    auto* footer = new FocusedFrame(panel, qcolor(FOCUSED_PANEL_RAISED), 0);
    footer->setFixedHeight(78);
    auto* fl = new QHBoxLayout(footer);
    fl->setContentsMargins(22, 0, 22, 0);
    skip_ = new FocusedButton(footer, QStringLiteral("Skip for now"), [this] { _skip(); });
    skip_->setObjectName("onboarding_skip");
    skip_->setFixedSize(130, 36);
    skip_->set_radius(9);
    skip_->set_colors(QColor(Qt::transparent), qcolor(FOCUSED_ACTIVE_HOVER), qcolor(TEXT_MAIN));
    set_outline(skip_, 1, qcolor(FOCUSED_LINE));
    bind_focus_ring(skip_, accent);
    fl->addWidget(skip_);
    fl->addStretch(1);
    continue_ = new FocusedButton(footer, QStringLiteral("Continue"), [this] { _continue(); });
    continue_->setObjectName("onboarding_continue");
    continue_->setFixedSize(150, 36);
    continue_->set_radius(9);
    continue_->set_colors(qcolor(accent), qcolor(_darken_hex(accent)), qcolor(TEXT_MAIN));
    bind_focus_ring(continue_, accent);
    fl->addWidget(continue_);
    pl->addWidget(footer);
}

// Nothing requires an answer here: empty fields are passed on as they are. The button stays
// disabled while the call runs, so a second click cannot start another save; only the failure path
// enables it again, because success closes the dialog.
void OndrelOnboarding::_continue() {
    continue_->setEnabled(false);
    error_->setText(QStringLiteral("Saving preferences..."));
    set_label_color(error_, QColor("#aaa2b8"));
    const std::vector<std::string> games = parse_onboarding_games(games_->text().toStdString());
    const std::string playstyle = trim_text(playstyle_->toPlainText().toStdString());
    const std::string style = style_->currentText().toStdString();
    // The first lambda holds copies of the call and the answers and touches no widget. Everything
    // that changes the dialog is in the second one, which gets the dialog as a reference.
    run_then(
        this, "ondrel-onboarding",
        [call = call_, games, playstyle, style]() -> ResultPair {
            // A missing call is reported like any failed one, so it ends up in the error line and
            // Continue works again.
            if (!call)
                return {false, "No account service."};
            return call(games, playstyle, style);
        },
        [](OndrelOnboarding& dialog_ref, ResultPair result) {
            auto* dialog = &dialog_ref;
            if (result.first) {
                // Runs before close(), while the dialog is still there for the callback.
                if (dialog->on_saved_)
                    dialog->on_saved_();
                dialog->close();
                return;
            }
            dialog->error_->setText(QString::fromStdString(result.second));
            set_label_color(dialog->error_, QColor("#F87171"));
            dialog->continue_->setEnabled(true);
        });
}

void OndrelOnboarding::_skip() {
    if (on_skip_)
        on_skip_();
    close();
}

namespace ondrel_onboarding {

// Returns at once instead of waiting for an answer: show() does not block, and the modal flag set
// in the constructor holds back input to the windows behind.
OndrelOnboarding* show(QWidget* parent, const std::string& accent, OnboardingCall call,
                       std::function<void()> on_saved, std::function<void()> on_skip) {
    auto* dialog = new OndrelOnboarding(parent, accent, std::move(call), std::move(on_saved),
                                        std::move(on_skip));
    dialog->show();
    dialog->raise();
    // Focus goes to the games field only after the window has had 100 ms to appear. Passing the
    // dialog as context drops the timer if the dialog is destroyed first, so the lambda never sees
    // a dead pointer.
    QTimer::singleShot(100, dialog, [dialog] {
        dialog->activateWindow();
        dialog->games_entry()->setFocus(Qt::OtherFocusReason);
    });
    return dialog;
}

}  // namespace ondrel_onboarding

}  // namespace corvale
