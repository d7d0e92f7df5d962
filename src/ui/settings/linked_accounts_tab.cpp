/*
 * Shows the Battle.net and Riot links, each as a status line and a row of controls rebuilt from
 * the latest status result. The _render_ methods empty a row and request the status through
 * run_then; the show_ methods turn the result into a view and fill the row. Connecting Battle.net
 * only opens a login page, so its new state appears at the next refresh, while a disconnect or a
 * successful Riot connect requests the status by itself. Rebuilding deletes the Riot entries, so
 * their contents are carried over in the typed_ fields.
 */
#include "ui/settings/linked_accounts_tab.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "core/account/linked_accounts.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/components/focus_ring.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/ui_scale.h"
#include "ui/settings/settings_style.h"

namespace corvale {

using namespace settings_ui;

namespace {

// Takes out every item, the trailing stretch included, so callers add a stretch again before they
// use add_to_row. Deleting a layout item does not delete its widget, which is why the widget is
// handled separately.
void clear_row(QWidget* row) {
    QLayout* layout = row->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater keeps the widget alive until control is back in the event loop, so a
            // button can be dropped from its own click. Until then it is hidden, and marked so
            // that button() skips it.
            w->hide();
            w->setProperty("dropped", true);
            w->deleteLater();
        }
        delete item;
    }
}

QWidget* controls_row(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setAttribute(Qt::WA_TranslucentBackground);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(scaled(6));
    // Keeps the controls to the left, and is the last item that add_to_row counts on.
    l->addStretch(1);
    return row;
}

void add_to_row(QWidget* row, QWidget* w) {
    auto* l = static_cast<QHBoxLayout*>(row->layout());
    // Inserts just before the stretch. With two buttons and the stretch, count() is 3, so the new
    // widget goes to index 2, right after the buttons.
    l->insertWidget(l->count() - 1, w);
}

QLabel* status_label(QWidget* parent, const char* name) {
    QLabel* l = make_label(parent, QStringLiteral("Checking connection..."), "Segoe UI", 10, false,
                           qcolor(TEXT_DIM));
    l->setObjectName(name);
    // Error texts from the services end up in this label and are shown literally.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFixedWidth(scaled(380));
    return l;
}

}  // namespace

LinkedAccountsTab::LinkedAccountsTab(QWidget* parent, LinkedAccountsContext context)
    : QWidget(parent), ctx_(std::move(context)) {
    setObjectName("linked_accounts_tab");
    setAttribute(Qt::WA_TranslucentBackground);
    QVBoxLayout* col = scrolled_tab_column(this, parent);
    QWidget* content = col->parentWidget();

    col->addWidget(note(content,
                        QStringLiteral("Link a game account so Ondrel automatically knows things "
                                       "like your character, class, or rank without you having to "
                                       "describe them every time."),
                        10, false, 380));
    col->addWidget(section_title(content, QStringLiteral("Battle.net")));
    col->addWidget(note(content,
                        QStringLiteral("Connect your Battle.net account so Ondrel automatically "
                                       "knows your character's class, spec, gear, and level for "
                                       "World of Warcraft questions."),
                        10, false, 360));
    bnet_status_ = status_label(content, "battlenet_status");
    col->addWidget(bnet_status_);
    bnet_row_ = controls_row(content);
    bnet_row_->setObjectName("battlenet_row");
    col->addWidget(bnet_row_);
    col->addWidget(rule(content));
    col->addWidget(section_title(content, QStringLiteral("League of Legends / Teamfight Tactics")));
    col->addWidget(note(content,
                        QStringLiteral("Enter your Riot ID so Ondrel can use your current League "
                                       "and TFT rank."),
                        10, false, 380));
    riot_status_ = status_label(content, "riot_status");
    col->addWidget(riot_status_);
    riot_row_ = controls_row(content);
    riot_row_->setObjectName("riot_row");
    col->addWidget(riot_row_);
    col->addStretch(1);
    // These come last because they use the rows and status labels created above. The rows hold no
    // controls until the results arrive.
    _render_battlenet();
    _render_riot();
}

// Finds a button by its exact label; null when the row has none, as while a status is being
// fetched.
FocusedButton* LinkedAccountsTab::button(QWidget* row, const QString& text) const {
    for (auto* b : row->findChildren<FocusedButton*>())
        if (b->text() == text && !b->property("dropped").toBool())
            return b;
    return nullptr;
}

void LinkedAccountsTab::_render_battlenet() {
    clear_row(bnet_row_);
    static_cast<QHBoxLayout*>(bnet_row_->layout())->addStretch(1);
    set_status(bnet_status_, QStringLiteral("Checking connection..."), qcolor(TEXT_DIM));
    // ctx_.api() is called here, as the lambda is created, so the worker holds its own value and
    // does not reach into the tab.
    run_then(
        this, "battlenet-status", [api = ctx_.api()] { return battlenet_client::get_status(api); },
        [](LinkedAccountsTab& tab, BattleNetResult r) { tab.show_battlenet(r); });
}

