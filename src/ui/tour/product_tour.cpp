/*
 * Shows a card that leads through a fixed list of steps and records in the settings that the tour
 * was done. _start_product_tour decides whether it is due, then wraps the host's functions into
 * two callbacks: one brings up the page of a step, the other saves the outcome and offers the
 * onboarding. The card itself knows nothing of pages or settings. Its buttons move through
 * show_step, which fills the labels and then reports the index, and both ways of leaving meet in
 * end, which runs the finish callback once and schedules the card's deletion.
 */
#include "ui/tour/product_tour.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>

#include "ui/components/accent_bar.h"
#include "ui/components/focus_ring.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/focused_widgets.h"
#include "ui/components/ui_scale.h"

namespace corvale {

// Built on the first call and kept for the life of the program, so references to it stay valid.
// The order here is the order of the tour, and an empty badge hides the badge label for that step.
const std::vector<TourStep>& product_tour_steps() {
    static const std::vector<TourStep> steps = {
        {"GETTING STARTED", "Welcome to Corvale",
         "Corvale stays ready while you play. Use your hotkey or floating pill to open it over any "
         "game.",
         "ask"},
        {"", "Chat with Ondrel",
         "Ask for strategy, coaching, a build, or a quick answer. Ondrel automatically chooses the "
         "right answer style, and you can include a screenshot.",
         "ask"},
        {"", "Builds", "Use Build / Loadout mode in Chat to make a setup, then save it.", "builds"},
        {"", "Codex", "Create a shared game guide from your team\u2019s knowledge.", "codex"},
        {"", "Squad",
         "Create or join a squad, share builds and callouts, chat with teammates, react to notes, "
         "and see who is active.",
         "squad"},
        {"", "Settings and support",
         "Help & Support explains the app, and Submit a Ticket opens Quarrow\u2019s support form.",
         "settings"},
    };
    return steps;
}

// Accepts both a number and numeric text, so a hand-edited or differently typed setting is still
// understood. Other types, booleans included, count as 0, which makes the tour due.
int product_tour_version(const json& settings) {
    if (!settings.is_object())
        return 0;
    const auto found = settings.find("product_tour_version");
    if (found == settings.end())
        return 0;
    if (found->is_number()) {
        const double v = found->get<double>();
        // The finite and range tests come before the cast because converting NaN or a value too
        // large for int is undefined. Fractions are cut off, so 2.9 reads as 2.
        return std::isfinite(v) && std::abs(v) < 1e9 ? static_cast<int>(v) : 0;
    }
    if (found->is_string()) {
        const std::string text = found->get<std::string>();
        char* end = nullptr;
        const long v = std::strtol(text.c_str(), &end, 10);
        // The whole text has to be a number: "3" gives 3, while "3 beta" and "3.0" leave
        // characters behind and give 0. The empty text needs its own test because strtol stops at
        // its end as well.
        return !text.empty() && end != nullptr && *end == '\0' && std::labs(v) < 1000000000
                   ? static_cast<int>(v)
                   : 0;
    }
    return 0;
}

// Lays out the card with empty labels. The texts, the state of Back and the caption of Next come
// from show_step, so that has to be called before the card is of use.
ProductTour::ProductTour(QWidget* parent, const std::string& accent,
                         std::function<void(int)> on_step, std::function<void()> on_finished)
    : QWidget(parent), on_step_(std::move(on_step)), on_finished_(std::move(on_finished)) {
    setObjectName("product_tour_card");
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(scaled(360), scaled(290));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new FocusedFrame(this, qcolor(FOCUSED_PANEL), 14, 1, qcolor(FOCUSED_LINE));
    card->setObjectName("product_tour_frame");
    outer->addWidget(card);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar_row = new QHBoxLayout();
    bar_row->setContentsMargins(scaled(20), 0, scaled(20), 0);
    bar_row->addWidget(new FocusedAccentBar(card, accent));
    col->addLayout(bar_row);
    auto* body = new QVBoxLayout();
    body->setContentsMargins(scaled(22), scaled(20), scaled(22), scaled(6));
    body->setSpacing(0);
    badge_ = make_label(card, {}, "Segoe UI", 10, true, qcolor(accent));
    badge_->setObjectName("tour_badge");
    body->addWidget(badge_);
    body->addSpacing(scaled(7));
    title_ = make_label(card, {}, "Segoe UI", 21, true, qcolor(TEXT_MAIN));
    title_->setObjectName("tour_title");
    title_->setAlignment(Qt::AlignLeft);
    body->addWidget(title_);
    body->addSpacing(scaled(8));
    text_ = make_label(card, {}, "Segoe UI", 12, false, QColor("#b7b0c4"));
    text_->setObjectName("tour_text");
    text_->setWordWrap(true);
    text_->setFixedWidth(scaled(310));
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    body->addWidget(text_, 1);
    col->addLayout(body, 1);

    auto* footer = new FocusedFrame(card, qcolor(FOCUSED_PANEL_RAISED), 0);
    footer->setObjectName("tour_footer");
    footer->setFixedHeight(scaled(58));
    auto* fl = new QHBoxLayout(footer);
    fl->setContentsMargins(scaled(22), 0, scaled(16), 0);
    fl->setSpacing(scaled(6));
    progress_ = make_label(footer, {}, "Segoe UI", 11, false, QColor("#9a93b0"));
    progress_->setObjectName("tour_progress");
    fl->addWidget(progress_);
    fl->addStretch(1);
    back_ = new FocusedButton(footer, QStringLiteral("Back"), [this] { back(); });
    back_->setObjectName("tour_back");
    back_->setFixedSize(scaled(58), scaled(30));
    back_->set_radius(8);
    back_->set_colors(QColor(Qt::transparent), qcolor(FOCUSED_ACTIVE_HOVER), qcolor(TEXT_MAIN));
    bind_focus_ring(back_, accent);
    fl->addWidget(back_);
    next_ = new FocusedButton(footer, QStringLiteral("Next"), [this] { next(); });
    next_->setObjectName("tour_next");
    next_->setFixedSize(scaled(72), scaled(30));
    next_->set_radius(8);
    next_->set_colors(qcolor(accent), qcolor(_darken_hex(accent)), qcolor(TEXT_MAIN));
    bind_focus_ring(next_, accent);
    fl->addWidget(next_);
    skip_ = new FocusedButton(footer, QStringLiteral("Skip"), [this] { skip(); });
    skip_->setObjectName("tour_skip");
    skip_->setFixedSize(scaled(62), scaled(30));
    skip_->set_radius(8);
    skip_->set_colors(QColor(Qt::transparent), qcolor(FOCUSED_ACTIVE_HOVER), qcolor(TEXT_MAIN));
    set_outline(skip_, 1, qcolor(FOCUSED_LINE));
    bind_focus_ring(skip_, accent);
    fl->addWidget(skip_);
    col->addWidget(footer);
    // Copies each object name into a property of its own, so the names have to be set before this
    // loop.
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(back_),
                       static_cast<QWidget*>(next_), static_cast<QWidget*>(skip_)})
        w->setProperty("probe_name", w->objectName());
    // The card is not in a layout of the parent, so it watches the parent's events to follow its
    // size and stay on top.
    if (parent != nullptr)
        parent->installEventFilter(this);
    place();
}

