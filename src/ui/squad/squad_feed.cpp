/*
 * Shows a squad's feed and carries out what the user does in it, such as sending, sharing, joining
 * and importing. render() empties the content and requests a fetch, deliver() accepts the newest
 * result, and build_from() turns it into fresh widgets. Actions follow one pattern: run_then is
 * given a request step that works on copied values and a result step that gets the feed back,
 * which then re-renders or shows an error. Because widgets are thrown away on a rebuild,
 * selections and half-finished replies or edits live in the shared state and compose objects of
 * the context. A separate timer reports presence while the feed is on screen.
 */
#include "ui/squad/squad_feed.h"

#include <QAbstractItemView>
#include <QByteArray>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "core/codex/codex_share_client.h"
#include "core/codex/codex_store.h"
#include "core/services/service_result.h"
#include "core/squad/squad_client.h"
#include "core/squad/squad_rules.h"
#include "platform/time_zone.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/codex/codex_reader.h"
#include "ui/components/focus_ring.h"
#include "ui/components/focused_factories.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/qimage_resample.h"
#include "ui/components/ui_scale.h"
#include "ui/squad/squad_feed_parts.h"
#include "ui/squad/squad_widgets.h"

namespace corvale {

using namespace squad_feed_parts;

// Creates the parts that outlive a rebuild: the optional heading, the status row and the empty
// content_ holder. Nothing is fetched here, so the owner has to call render() once to fill the
// feed.
SquadFeed::SquadFeed(QWidget* parent, SquadFeedContext context, bool show_heading)
    : QWidget(parent), ctx_(std::move(context)) {
    setObjectName("squad_section");
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (show_heading) {
        QWidget* heading =
            section_heading(this, QStringLiteral("Squad"),
                            QStringLiteral("Team Notes, shared builds, Codices, and live squad "
                                           "activity."));
        heading->setObjectName("page_heading");
        layout->addSpacing(scaled(4));
        layout->addWidget(heading);
        layout->addSpacing(scaled(16));
    }
    status_row_ = transparent_box(this, false, 8);
    status_row_->setObjectName("squad_status_row");
    auto* status_box = new FocusedFrame(status_row_, c(FOCUSED_SHELL), 8);
    status_box->setMinimumHeight(scaled(28));
    auto* status_layout = new QHBoxLayout(status_box);
    status_layout->setContentsMargins(scaled(10), scaled(4), scaled(10), scaled(4));
    status_text_ = squad_label(status_box, {}, {10, false, false, c(TEXT_DIM), 280});
    status_text_->setObjectName("squad_status_text");
    status_layout->addWidget(status_text_, 1);
    box(status_row_)->addWidget(status_box, 1);
    // This button sits outside content_, so it is still there when a failed fetch has left the
    // content empty, and gives the user a way to try again.
    status_refresh_ =
        squad_button(status_row_, QStringLiteral("\u21BB Refresh"), [this] { render(); },
                     {80, 28, c(FOCUSED_SHELL), c(FOCUSED_RAISED), c(TEXT_DIM), 7, 9, false,
                      c(FOCUSED_LINE), true});
    status_refresh_->setObjectName("squad_status_refresh");
    box(status_row_)->addWidget(status_refresh_, 0, Qt::AlignTop);
    layout->addWidget(status_row_);
    layout->addSpacing(scaled(6));
    content_ = new QWidget(this);
    content_->setObjectName("squad_content");
    content_->setAttribute(Qt::WA_TranslucentBackground);
    content_layout_ = new QVBoxLayout(content_);
    content_layout_->setContentsMargins(0, 0, 0, 0);
    content_layout_->setSpacing(0);
    layout->addWidget(content_);
    layout->addStretch(1);
    status_row_->hide();

    // The timer fires once per start. The first wait is heartbeat_delay_ms, and heartbeat() starts
    // it again with heartbeat_interval_ms.
    heartbeat_.setSingleShot(true);
    connect(&heartbeat_, &QTimer::timeout, this, [this] { heartbeat(); });
    heartbeat_.start(ctx_.heartbeat_delay_ms);
}

// A missing callback and an empty answer both fall back to ACCENT, so callers can pass the result
// straight to qcolor().
std::string SquadFeed::accent() const {
    const std::string a = ctx_.accent ? ctx_.accent() : std::string();
    return a.empty() ? std::string(ACCENT) : a;
}

// Reads the squad last built into the feed, not the selection in ctx_.state, so an action goes to
// the squad the user is looking at. While squad_ is null there is no id, and the actions that need
// one return early.
std::optional<long long> SquadFeed::selected_id() const {
    if (!squad_.is_object())
        return std::nullopt;
    return json_integer(squad_, "id");
}

std::filesystem::path SquadFeed::codex_dir() const {
    return ctx_.codex_dir.empty() ? config().CODEX_DIR : ctx_.codex_dir;
}

// An unknown own name matches no author, not even an empty one, so no note is taken for the user's
// own by accident.
bool SquadFeed::is_mine(const std::string& author) const {
    return !my_name_.empty() && author == my_name_;
}

// An empty text hides the whole row, which makes set_status({}) the way to clear it.
void SquadFeed::set_status(const QString& text) {
    status_text_->setText(text);
    status_row_->setVisible(!text.isEmpty());
}

void SquadFeed::clear_content() {
    // Gone from the section at once; destroyed once the event in hand is done, since the
    // button being clicked is often inside it.
    while (QLayoutItem* item = content_layout_->takeAt(0)) {
        // Spacers have no widget, hence the test. The widget is hidden before it loses its parent,
        // because a parentless widget counts as a window of its own.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt() hands the layout item to the caller. Deleting it frees the item alone; the
        // widget goes through deleteLater() above.
        delete item;
    }
}

// Each call takes a new generation number and passes it along with the fetch, so deliver() can
// tell the latest request from older ones. The old content goes at once, which means a failed
// fetch leaves just the status row.
void SquadFeed::render() {
    const int generation = ++generation_;
    set_status(QStringLiteral("Loading..."));
    status_refresh_->setEnabled(false);
    clear_content();
    // The request is filled with values here, so the fetch step needs neither the widget nor the
    // shared state, and later changes to the selection do not alter a request under way.
    SquadFetchRequest request;
    request.selected_squad_id = ctx_.state->selected_squad_id;
    request.notes_game = ctx_.state->notes_game;
    request.detected_game = ctx_.detected_game ? ctx_.detected_game() : std::string();
    run_then(
        this, "squad-refresh", [api = ctx_.api, request] { return fetch_squad_feed(api, request); },
        [generation](SquadFeed& self, SquadFetchResult result) {
            self.deliver(generation, std::move(result));
        });
}

// Drops results that a later render() has overtaken. If renders 4 and 5 are both under way and 4
// arrives last, its number no longer equals generation_ and it changes nothing. The refresh button
// therefore stays disabled until the newest result is in. on_delivered runs after success and
// failure alike, but not for a dropped result.
void SquadFeed::deliver(int generation, SquadFetchResult result) {
    if (generation != generation_ || content_ == nullptr || status_text_ == nullptr)
        return;
    status_refresh_->setEnabled(true);
    if (result.error) {
        // The fetch error takes the place of an action error still waiting to be shown, so the
        // older one does not turn up after some later refresh.
        pending_error_.clear();
        // SQUAD_REFRESH_FAILED is shown as it stands; other errors get the "Error: " prefix.
        set_status(*result.error == SQUAD_REFRESH_FAILED
                       ? q(*result.error)
                       : QStringLiteral("Error: ") + q(*result.error));
    } else {
        build_from(result);
    }
    if (on_delivered)
        on_delivered();
}

void SquadFeed::build_from(const SquadFetchResult& result) {
    // The name has to be known before build_feed(), which uses is_mine() to leave the user out of
    // the online list.
    my_name_ = ctx_.display_name ? ctx_.display_name() : std::string();
    QWidget* frame = build_feed(result);
    clear_content();
    content_layout_->addWidget(frame);
    frame->show();
    ++feeds_built_;
    // build_feed() has just set squad_, so this marks the squad now shown, and with no squad it is
    // skipped. The counts on screen come from the result already fetched, so they stay visible
    // until the next render. The outcome of the call is ignored.
    if (const auto id = selected_id())
        spawn_worker("squad-mark-read",
                     [api = ctx_.api, id = *id] { (void)SquadClient(api).mark_read(id); });
}

// Builds the feed from top to bottom out of one fetch result. squad_ and notes_game_ are set
// before the sections are made, because build_summary(), build_controls() and build_composer()
// read them. Without a squad, the create and join form is the whole feed.
QWidget* SquadFeed::build_feed(const SquadFetchResult& r) {
    QWidget* frame = transparent_box(content_, true, 10);
    frame->setObjectName("squad_feed");
    QBoxLayout* layout = box(frame);
    if (r.selected_squad.is_null()) {
        // A null squad makes selected_id() empty, which also stops the heartbeat from reporting
        // presence.
        squad_ = nullptr;
        set_status(QStringLiteral("You're not in a squad yet."));
        layout->addWidget(build_form(frame));
        return frame;
    }
    squad_ = r.selected_squad;
    notes_game_ = r.notes_game;
    // The squad and game the fetch settled on are written back, so the next render() asks for the
    // same ones even if this request named none or different ones.
    ctx_.state->selected_squad_id = squad_id_text(json_integer(squad_, "id"));
    ctx_.state->notes_game = r.notes_game;
    std::vector<std::string> others;
    for (const std::string& name : r.online)
        if (!is_mine(name))
            others.push_back(name);

    // Action row.
    QWidget* actions = transparent_box(frame, false, 8);
    box(actions)->addStretch(1);
    const QColor accent_color = qcolor(accent());
    // The click handler reads squad_ when it runs and checks it again, since the member may have
    // changed since the button was made.
    FocusedButton* info = squad_button(
        actions, QStringLiteral("Squad info"),
        [this] {
            if (ctx_.open_squad_info && squad_.is_object())
                ctx_.open_squad_info(squad_);
        },
        {88, 30, c(FOCUSED_RAISED), c(FOCUSED_PANEL_RAISED), c(TEXT_MAIN), 8, 9, true, {}, true});
    info->setObjectName("squad_info_button");
    FocusedButton* refresh = squad_button(
        actions, QStringLiteral("\u21BB Refresh"), [this] { render(); },
        {82, 30, {}, c(FOCUSED_RAISED), c(TEXT_MAIN), 8, 9, true, c(FOCUSED_LINE), true});
    refresh->setObjectName("squad_refresh_button");
    FocusedButton* add = squad_button(
        actions, QStringLiteral("+ Add Squad"),
        [this] {
            // The flag lives in the compose state, so the rebuild started by the next line sees it
            // and adds or leaves out the form card.
            ctx_.compose->add_form_open = !ctx_.compose->add_form_open;
            render();
        },
        {100, 30, {}, c(FOCUSED_RAISED), c(TEXT_MAIN), 8, 9, true, c(FOCUSED_LINE), true});
    add->setObjectName("squad_add_toggle");
    box(actions)->addWidget(info);
    box(actions)->addWidget(refresh);
    box(actions)->addWidget(add);
    layout->addWidget(actions);

    layout->addWidget(build_summary(frame, r, others));
    // Replaces the "Loading..." text. With no error waiting, the text is empty and the row
    // disappears; otherwise the message kept by action_failed() appears. Clearing it afterwards
    // makes it show for one rebuild.
    set_status(pending_error_);
    pending_error_.clear();
    layout->addWidget(build_controls(frame, r));
    if (ctx_.compose->add_form_open) {
        FocusedFrame* form_card = card(frame, CARD_BG, 14, CARD_BG);
        box(form_card)->addWidget(build_form(form_card));
        layout->addWidget(form_card);
    }
    // The strip appears when there is someone online, something unread, or both. The stretch
    // between the two labels keeps the unread count at the right edge even when nobody is online.
    if (!others.empty() || r.unread != 0) {
        FocusedFrame* strip = card(frame, FOCUSED_SHELL, 9, FOCUSED_LINE, false, 8);
        strip->setObjectName("squad_activity_strip");
        if (!others.empty()) {
            std::string joined;
            // The separator goes in front of a name once there is text already, so two names a and
            // b give "a, b" and a single name has no comma.
            for (const std::string& name : others)
                joined += (joined.empty() ? "" : ", ") + name;
            QLabel* online = squad_label(strip, QStringLiteral("Online now: ") + q(joined),
                                         {9, true, false, QColor("#4ADE80"), 0});
            online->setObjectName("squad_online_now");
            box(strip)->addWidget(online);
        }
        box(strip)->addStretch(1);
        if (r.unread != 0) {
            QLabel* unread = squad_label(strip, q(counted(r.unread, "new message")),
                                         {9, true, false, accent_color, 0});
            unread->setObjectName("squad_unread_count");
            box(strip)->addWidget(unread);
        }
        layout->addWidget(strip);
    }
    QWidget* toolbar = transparent_box(frame, false, 8);
    box(toolbar)->addWidget(
        squad_label(toolbar, QStringLiteral("TEAM NOTES"), {10, true, false, c(TEXT_DIM), 0}));
    box(toolbar)->addStretch(1);
    if (r.unread != 0) {
        QLabel* since =
            squad_label(toolbar, q(counted(r.unread, "new message") + " since your last check"),
                        {8, false, false, c(TEXT_DIM), 0});
        since->setObjectName("squad_unread_since");
        box(toolbar)->addWidget(since);
    }
    layout->addWidget(toolbar);
    layout->addWidget(build_notes_card(frame, r, others));
    // The reply target is kept in the compose state, so the banner comes back after a refresh
    // until the reply is sent, cancelled, or dropped by a change of squad or game.
    if (const auto& target = ctx_.compose->reply_target) {
        FocusedFrame* banner = card(frame, ANSWER_BG, 12, ANSWER_BG, false, 8);
        banner->setObjectName("squad_reply_banner");
        QLabel* text = squad_label(
            banner, QStringLiteral("Replying to ") + q(target->author) + ": " + q(target->preview),
            {9, false, true, c(TEXT_DIM), 220});
        text->setObjectName("squad_reply_banner_text");
        box(banner)->addWidget(text, 1);
        // Resetting the target is not enough to remove the banner, as it is part of the built
        // feed; the render() that follows leaves it out.
        FocusedButton* clear =
            squad_button(banner, QStringLiteral("\u2715"),
                         [this] {
                             ctx_.compose->reply_target.reset();
                             render();
                         },
                         {20, 20, {}, c(FOCUSED_RAISED), c(TEXT_DIM), 6, 9, false, {}, false});
        clear->setObjectName("squad_reply_clear");
        box(banner)->addWidget(clear, 0, Qt::AlignTop);
        layout->addWidget(banner);
    }
    layout->addWidget(build_composer(frame));
    layout->addWidget(build_share_row(frame));
    return frame;
}

// Describes squad_, which build_feed() must have set, and offers the game menu. The others list
// already leaves out the user, so the online count is of squadmates, while the member count covers
// the full members array.
QWidget* SquadFeed::build_summary(QWidget* parent, const SquadFetchResult& r,
                                  const std::vector<std::string>& others) {
    FocusedFrame* summary = card(parent, FOCUSED_PANEL_RAISED, 14, FOCUSED_LINE, false, 14, 10);
    summary->setObjectName("squad_summary");
    summary->setFixedHeight(scaled(64));
    box(summary)->setContentsMargins(scaled(14), 0, scaled(14), 0);
    auto* badge = new FocusedFrame(summary, QColor("#30224E"), 9);
    badge->setFixedSize(scaled(34), scaled(34));
    auto* badge_layout = new QHBoxLayout(badge);
    badge_layout->setContentsMargins(0, 0, 0, 0);
    QLabel* badge_text = squad_label(badge, q(squad_badge(json_string(squad_, "name"))),
                                     {10, true, false, c(ACCENT_LIGHT), 0});
    badge_text->setObjectName("squad_badge");
    badge_text->setAlignment(Qt::AlignCenter);
    badge_layout->addWidget(badge_text);
    box(summary)->addWidget(badge, 0, Qt::AlignVCenter);
    QWidget* text = transparent_box(summary, true, 1);
    box(text)->addWidget(
        squad_label(text, QStringLiteral("Selected Squad"), {10, true, false, c(TEXT_MAIN), 0}));
    QWidget* line = transparent_box(text, false, 0);
    // A missing members field, or one that is not an array, counts as 0.
    const std::size_t members =
        squad_.contains("members") && squad_["members"].is_array() ? squad_["members"].size() : 0;
    QLabel* count = squad_label(line, q(std::to_string(members) + " members"),
                                {8, false, false, c(TEXT_DIM), 0});
    count->setObjectName("squad_member_count");
    box(line)->addWidget(count);
    if (!others.empty()) {
        QLabel* online =
            squad_label(line,
                        q("  \u2022  \u25CF " +
                          counted(static_cast<long long>(others.size()), "squadmate") + " online"),
                        {8, false, false, QColor("#4ADE80"), 0});
        online->setObjectName("squad_online_count");
        box(line)->addWidget(online);
    }
    box(line)->addStretch(1);
    box(text)->addWidget(line);
    box(summary)->addWidget(text, 1, Qt::AlignVCenter);
    if (!r.game_entries.empty()) {
        auto* chip = new FocusedFrame(summary, c(FOCUSED_RAISED), 8, 1, c(FOCUSED_LINE));
        auto* chip_layout = new QHBoxLayout(chip);
        chip_layout->setContentsMargins(scaled(2), scaled(2), scaled(2), scaled(2));
        auto* menu = new QComboBox(chip);
        menu->setObjectName("squad_game_menu");
        menu->setFixedSize(scaled(146), scaled(30));
        menu->setFont(scaled_font("Segoe UI", 9));
        // The label passes through shown_text(), so the unaltered name is stored as item data. The
        // handler below reads that data, and the game requested matches the fetched entry exactly.
        for (const std::string& game : r.game_entries)
            menu->addItem(shown_text(game, 200), QString::fromStdString(game));
        // Turns the position in the list into a menu index: with entries A, B and C and notes_game
        // C, the distance from the start is 2. A game that is not in the list selects entry 0.
        const auto at = std::find(r.game_entries.begin(), r.game_entries.end(), r.notes_game);
        menu->setCurrentIndex(at == r.game_entries.end() ? 0 : int(at - r.game_entries.begin()));
        menu->setStyleSheet(QString("QComboBox { background: %1; color: %2; border: none; "
                                    "padding-left: 6px; } QComboBox QAbstractItemView { "
                                    "background: %1; color: %2; }")
                                .arg(qstr(FOCUSED_RAISED), qstr(TEXT_MAIN)));
        // The activated signal comes from a user's choice and not from setCurrentIndex(), so
        // building the menu does not start another render(). The reply and edit targets are
        // dropped so they are not carried into another game's notes.
        connect(menu, &QComboBox::activated, this, [this, menu](int index) {
            const std::string game = menu->itemData(index).toString().toStdString();
            ctx_.state->notes_game = game;
            ctx_.compose->reply_target.reset();
            ctx_.compose->editing_note_id.reset();
            render();
        });
        chip_layout->addWidget(menu);
        box(summary)->addWidget(chip, 0, Qt::AlignVCenter);
    } else {
        QLabel* none = squad_label(summary, QStringLiteral("No shared games"),
                                   {9, false, true, c(TEXT_DIM), 0});
        none->setObjectName("squad_no_games");
        box(summary)->addWidget(none, 0, Qt::AlignVCenter);
    }
    return summary;
}

// The squad menu needs at least two squads to be worth showing. The Leave button is there in
// either case and acts on the squad shown.
QWidget* SquadFeed::build_controls(QWidget* parent, const SquadFetchResult& r) {
    QWidget* row = transparent_box(parent, false, 8);
    if (r.squads.size() > 1) {
        auto* menu = new QComboBox(row);
        menu->setObjectName("squad_menu");
        menu->setFixedWidth(scaled(174));
        menu->setFont(scaled_font("Segoe UI", 10, true));
        int current = -1;
        for (const json& squad : r.squads) {
            // count() is read before addItem(), so it is the index the current squad is about to
            // get. The test on current keeps the first match.
            if (current < 0 && json_integer(squad, "id") == json_integer(squad_, "id"))
                current = menu->count();
            menu->addItem(shown_text(json_string(squad, "name"), 200));
        }
        // With no matching id, current is still -1, which would leave the combo box blank; it is
        // raised to 0.
        current = std::max(current, 0);
        menu->setCurrentIndex(current);
        const QColor a = qcolor(accent());
        menu->setStyleSheet(
            QString("QComboBox { background: %1; color: #FFFFFF; border: none; "
                    "border-radius: 6px; padding: 4px 8px; } QComboBox:hover { "
                    "background: %2; } QComboBox QAbstractItemView { background: "
                    "%3; color: %4; }")
                .arg(a.name(), darker_by(a, 0.8).name(), qstr(CARD_BG), qstr(TEXT_MAIN)));
        // The handler runs long after the fetch result r is gone, so it holds its own copy. The
        // items were added in the order of this list, which lets the menu index serve as the list
        // index.
        const json squads = r.squads;
        connect(menu, &QComboBox::activated, this, [this, squads, menu](int index) {
            // Names are not unique: the first squad of that name is the one chosen.
            const std::string name = json_string(squads.at(std::size_t(index)), "name");
            for (const json& squad : squads)
                if (json_string(squad, "name") == name) {
                    ctx_.state->selected_squad_id = squad_id_text(json_integer(squad, "id"));
                    break;
                }
            // The game picked before belonged to the other squad's feed, so the choice starts over
            // from the detected game, or from none when there is no detector.
            ctx_.state->notes_game = ctx_.detected_game ? ctx_.detected_game() : std::string();
            ctx_.compose->reply_target.reset();
            ctx_.compose->editing_note_id.reset();
            render();
        });
        box(row)->addWidget(menu);
    }
    box(row)->addStretch(1);
    FocusedButton* leave = squad_button(
        row, QStringLiteral("Leave"), [this] { leave_squad(); },
        {62, 24, {}, c(FOCUSED_RAISED), QColor("#F87171"), 7, 9, false, c(BORDER_SUBTLE), true});
    leave->setObjectName("squad_leave");
    box(row)->addWidget(leave);
    return row;
}

// Serves two places: the whole feed when the user has no squad, and the card opened by "+ Add
// Squad". Both rows end in entered_squad().
QWidget* SquadFeed::build_form(QWidget* parent) {
    QWidget* form = transparent_box(parent, true, 8);
    form->setObjectName("squad_form");
    const QColor a = qcolor(accent());
    // This helper captures by reference, which works because it runs only while build_form() does.
    // The handlers it connects live longer, so they copy the entry pointer and the action instead.
    const auto entry_row = [&](const QString& placeholder, const QString& button_text,
                               const char* entry_name, const char* button_name, bool primary,
                               std::function<void(const QString&)> act) {
        QWidget* row = transparent_box(form, false, 8);
        auto* entry = new FocusedEntry(row, placeholder, c(FOCUSED_PANEL), c(TEXT_MAIN), 8);
        entry->setObjectName(entry_name);
        entry->setFixedSize(scaled(200), scaled(30));
        entry->setFont(scaled_font("Segoe UI", 10));
        bind_focus_ring(entry);
        FocusedButton* b = squad_button(
            row, button_text, [entry, act] { act(entry->text()); },
            primary ? ButtonStyle{140,
                                  30,
                                  a,
                                  darker_by(a, 0.8),
                                  QColor("#100A20"),
                                  8,
                                  10,
                                  true,
                                  {},
                                  true}
                    : ButtonStyle{140, 30, c(CARD_BG), c(FOCUSED_RAISED), c(TEXT_MAIN), 8, 10, true,
                                  c(BORDER_SUBTLE), true});
        b->setObjectName(button_name);
        // Enter does the same as the button. The button is the connection's context object, so the
        // connection ends when the button is destroyed.
        connect(entry, &QLineEdit::returnPressed, b, [entry, act] { act(entry->text()); });
        box(row)->addWidget(entry);
        box(row)->addWidget(b);
        box(row)->addStretch(1);
        box(form)->addWidget(row);
    };
    entry_row(QStringLiteral("Squad name"), QStringLiteral("Create Squad"), "squad_name_entry",
              "squad_create", true, [this](const QString& name) { create_squad(name); });
    entry_row(QStringLiteral("Invite code (e.g. AB12-CD34)"), QStringLiteral("Join Squad"),
              "squad_code_entry", "squad_join", false,
              [this](const QString& code) { join_squad(code); });
    return form;
}

// Enter and Send both pass the text to send_note(). The entry is part of the rebuilt content, so a
// refresh replaces it with an empty one; that is also how it is cleared after a successful send.
QWidget* SquadFeed::build_composer(QWidget* parent) {
    FocusedFrame* composer = glass_card(parent, true, 11);
    composer->setObjectName("squad_composer");
    auto* l = new QHBoxLayout(composer);
    l->setContentsMargins(scaled(8), scaled(6), scaled(8), scaled(6));
    l->setSpacing(scaled(8));
    const QString game = notes_game_.empty() ? QStringLiteral("this game") : q(notes_game_);
    auto* entry = new FocusedEntry(composer, QStringLiteral("Message about ") + game + "...",
                                   QColor(Qt::transparent), c(TEXT_MAIN), 8);
    set_outline(entry, 0, QColor(Qt::transparent));
    entry->setObjectName("squad_composer_entry");
    entry->setMinimumWidth(scaled(220));
    entry->setFixedHeight(scaled(32));
    entry->setFont(scaled_font("Segoe UI", 11));
    bind_focus_ring(entry);
    const QColor a = qcolor(accent());
    FocusedButton* send =
        squad_button(composer, QStringLiteral("Send"), [this, entry] { send_note(entry->text()); },
                     {64, 32, a, darker_by(a, 0.8), QColor("#100A20"), 8, 11, true, {}, true});
    send->setObjectName("squad_send");
    connect(entry, &QLineEdit::returnPressed, send, [this, entry] { send_note(entry->text()); });
    l->addWidget(entry, 1);
    l->addWidget(send);
    return composer;
}

QWidget* SquadFeed::build_share_row(QWidget* parent) {
    QWidget* row = transparent_box(parent, false, 8);
    // Whether there is an answer to share is decided once, when the row is built. A turn that
    // comes later enables the button at the next rebuild, and share_answer() asks for the turn
    // again when clicked.
    const bool has_turn = ctx_.last_turn && ctx_.last_turn().has_value();
    FocusedButton* answer =
        squad_button(row, QStringLiteral("Share answer"), [this] { share_answer(); },
                     {154, 32, QColor("#271B4B"), c(FOCUSED_ACTIVE_HOVER),
                      has_turn ? c(TEXT_MAIN) : c(TEXT_DIM), 8, 11, true, c(BORDER_SUBTLE), true});
    answer->setObjectName("squad_share_answer");
    answer->setEnabled(has_turn);
    FocusedButton* shot = squad_button(row, QStringLiteral("\U0001F4F7 Share screenshot"),
                                       [this] { share_screenshot(); },
                                       {160, 32, QColor("#271B4B"), c(FOCUSED_ACTIVE_HOVER),
                                        c(TEXT_MAIN), 8, 11, true, c(BORDER_SUBTLE), true});
    shot->setObjectName("squad_share_screenshot");
    box(row)->addWidget(answer);
    box(row)->addWidget(shot);
    box(row)->addStretch(1);
    return row;
}

// Use refresh_after when the action has to be followed by a rebuild, as with notes. Without it the
// content stays untouched, so text the user has typed survives the error.
void SquadFeed::action_failed(const std::string& error, bool refresh_after) {
    const QString message = QStringLiteral("Error: ") + q(error);
    if (refresh_after) {
        // The rebuild clears the status line; the message is shown again once it is done, so
        // the refresh does not erase it.
        pending_error_ = message;
        render();
        return;
    }
    set_status(message);
}

// Both outcomes fetch the feed again, so the notes shown match the server even after a change that
// failed. The failure differs in leaving its message for the rebuild to show.
void SquadFeed::refresh_after_note_change(const SquadResult& result) {
    if (!result.ok())
        action_failed(*result.error, true);
    else
        render();
}

// Shared ending of create and join. On failure nothing is rebuilt, and the name or code stays in
// its entry for another try.
void SquadFeed::entered_squad(const SquadResult& result) {
    if (!result.ok()) {
        action_failed(*result.error, false);
        return;
    }
    // A reply with an id selects the new squad before the render() below. A reply without one
    // leaves the earlier selection, and the fetch decides what is shown.
    if (result.data && result.data->is_object() && result.data->contains("id"))
        ctx_.state->selected_squad_id = squad_id_text(json_integer(*result.data, "id"));
    ctx_.compose->add_form_open = false;
    render();
}

// Text that is blank after trimming is ignored without a message. The note goes to notes_game_,
// the game whose notes are on screen, and not to the game detected at the moment.
void SquadFeed::send_note(const QString& typed) {
    const std::string text = typed.trimmed().toStdString();
    const auto id = selected_id();
    if (text.empty() || !id)
        return;
    // The id is copied out before the request, so cancelling the reply while the note is on its
    // way does not change what was sent.
    std::optional<long long> reply;
    if (ctx_.compose->reply_target)
        reply = ctx_.compose->reply_target->id;
    run_then(
        this, "squad-send",
        [api = ctx_.api, id = *id, text, game = notes_game_, reply] {
            return SquadClient(api).add_note(id, text, game, reply);
        },
        [](SquadFeed& self, SquadResult result) {
            // A failed send returns before the reply target is reset and without a refresh, so
            // both the typed text and the reply banner remain for another attempt.
            if (!result.ok()) {
                self.action_failed(*result.error, false);
                return;
            }
            self.ctx_.compose->reply_target.reset();
            self.render();
        });
}

void SquadFeed::react(long long note_id, const std::string& emoji) {
    const auto id = selected_id();
    if (!id)
        return;
    run_then(
        this, "squad-react",
        [api = ctx_.api, id = *id, note_id, emoji] {
            return SquadClient(api).react_to_note(id, note_id, emoji);
        },
        [](SquadFeed& self, SquadResult result) {
            // The note's reaction state is reset whether or not the call worked, and before the
            // rebuild, which would otherwise still find the note marked as being reacted to.
            self.ctx_.compose->reacting_note_id.reset();
            self.refresh_after_note_change(result);
        });
}

// Blank text does not count as an edit: it is ignored, and the note stays in editing. Use
// delete_note() to remove a note.
void SquadFeed::save_edit(long long note_id, const QString& typed) {
    const std::string text = typed.trimmed().toStdString();
    const auto id = selected_id();
    if (text.empty() || !id)
        return;
    run_then(
        this, "squad-edit",
        [api = ctx_.api, id = *id, note_id, text] {
            return SquadClient(api).edit_note(id, note_id, text);
        },
        [](SquadFeed& self, SquadResult result) {
            // Editing ends on success and on failure. It has to be reset before the refresh, as
            // the rebuild reads the compose state.
            self.ctx_.compose->editing_note_id.reset();
            self.refresh_after_note_change(result);
        });
}

void SquadFeed::delete_note(long long note_id) {
    const auto id = selected_id();
    if (!id)
        return;
    run_then(
        this, "squad-delete",
        [api = ctx_.api, id = *id, note_id] { return SquadClient(api).delete_note(id, note_id); },
        [](SquadFeed& self, SquadResult result) { self.refresh_after_note_change(result); });
}

// Posts the last question and answer as a note with a "chat" attachment. The note text carries a
// shortened question, while the attachment holds the full question, the answer and the sources.
void SquadFeed::share_answer() {
    const auto id = selected_id();
    const std::optional<json> turn = ctx_.last_turn ? ctx_.last_turn() : std::nullopt;
    if (!id || !turn)
        return;
    const std::string question = json_string(*turn, "question");
    // Fields that are missing or not strings become empty strings. For example, the array
    // ["Guide", 5] gives title "Guide" with empty age and url. An entry that is neither an array
    // nor an object is left out.
    json sources = json::array();
    if (turn->contains("sources") && (*turn)["sources"].is_array())
        for (const json& s : (*turn)["sources"]) {
            // Sources travel as triples or as objects; both become objects.
            if (s.is_array())
                sources.push_back({{"title", s.size() > 0 && s[0].is_string() ? s[0] : json("")},
                                   {"age", s.size() > 1 && s[1].is_string() ? s[1] : json("")},
                                   {"url", s.size() > 2 && s[2].is_string() ? s[2] : json("")}});
            else if (s.is_object())
                sources.push_back({{"title", json_string(s, "title")},
                                   {"age", json_string(s, "age")},
                                   {"url", json_string(s, "url")}});
        }
    const json attachment = {{"kind", "chat"},
                             {"question", question},
                             {"answer", json_string(*turn, "answer")},
                             {"sources", sources}};
    // Characters, not UTF-16 units, so the cut never splits one.
    const QList<uint> points = QString::fromStdString(question).toUcs4();
    // At most 80 code points of the question are kept: one of 100 is cut to its first 80, and one
    // of 30 is used whole. With the 8 characters of "Shared: " the text has 88 at most.
    const std::string text =
        "Shared: " + QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()),
                                       std::min<qsizetype>(points.size(), 80))
                         .toStdString();
    run_then(
        this, "squad-share-answer",
        [api = ctx_.api, id = *id, text, game = notes_game_, attachment] {
            return SquadClient(api).add_note(id, text, game, std::nullopt, attachment);
        },
        [](SquadFeed& self, SquadResult result) {
            if (!result.ok())
                self.action_failed(*result.error, false);
            else
                self.render();
        });
}