void LinkedAccountsTab::show_battlenet(const ServiceResult& status) {
    // Cleared a second time because _render_battlenet left a stretch here, and an earlier result
    // may already have added buttons.
    clear_row(bnet_row_);
    static_cast<QHBoxLayout*>(bnet_row_->layout())->addStretch(1);
    const LinkView view = battlenet_view(status);
    bnet_status_->setText(QString::fromStdString(view.status));
    const std::string accent = ctx_.accent ? ctx_.accent() : std::string(ACCENT);
    // The view's texts choose the action by exact match. A text that matches none of the three
    // becomes a plain button that requests the status again.
    for (const auto& text : view.buttons) {
        FocusedButton* b = nullptr;
        const QString label = QString::fromStdString(text);
        if (text == "Connect Battle.net") {
            b = accent_button(bnet_row_, label, accent, 160, [this] { _connect_battlenet(); });
        } else if (text == "Reconnect") {
            b = accent_button(bnet_row_, label, accent, 120, [this] { _connect_battlenet(); });
        } else if (text == "Disconnect") {
            b = danger_button(bnet_row_, label, [this] {
                set_status(bnet_status_, QStringLiteral("Disconnecting..."), qcolor(TEXT_DIM));
                // The disconnect result is not looked at: the status is requested again either
                // way, and the row follows what comes back.
                run_then(
                    this, "battlenet-disconnect",
                    [api = ctx_.api()] { return battlenet_client::disconnect(api); },
                    [](LinkedAccountsTab& tab, BattleNetResult) { tab._render_battlenet(); });
            });
        } else {
            // Rendering drops the button being clicked, so it waits until the click handler has
            // returned.
            b = card_button(
                bnet_row_, label,
                [this] { QTimer::singleShot(0, this, [this] { _render_battlenet(); }); }, 80);
        }
        // The last of several buttons is named refresh whatever its label; otherwise the first
        // word is used in lower case. "Connect Battle.net" followed by another button becomes
        // battlenet_button_connect, and the other battlenet_button_refresh. The address comparison
        // needs `text` to be a reference into view.buttons, not a copy.
        b->setObjectName(QString("battlenet_button_%1")
                             .arg(view.buttons.size() > 1 && &text == &view.buttons.back()
                                      ? "refresh"
                                      : label.section(' ', 0, 0).toLower()));
        b->setProperty("probe_name", b->objectName());
        add_to_row(bnet_row_, b);
    }
}

void LinkedAccountsTab::_connect_battlenet() {
    set_status(bnet_status_, QStringLiteral("Opening Battle.net login..."), qcolor(TEXT_DIM));
    run_then(
        this, "battlenet-connect",
        [api = ctx_.api()] { return battlenet_client::get_connect_url(api); },
        [](LinkedAccountsTab& tab, BattleNetResult r) {
            // Neither outcome rebuilds the row, so its buttons stay for another try or, after the
            // login, for a refresh.
            if (!r.ok()) {
                tab.bnet_status_->setText(QString::fromStdString("Error: " + *r.error));
                return;
            }
            if (tab.ctx_.open_url)
                tab.ctx_.open_url(r.data->get<std::string>());
            tab.bnet_status_->setText(
                QStringLiteral("Complete the login in your browser, then click Refresh below."));
        });
}

void LinkedAccountsTab::_render_riot() {
    // The status line keeps its text until the result arrives.
    if (riot_name_ != nullptr) {
        // Saved before clear_row drops the widgets; show_riot puts the values back. Testing the
        // name entry is enough, since show_riot creates the tag and region along with it.
        typed_name_ = riot_name_->text();
        typed_tag_ = riot_tag_->text();
        typed_region_ = riot_region_->currentIndex();
    }
    // With the pointers null, _connect_riot does nothing while the status is being fetched,
    // instead of reading dropped widgets.
    riot_name_ = nullptr;
    riot_tag_ = nullptr;
    riot_region_ = nullptr;
    clear_row(riot_row_);
    static_cast<QHBoxLayout*>(riot_row_->layout())->addStretch(1);
    run_then(
        this, "riot-status", [api = ctx_.api()] { return riot_client::get_status(api); },
        [](LinkedAccountsTab& tab, RiotResult r) { tab.show_riot(r); });
}