// Docks the card 18 scaled pixels from the right and bottom edges. At scale 1 in a parent of 1280
// x 800, the 360 x 290 card lands at x = 1280 - 360 - 18 = 902 and y = 800 - 290 - 18 = 492.
void ProductTour::place() {
    QWidget* p = parentWidget();
    if (p == nullptr)
        return;
    move(p->width() - width() - scaled(18), p->height() - height() - scaled(18));
    raise();
}

bool ProductTour::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // A child added later is stacked above the card. The raise waits for the event loop because
    // the event arrives while the child is still being added, and the timer is dropped if the card
    // is destroyed first.
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded)
        QTimer::singleShot(0, this, [this] { raise(); });
    // The events are only observed and go on to the parent as usual.
    return QWidget::eventFilter(watched, event);
}

// An index outside the list is ignored and the current step stays. For index 5 of the six steps
// the card reads "6 of 6" and Next becomes "Finish"; for index 0 Back is disabled.
void ProductTour::show_step(int index) {
    const auto& steps = product_tour_steps();
    if (index < 0 || index >= static_cast<int>(steps.size()))
        return;
    // Stored before on_step_ runs, so a callback that asks for step() gets the new one.
    step_ = index;
    const TourStep& s = steps[static_cast<std::size_t>(index)];
    badge_->setText(QString::fromUtf8(s.badge).toUpper());
    badge_->setVisible(*s.badge != '\0');
    title_->setText(QString::fromUtf8(s.title));
    text_->setText(QString::fromUtf8(s.text));
    progress_->setText(QString("%1 of %2").arg(index + 1).arg(steps.size()));
    back_->setEnabled(index > 0);
    next_->setText(index + 1 == static_cast<int>(steps.size()) ? QStringLiteral("Finish")
                                                               : QStringLiteral("Next"));
    if (on_step_)
        on_step_(index);
    // Above the page the step just showed.
    place();
}