// Captures and posts in one request step. The result step then has three outcomes: nothing
// captured, captured but not posted, and posted.
void SquadFeed::share_screenshot() {
    const auto id = selected_id();
    if (!id)
        return;
    // The capture function is fetched here but called inside the request step, so taking the
    // picture is part of that work. An empty function is allowed and ends as "Couldn't capture a
    // screenshot."
    SquadScreenshotCapture capture =
        ctx_.screenshot_capture ? ctx_.screenshot_capture() : SquadScreenshotCapture();
    // The flag keeps a failed capture apart from a failed upload. While captured is false, result
    // is just its default and must not be read.
    struct Outcome {
        bool captured = false;
        SquadResult result;
    };
    run_then(
        this, "squad-share-screenshot",
        [api = ctx_.api, id = *id, game = notes_game_, capture] {
            Outcome out;
            const std::optional<std::string> image = capture ? capture() : std::nullopt;
            if (!image || image->empty())
                return out;
            out.captured = true;
            out.result = SquadClient(api).add_note(id, "Shared a screenshot", game, std::nullopt,
                                                   json{{"kind", "image"}, {"image_b64", *image}});
            return out;
        },
        [](SquadFeed& self, Outcome out) {
            // The order matters: captured is tested first, because result means something only
            // after the upload was tried.
            if (!out.captured)
                self.set_status(QStringLiteral("Couldn't capture a screenshot."));
            else if (!out.result.ok())
                self.action_failed(*out.result.error, false);
            else
                self.render();
        });
}