void LinkedAccountsTab::show_riot(const ServiceResult& status) {
    clear_row(riot_row_);
    static_cast<QHBoxLayout*>(riot_row_->layout())->addStretch(1);
    riot_name_ = nullptr;
    riot_tag_ = nullptr;
    riot_region_ = nullptr;
    const LinkView view = riot_view(status);
    riot_status_->setText(QString::fromStdString(view.status));
    const std::string accent = ctx_.accent ? ctx_.accent() : std::string(ACCENT);
    // The form replaces the view's buttons: this branch returns before view.buttons is read.
    if (view.entry_row) {
        riot_name_ = new FocusedEntry(riot_row_, QStringLiteral("Game name"), qcolor(CARD_BG),
                                      qcolor(TEXT_MAIN), 8);
        riot_name_->setObjectName("riot_game_name");
        riot_name_->setFixedSize(scaled(150), scaled(30));
        riot_name_->setFont(scaled_font("Segoe UI", 10));
        riot_name_->setText(typed_name_);
        bind_focus_ring(riot_name_, accent);
        add_to_row(riot_row_, riot_name_);
        riot_tag_ = new FocusedEntry(riot_row_, QStringLiteral("Tag"), qcolor(CARD_BG),
                                     qcolor(TEXT_MAIN), 8);
        riot_tag_->setObjectName("riot_tag");
        riot_tag_->setFixedSize(scaled(72), scaled(30));
        riot_tag_->setFont(scaled_font("Segoe UI", 10));
        riot_tag_->setText(typed_tag_);
        bind_focus_ring(riot_tag_, accent);
        add_to_row(riot_row_, riot_tag_);
        riot_region_ = option_menu(riot_row_, 72, accent);
        riot_region_->setObjectName("riot_region");
        // typed_region_ is an index into this list, so the items must be added before it is
        // selected.
        for (const auto& r : RIOT_REGIONS)
            riot_region_->addItem(qstr(r.region));
        riot_region_->setCurrentIndex(typed_region_);
        add_to_row(riot_row_, riot_region_);
        FocusedButton* connect = accent_button(riot_row_, QStringLiteral("Connect"), accent, 82,
                                               [this] { _connect_riot(); });
        connect->setObjectName("riot_connect");
        add_to_row(riot_row_, connect);
        // The casts give the braced list one element type, which the loop needs to deduce it.
        for (QWidget* w : {static_cast<QWidget*>(riot_name_), static_cast<QWidget*>(riot_tag_),
                           static_cast<QWidget*>(riot_region_), static_cast<QWidget*>(connect)})
            w->setProperty("probe_name", w->objectName());
        return;
    }
    // Reached only without the form. Disconnect is the one special label here; other texts request
    // the status again.
    for (const auto& text : view.buttons) {
        const QString label = QString::fromStdString(text);
        FocusedButton* b = nullptr;
        if (text == "Disconnect") {
            b = danger_button(riot_row_, label, [this] {
                set_status(riot_status_, QStringLiteral("Disconnecting..."), qcolor(TEXT_DIM));
                run_then(
                    this, "riot-disconnect",
                    [api = ctx_.api()] { return riot_client::disconnect(api); },
                    [](LinkedAccountsTab& tab, RiotResult) { tab._render_riot(); });
            });
        } else {
            b = card_button(
                riot_row_, label,
                [this] { QTimer::singleShot(0, this, [this] { _render_riot(); }); }, 80);
        }
        b->setObjectName(text == "Disconnect" ? "riot_disconnect" : "riot_refresh");
        b->setProperty("probe_name", b->objectName());
        add_to_row(riot_row_, b);
    }
}

void LinkedAccountsTab::_connect_riot() {
    if (riot_name_ == nullptr)
        return;
    set_status(riot_status_, QStringLiteral("Verifying Riot ID..."), qcolor(TEXT_DIM));
    // The texts as typed: the backend decides what it accepts.
    const std::string name = riot_name_->text().toStdString();
    // The widgets are read here and the worker gets copies, so it does not depend on the form
    // still being there.
    const std::string tag = riot_tag_->text().toStdString();
    // The menu shows regions, while the client takes a route, so the chosen text is mapped first.
    const std::string route = riot_route_for(riot_region_->currentText().toStdString());
    run_then(
        this, "riot-connect",
        [api = ctx_.api(), name, tag, route] {
            return riot_client::connect(name, tag, route, api);
        },
        [](LinkedAccountsTab& tab, RiotResult r) {
            // On an error the form is left as it is, so the user can correct the Riot ID and try
            // again.
            if (!r.ok()) {
                tab.riot_status_->setText(QString::fromStdString("Error: " + *r.error));
                return;
            }
            // The order matters: with riot_name_ still set, _render_riot would copy the old
            // entries back into the fields just cleared. If the form is shown again, it starts
            // with empty texts and the first region.
            tab.typed_name_.clear();
            tab.typed_tag_.clear();
            tab.typed_region_ = 0;
            tab.riot_name_ = nullptr;
            tab._render_riot();
        });
}

}  // namespace corvale