// On the last step there is nothing to advance to, so the same button ends the tour.
void ProductTour::next() {
    if (step_ + 1 >= static_cast<int>(product_tour_steps().size()))
        end();
    else
        show_step(step_ + 1);
}

void ProductTour::back() {
    if (step_ > 0)
        show_step(step_ - 1);
}

void ProductTour::skip() {
    end();
}

// Finish and Skip both come here, and ended_ keeps a second click, before the deferred deletion,
// from running the callback again.
void ProductTour::end() {
    if (ended_)
        return;
    ended_ = true;
    hide();
    // Moved to a local so the callback no longer depends on the card's members while it runs.
    auto finished = std::move(on_finished_);
    // Deletion is deferred because this usually runs inside the click handler of one of the card's
    // own buttons.
    deleteLater();
    if (finished)
        finished();
}

namespace product_tour {

ProductTour* show(QWidget* parent, const std::string& accent, std::function<void(int)> on_step,
                  std::function<void()> on_finished) {
    auto* card = new ProductTour(parent, accent, std::move(on_step), std::move(on_finished));
    card->show();
    // Step 0 goes through show_step like the others, so the page callback fires for the first page
    // too.
    card->show_step(0);
    return card;
}

}  // namespace product_tour

// The settings function is called without a test and must be set; the other host functions may be
// empty. With CURRENT_VERSION at 3, a stored 2 starts the tour and a stored 3 goes straight to the
// onboarding.
ProductTour* _start_product_tour(const ProductTourHost& host) {
    json& settings = host.settings();
    if (product_tour_version(settings) >= CURRENT_VERSION) {
        if (host.offer_onboarding)
            host.offer_onboarding();
        return nullptr;
    }
    QWidget* column = host.show_workspace ? host.show_workspace() : nullptr;
    // Nothing has been written to the settings at this point, so the tour is still due at the next
    // call.
    if (column == nullptr)
        return nullptr;
    // The host is captured by value, since the callbacks run long after the reference passed in
    // may be gone.
    auto on_step = [host](int index) {
        const std::string page = product_tour_steps()[static_cast<std::size_t>(index)].page;
        if (page == "settings") {
            // Only a toggle is available, so it is used just when the settings are closed;
            // otherwise reaching this step would close them.
            if (host.settings_open && !host.settings_open() && host.toggle_settings)
                host.toggle_settings();
        } else if (host.switch_page) {
            host.switch_page(page);
        }
    };
    auto on_finished = [host] {
        // The settings are fetched again here rather than reusing the reference from the start of
        // the tour. Skipping is recorded in the same way as finishing.
        json& s = host.settings();
        s["has_completed_product_tour"] = true;
        s["product_tour_version"] = CURRENT_VERSION;
        // Saved before the onboarding is offered, so the record is handed over whatever the
        // onboarding does next.
        if (host.save_settings)
            host.save_settings();
        if (host.offer_onboarding)
            host.offer_onboarding();
    };
    return product_tour::show(column, host.accent ? host.accent() : std::string(ACCENT), on_step,
                              on_finished);
}

}  // namespace corvale