// A blank name is replaced by "My Squad", so pressing the button without typing still creates a
// squad.
void SquadFeed::create_squad(const QString& typed) {
    std::string name = typed.trimmed().toStdString();
    if (name.empty())
        name = "My Squad";
    run_then(
        this, "squad-create",
        [api = ctx_.api, name] { return SquadClient(api).create_squad(name); },
        [](SquadFeed& self, SquadResult result) { self.entered_squad(result); });
}

// Spaces around a pasted code are trimmed; the rest is passed on as typed, and a refusal comes
// back through entered_squad().
void SquadFeed::join_squad(const QString& typed) {
    const std::string code = typed.trimmed().toStdString();
    run_then(
        this, "squad-join", [api = ctx_.api, code] { return SquadClient(api).join_squad(code); },
        [](SquadFeed& self, SquadResult result) { self.entered_squad(result); });
}

void SquadFeed::leave_squad() {
    const auto id = selected_id();
    if (!id)
        return;
    // The result is not examined. The selection is cleared in either case, and the next fetch goes
    // out without a preferred squad, so the feed shows whatever that fetch returns.
    run_then(
        this, "squad-leave",
        [api = ctx_.api, id = *id] { return SquadClient(api).leave_squad(id); },
        [](SquadFeed& self, SquadResult) {
            self.ctx_.state->selected_squad_id.reset();
            self.render();
        });
}

