/*
 * Builds the settings page where the user changes the display name or logs out. Save and Shuffle
 * both go through run_action, which disables the two buttons, hands the call to run_then and gets
 * an ActionOutcome back. The finishing callback enables the buttons again, stores an accepted name
 * in the account's JSON and reports in the status line. Log Out only forwards to the context.
 */
#include "ui/settings/account_tab.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "core/account/onboarding_rules.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/components/focus_ring.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/ui_scale.h"
#include "ui/settings/settings_style.h"

namespace corvale {

using namespace settings_ui;

namespace {

const QColor GOOD("#22C55E");
const QColor BAD("#F87171");

// An account that is not an object, or a name that is missing or not a string, gives an empty
// text. A display_name of 5, for example, leaves the entry blank.
std::string display_name_of(const json& account) {
    if (!account.is_object())
        return {};
    const auto found = account.find("display_name");
    return found != account.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// What a worker hands back: the call's pair, or why it did not finish.
struct ActionOutcome {
    // Empty when the call threw or there was no function to call; `failure` then says why. A call
    // that ran but was refused still fills this, with false as the first value.
    std::optional<ResultPair> result;
    std::string failure;
};

}  // namespace

AccountTab::AccountTab(QWidget* parent, AccountTabContext context)
    : QWidget(parent), ctx_(std::move(context)) {
    setObjectName("account_tab");
    setAttribute(Qt::WA_TranslucentBackground);
    QVBoxLayout* col = scrolled_tab_column(this, parent);
    QWidget* content = col->parentWidget();
    const std::string accent = ctx_.accent ? ctx_.accent() : std::string(ACCENT);

    col->addWidget(make_label(content, QStringLiteral("Display Name"), "Segoe UI", 11, false,
                              qcolor(TEXT_DIM)));
    col->addWidget(note(
        content, QStringLiteral("Shown to your squad instead of your email address."), 9, true));
    auto* row = new QHBoxLayout();
    row->setSpacing(scaled(6));
    entry_ = new FocusedEntry(content, {}, qcolor(CARD_BG), qcolor(TEXT_MAIN), 8);
    entry_->setObjectName("display_name_entry");
    entry_->setFixedSize(scaled(180), scaled(30));
    entry_->setFont(scaled_font("Segoe UI", 11));
    entry_->setText(
        QString::fromStdString(display_name_of(ctx_.account ? ctx_.account() : json())));
    bind_focus_ring(entry_, accent);
    row->addWidget(entry_);
    save_ = accent_button(content, QStringLiteral("Save"), accent, 60, [this] { _save_name(); });
    save_->setObjectName("display_name_save");
    row->addWidget(save_);
    shuffle_ = card_button(
        content, QString::fromUtf8("\U0001F3B2 Shuffle"), [this] { _shuffle_name(); }, 90);
    shuffle_->setObjectName("display_name_shuffle");
    row->addWidget(shuffle_);
    row->addStretch(1);
    col->addLayout(row);
    status_ = make_label(content, {}, "Segoe UI", 10, false, qcolor(TEXT_DIM));
    status_->setObjectName("account_status");
    // Names and error texts are shown literally; Qt's automatic format would render text that
    // looks like rich text.
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->setFixedWidth(scaled(380));
    col->addWidget(status_);
    col->addWidget(rule(content));
    log_out_ = new FocusedButton(content, QStringLiteral("Log Out"), [this] {
        // Runs after the click handler has returned, so a log_out that destroys this tab does not
        // delete the button in the middle of its own click. With `this` as context, the call is
        // dropped if the tab goes first.
        QTimer::singleShot(0, this, [this] {
            if (ctx_.log_out)
                ctx_.log_out();
        });
    });
    log_out_->setObjectName("log_out_button");
    log_out_->set_colors(QColor(Qt::transparent), qcolor(BORDER_SUBTLE), BAD);
    log_out_->set_radius(8);
    log_out_->setFixedSize(scaled(90), scaled(30));
    log_out_->setFont(scaled_font("Segoe UI", 10, true));
    bind_focus_ring(log_out_, accent);
    col->addWidget(log_out_);
    col->addStretch(1);
}

void AccountTab::_save_name() {
    run_action(Action::save);
}

void AccountTab::_shuffle_name() {
    run_action(Action::shuffle);
}

void AccountTab::run_action(Action action) {
    set_status(status_,
               action == Action::save ? QStringLiteral("Saving name...")
                                      : QStringLiteral("Generating a new name..."),
               qcolor(TEXT_DIM));
    // Both go off, so a save and a shuffle started here cannot overlap. The finishing callback
    // turns them on before it looks at the outcome, so a failure does not leave them disabled.
    save_->setEnabled(false);
    shuffle_->setEnabled(false);
    const std::string name = trim_text(entry_->text().toStdString());
    // The worker gets copies of the functions and the trimmed name, so it touches neither the
    // widgets nor ctx_.
    auto update = ctx_.update_display_name;
    auto randomize = ctx_.randomize_display_name;
    run_then(
        this, "settings-account-action",
        [action, name, update, randomize]() -> ActionOutcome {
            try {
                if (action == Action::save) {
                    if (!update)
                        return {std::nullopt, "no account service"};
                    return {update(name), {}};
                }
                if (!randomize)
                    return {std::nullopt, "no account service"};
                return {randomize(), {}};
            } catch (const std::exception& e) {
                return {std::nullopt, e.what()};
            }
        },
        [action](AccountTab& tab, ActionOutcome outcome) {
            tab.save_->setEnabled(true);
            tab.shuffle_->setEnabled(true);
            if (!outcome.result) {
                set_status(
                    tab.status_,
                    QString::fromStdString("That action couldn't finish: " + outcome.failure), BAD);
                return;
            }
            // The text has two meanings: the resulting name when `ok` is true, the message to show
            // when it is false.
            const auto& [ok, text] = *outcome.result;
            if (!ok) {
                set_status(tab.status_, QString::fromStdString(text), BAD);
                return;
            }
            // A failed or refused call has returned above, so the account keeps its old name in
            // those cases.
            if (tab.ctx_.account)
                tab.ctx_.account()["display_name"] = text;
            if (action == Action::save) {
                set_status(tab.status_, QString::fromStdString("Saved: " + text), GOOD);
            } else {
                // Only a shuffle rewrites the entry. After a save it keeps the text as typed: "
                // Ann " is sent as "Ann", but the spaces stay in the entry.
                tab.entry_->setText(QString::fromStdString(text));
                set_status(tab.status_, QString::fromStdString("New name: " + text), GOOD);
            }
        });
}

}  // namespace corvale