// Fetches a shared Codex, stores it locally and turns the clicked button into one that opens it. A
// refresh can destroy the button at any point in between, so it is held through a QPointer and
// checked again after each wait.
void SquadFeed::import_codex(const json& codex, QPointer<FocusedButton> button) {
    const auto id = selected_id();
    if (!id || !button)
        return;
    const std::string game = json_string(codex, "game_name");
    // Only a local Codex with at least one page leads to the question. If none is found, or its
    // pages are missing or empty, the import goes ahead without asking.
    if (const auto local = codex::load_wiki(game, codex_dir()); local && local->contains("pages") &&
                                                                (*local)["pages"].is_array() &&
                                                                !(*local)["pages"].empty()) {
        if (ctx_.ask_confirmation &&
            !ctx_.ask_confirmation(QStringLiteral("Replace local Codex?"),
                                   QStringLiteral("You already have a local Codex for ") + q(game) +
                                       ". Replace it with the squad copy?"))
            return;
    }
    // The confirmation may keep processing events while it is open, and a refresh in that time can
    // delete the button, so the check at the top no longer holds.
    if (!button)
        return;
    // Disabled for the whole request, so a second click cannot start the same import again.
    button->setEnabled(false);
    button->setText(QStringLiteral("\u2026"));
    const long long codex_id = json_integer(codex, "id");
    run_then(
        this, "squad-codex-import",
        [api = ctx_.api, id = *id, codex_id] {
            // Captured values are const inside the lambda, so a local copy provides a context that
            // can be modified.
            ApiContext ctx = api;
            return codex::get_squad_codex(id, codex_id, ctx);
        },
        [button, game](SquadFeed& self, codex::CodexShareResult result) {
            // If the feed was rebuilt during the request, the button is gone and the import ends
            // here, before anything is saved.
            if (!button)
                return;
            // The pointer refers into result and is valid only within this callback. It stays null
            // unless the call succeeded and returned an object whose "wiki" is itself an object,
            // so one test below covers each kind of failure.
            const json* wiki = result.ok() && result.data && result.data->is_object() &&
                                       result.data->contains("wiki") &&
                                       (*result.data)["wiki"].is_object()
                                   ? &(*result.data)["wiki"]
                                   : nullptr;
            // The button gets its first label back and is enabled, so the import can be tried
            // again. When the call itself reported no error, the fixed text about the missing wiki
            // is shown.
            if (wiki == nullptr) {
                button->setText(QStringLiteral("Import"));
                button->setEnabled(true);
                self.set_status(QStringLiteral("Error: ") +
                                q(result.error.value_or("The shared Codex had no wiki.")));
                return;
            }
            // A copy is needed, since the game name may be filled in below and the Open command
            // keeps the wiki after result is gone.
            json imported = *wiki;
            // The store names the file after the wiki's game (a slug, so it stays in the
            // Codex folder); a copy without one is kept under the name it was listed with.
            if (json_string(imported, "game").empty())
                imported["game"] = game;
            // Saving comes before the invalidation, so a Codex page that reloads in response finds
            // the new file.
            codex::save_wiki(imported, self.codex_dir());
            if (self.ctx_.invalidate_codex_page)
                self.ctx_.invalidate_codex_page();
            button->setText(QStringLiteral("Open"));
            button->setEnabled(true);
            // The same button now opens the imported copy directly, without reading it from disk
            // again.
            button->set_command([&self, imported] { self.open_codex(imported); });
            if (self.ctx_.show_toast)
                self.ctx_.show_toast(QStringLiteral("Imported ") + q(game) + " Codex.");
        });
}

// The folder in the reader's context is overwritten with codex_dir(), so the reader works in the
// same folder that import_codex() saves to. Without a reader_parent callback the reader is opened
// with a null parent.
void SquadFeed::open_codex(const json& wiki) {
    codex::ReaderOptions options;
    options.accent = accent();
    options.context = ctx_.reader;
    options.context.codex_dir = codex_dir();
    codex::open_reader(ctx_.reader_parent ? ctx_.reader_parent() : nullptr, wiki,
                       std::move(options));
}

// Reports presence only while the feed is visible, its window is not minimised and a squad is
// selected. The reply is ignored, as the next tick sends a new report anyway.
void SquadFeed::heartbeat() {
    if (content_ == nullptr)
        return;
    const auto id = selected_id();
    // On screen: shown in a window that is not minimised.
    if (content_->isVisible() && !content_->window()->isMinimized() && id) {
        spawn_worker("squad-heartbeat", [api = ctx_.api, id = *id] {
            (void)SquadClient(api).send_presence_heartbeat(id);
        });
    }
    // Ticks are counted and the timer is started again even when nothing was sent, so reports
    // resume by themselves once the feed is back on screen.
    ++heartbeat_ticks_;
    heartbeat_.start(ctx_.heartbeat_interval_ms);
}

// Adds a feed to the parent, using its box layout or giving it a vertical one if it has no layout,
// and starts the first fetch. The caller gets a function that refreshes the feed.
std::function<void()> _build_squad_section(QWidget* parent, SquadFeedContext context,
                                           bool show_heading) {
    auto* feed = new SquadFeed(parent, std::move(context), show_heading);
    auto* layout = qobject_cast<QBoxLayout*>(parent->layout());
    if (layout == nullptr)
        layout = new QVBoxLayout(parent);
    layout->addWidget(feed);
    feed->render();
    // The caller may keep this function longer than the feed exists. The QPointer becomes null
    // when the feed is destroyed, and the call then does nothing.
    return [guard = QPointer<SquadFeed>(feed)] {
        if (guard)
            guard->render();
    };
}

}  // namespace corvale
