/*
 * Builds the squad management page and runs the edits made on it. The constructor lays out the
 * widgets from the squad document and then starts load_sections, which fills the section list. An
 * edit hands run_then a job holding copies of the API context and ids, plus a callback that
 * receives the page and its result. Adding or deleting a section reloads just the rows, removing a
 * member or leaving a section refetches the squad through reopen_fresh, and deleting the squad
 * clears the selection and goes back. Request errors end in the status line.
 */
#include "ui/squad/squad_info_page.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "core/squad/squad_client.h"
#include "core/squad/squad_rules.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/components/focus_ring.h"
#include "ui/components/focused_scroll.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/ui_scale.h"
#include "ui/squad/squad_widgets.h"

namespace corvale {

namespace {

QColor c(std::string_view token) {
    return qcolor(token);
}

const QColor ERROR_RED("#F87171");

// A 260-high card whose inner column scrolls; its scrollbar shows only while the column
// overflows.
QWidget* scroll_card(QWidget* parent, QWidget** column) {
    // The caller gets two widgets: the returned frame goes into its layout, and the inner column,
    // passed back through the pointer, takes the rows. Rows added to the frame itself would not
    // scroll.
    auto* frame = new FocusedFrame(parent, c(CARD_BG), 12, 1, c(BORDER_SUBTLE));
    frame->setFixedHeight(scaled(260));
    auto* l = new QVBoxLayout(frame);
    l->setContentsMargins(scaled(2), scaled(2), scaled(2), scaled(2));
    ScrollableFrameOptions options;
    options.background = c(CARD_BG);
    FocusedScrollableFrame* area = focused_scrollable_frame(frame, options);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QWidget* inner = area->content();
    auto* il = new QVBoxLayout(inner);
    il->setContentsMargins(scaled(12), scaled(12), scaled(12), scaled(12));
    il->setSpacing(scaled(6));
    l->addWidget(area);
    *column = inner;
    return frame;
}

}  // namespace

// The squad and context are moved into members, so the body must read squad_ and ctx_, not the
// parameters. The page starts as a child of frame and moves under the content host once that
// exists.
SquadInfoPage::SquadInfoPage(QWidget* frame, json squad, SquadInfoContext context)
    : QWidget(frame), squad_(std::move(squad)), ctx_(std::move(context)) {
    setObjectName("squad_info_page");
    setAttribute(Qt::WA_TranslucentBackground);
    // These are read once and not refreshed, because a changed squad is shown by opening a new
    // page through ctx_.reopen.
    creator_ = json_bool(squad_, "is_creator");
    id_ = json_integer(squad_, "id");
    name_ = json_string(squad_, "name");
    // The frame may arrive with a layout already set; a widget can hold only one, so a new one is
    // made just when there is none.
    if (frame->layout() == nullptr) {
        auto* fl = new QVBoxLayout(frame);
        fl->setContentsMargins(0, 0, 0, 0);
        fl->setSpacing(0);
    }
    QWidget* host = nullptr;
    const QString kicker = QStringLiteral("Squad management");
    const QString subtitle = QStringLiteral("Manage your team, members, and game note sections.");
    // Reads ctx_.back when clicked, and does nothing if no callback was given.
    const auto back = [this] {
        if (ctx_.back)
            ctx_.back();
    };
    // Either branch must leave host set: the scaffold returns its own content widget, while the
    // fallback builds a title row with a Back button and puts it in the frame.
    if (ctx_.scaffold) {
        host = ctx_.scaffold(frame, kicker, shown_text(name_, 64), subtitle, QStringLiteral("Back"),
                             back);
    } else {
        host = transparent_box(frame, true, 0);
        QWidget* header = transparent_box(host, false, 8);
        box(header)->addWidget(
            squad_label(header, shown_text(name_, 64), {17, true, false, c(TEXT_MAIN), 0}));
        box(header)->addStretch(1);
        FocusedButton* b = squad_button(header, QStringLiteral("Back"), back,
                                        {92, 30, c(FOCUSED_RAISED), c(FOCUSED_ACTIVE_HOVER),
                                         c(TEXT_MAIN), 8, 10, true, c(FOCUSED_LINE), true});
        b->setObjectName("expanded_page_action");
        box(header)->addWidget(b);
        box(host)->addWidget(header);
        // The cast is unchecked, so a frame that brings its own layout here must bring a
        // QVBoxLayout. The stretch of 1 lets the host take the spare height.
        static_cast<QVBoxLayout*>(frame->layout())->addWidget(host, 1);
    }
    // A scaffold may return a host that has no layout yet. The cast then gives null and a vertical
    // layout is installed.
    QBoxLayout* host_layout = qobject_cast<QBoxLayout*>(host->layout());
    if (host_layout == nullptr)
        host_layout = new QVBoxLayout(host);
    // Adding the page to this layout reparents it to host, so from here on the host owns it and
    // deletes it.
    host_layout->addWidget(this);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(scaled(34), scaled(16), scaled(34), scaled(16));
    page->setSpacing(scaled(10));

    // Overview.
    auto* overview = new FocusedFrame(this, c(FOCUSED_PANEL_RAISED), 14, 1, c(FOCUSED_LINE));
    auto* ol = new QVBoxLayout(overview);
    ol->setContentsMargins(scaled(16), scaled(14), scaled(16), scaled(14));
    ol->setSpacing(scaled(4));
    ol->addWidget(
        squad_label(overview, QStringLiteral("INVITE CODE"), {8, true, false, c(ACCENT_LIGHT), 0}));
    QWidget* code_row = transparent_box(overview, false, 10);
    // The label and the Copy handler use this same string, so what is copied matches what is
    // shown.
    const QString code = shown_text(json_string(squad_, "invite_code"), 64);
    QLabel* code_label = squad_label(code_row, code, {14, true, false, c(TEXT_MAIN), 0});
    code_label->setObjectName("squad_invite_code");
    code_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box(code_row)->addWidget(code_label);
    FocusedButton* copy =
        squad_button(code_row, QStringLiteral("Copy"),
                     [this, code] {
                         if (QClipboard* clip = QGuiApplication::clipboard())
                             clip->setText(code);
                         if (ctx_.show_toast)
                             ctx_.show_toast(QStringLiteral("Invite code copied."));
                     },
                     {60, 26, c(FOCUSED_RAISED), c(FOCUSED_ACTIVE_HOVER), c(TEXT_MAIN), 7, 9, true,
                      c(FOCUSED_LINE), true});
    copy->setObjectName("squad_copy_invite");
    box(code_row)->addWidget(copy);
    box(code_row)->addStretch(1);
    ol->addWidget(code_row);
    ol->addWidget(squad_label(
        overview,
        creator_ ? QStringLiteral("You created this squad and can manage its members and "
                                  "sections.")
                 : QStringLiteral("Only the squad creator can manage members and sections."),
        {10, false, false, c(TEXT_DIM), 0}));
    page->addWidget(overview);

    // Members and sections side by side.
    QWidget* pair = transparent_box(this, false, 10);
    // scroll_card sets these pointers to the inner columns. Both cards get stretch 1 and so share
    // the width equally.
    QWidget* members = nullptr;
    box(pair)->addWidget(scroll_card(pair, &members), 1);
    QWidget* sections = nullptr;
    box(pair)->addWidget(scroll_card(pair, &sections), 1);
    page->addWidget(pair);

    box(members)->addWidget(
        squad_label(members, QStringLiteral("MEMBERS"), {9, true, false, c(ACCENT_LIGHT), 0}));
    // contains must come first: squad_ is not const here, and operator[] on a missing key would
    // insert a null member into it.
    if (squad_.contains("members") && squad_["members"].is_array()) {
        for (const json& member : squad_["members"]) {
            // Entries that are not objects are skipped, so one malformed entry does not hide the
            // rest of the list.
            if (!member.is_object())
                continue;
            const bool is_creator = json_bool(member, "is_creator");
            QWidget* row = transparent_box(members, false, 8);
            row->setObjectName("squad_member_row");
            const std::string name = json_string(member, "display_name");
            QLabel* label = squad_label(
                row, shown_text(name, 64) + (is_creator ? QStringLiteral("  \u2022 Creator") : ""),
                {11, is_creator, false, c(TEXT_MAIN), 0});
            label->setObjectName("squad_member_name");
            box(row)->addWidget(label, 1);
            // The viewer must be the creator and the row must not be, so creators can't remove
            // themselves. With three members, one of them the creator, the creator sees two Remove
            // buttons and the others see none.
            if (creator_ && !is_creator) {
                // The handler captures its own copy of the member record, so it does not depend on
                // the loop variable.
                FocusedButton* remove = squad_button(row, QStringLiteral("Remove"),
                                                     [this, member] { remove_member(member); },
                                                     {74,
                                                      26,
                                                      {},
                                                      QColor("#442534"),
                                                      QColor("#FCA5A5"),
                                                      7,
                                                      9,
                                                      false,
                                                      c(BORDER_SUBTLE),
                                                      true});
                remove->setObjectName("squad_remove_member");
                box(row)->addWidget(remove);
            }
            box(members)->addWidget(row);
        }
    }
    // The stretch takes the leftover height and keeps the rows at the top of the column.
    box(members)->addStretch(1);

    box(sections)->addWidget(squad_label(sections, QStringLiteral("GAME NOTE SECTIONS"),
                                         {9, true, false, c(ACCENT_LIGHT), 0}));
    box(sections)->addWidget(squad_label(
        sections,
        QStringLiteral("Create an empty game section before your team starts posting notes."),
        {9, false, false, c(TEXT_DIM), 420}));
    // Section rows get a container of their own, so a reload can empty it without touching the
    // heading, the hint or the add row around it.
    section_rows_ = transparent_box(sections, true, 6);
    section_rows_->setObjectName("squad_section_rows");
    section_layout_ = static_cast<QVBoxLayout*>(section_rows_->layout());
    box(sections)->addWidget(section_rows_);
    // add_entry_ stays null for members who are not the creator. add_section uses it unchecked,
    // which holds because its two triggers are connected only inside this block.
    if (creator_) {
        QWidget* add_row = transparent_box(sections, false, 8);
        add_entry_ = new FocusedEntry(add_row, QStringLiteral("Game name"), c(FOCUSED_PANEL),
                                      c(TEXT_MAIN), 8);
        add_entry_->setObjectName("squad_section_entry");
        add_entry_->setFixedHeight(scaled(30));
        bind_focus_ring(add_entry_);
        box(add_row)->addWidget(add_entry_, 1);
        // The string needs a name because the string_view below points into it. A missing callback
        // and an empty result both fall back to ACCENT.
        const std::string chosen = ctx_.accent ? ctx_.accent() : std::string();
        const QColor accent = qcolor(chosen.empty() ? ACCENT : std::string_view(chosen));
        FocusedButton* add = squad_button(
            add_row, QStringLiteral("Add section"), [this] { add_section(); },
            {100, 30, accent, darker_by(accent, 0.8), QColor("#100A20"), 8, 9, true, {}, true});
        add->setObjectName("squad_add_section");
        // Enter in the field takes the same path as the button, so both get the same trimming and
        // empty check.
        connect(add_entry_, &QLineEdit::returnPressed, this, [this] { add_section(); });
        box(add_row)->addWidget(add);
        box(sections)->addWidget(add_row);
    }
    box(sections)->addStretch(1);

    if (creator_) {
        auto* danger = new FocusedFrame(this, QColor("#24151D"), 12, 1, QColor("#6B3344"));
        danger->setObjectName("squad_danger_zone");
        auto* dl = new QHBoxLayout(danger);
        dl->setContentsMargins(scaled(16), scaled(12), scaled(16), scaled(12));
        QWidget* texts = transparent_box(danger, true, 2);
        box(texts)->addWidget(squad_label(texts, QStringLiteral("DANGER ZONE"),
                                          {9, true, false, QColor("#FCA5A5"), 0}));
        box(texts)->addWidget(squad_label(
            texts,
            QStringLiteral("Delete this squad and all shared notes, Codices, and memberships."),
            {9, false, false, c(TEXT_DIM), 0}));
        dl->addWidget(texts, 1);
        FocusedButton* del =
            squad_button(danger, QStringLiteral("Delete squad"), [this] { delete_squad(); },
                         {108,
                          30,
                          QColor("#B94C5A"),
                          QColor("#8F3543"),
                          QColor("#FFFFFF"),
                          8,
                          9,
                          true,
                          {},
                          true});
        del->setObjectName("squad_delete_squad");
        dl->addWidget(del, 0, Qt::AlignVCenter);
        page->addWidget(danger);
    }
    // Starts empty and is filled by set_status. It is created for every viewer, since leaving a
    // section and loading sections can fail for members too.
    status_ = squad_label(this, {}, {10, false, false, c(TEXT_DIM), 0});
    status_->setObjectName("squad_info_status");
    page->addWidget(status_);
    page->addStretch(1);
    // Must stay last: showing the result needs section_layout_, and reporting an error needs
    // status_.
    load_sections();
}

// Text and colour are set together, so the red of an earlier error does not carry over to the next
// message.
void SquadInfoPage::set_status(const QString& text, const QColor& color) {
    status_->setText(text);
    set_label_color(status_, color);
}

// Returns void, which lets the callbacks report an error and leave in one return statement.
void SquadInfoPage::failed(const std::string& error) {
    set_status(QStringLiteral("Error: ") + shown_text(error), ERROR_RED);
}

// The empty check runs first because calling an empty std::function throws. A false result makes
// the callers return before they send a request.
bool SquadInfoPage::confirm(const QString& title, const QString& message) {
    return !ctx_.ask_confirmation || ctx_.ask_confirmation(title, message);
}

// Merges two lists into one: the squad's section records, then the games that have no such record.
// The job captures the API context and id instead of the page, so the widgets are touched only by
// the second function, which is handed the page.
void SquadInfoPage::load_sections() {
    run_then(
        this, "squad-sections",
        [api = ctx_.api, id = id_] {
            const SquadClient client(api);
            Sections out;
            const SquadResult sections = client.squad_game_sections(id);
            // Without the section list the load counts as failed: the error is returned with no
            // rows, and the games request is not sent.
            if (!sections.ok()) {
                out.error = sections.error;
                return out;
            }
            // Holds the names already listed, so that a game is not added twice.
            std::vector<std::string> names;
            if (sections.data && sections.data->is_array())
                for (const json& s : *sections.data)
                    if (s.is_object()) {
                        out.rows.push_back(s);
                        names.push_back(json_string(s, "game_name"));
                    }
            // A failure here is not reported. The sections collected above are still returned and
            // shown.
            const SquadResult games = client.squad_games(id);
            // With sections Chess and Go, and games Go and Poker, Go is found in names and
            // skipped, so the rows become Chess, Go, Poker.
            if (games.ok() && games.data && games.data->is_array())
                for (const json& g : *games.data)
                    if (g.is_string() && std::find(names.begin(), names.end(),
                                                   g.get<std::string>()) == names.end()) {
                        // Gives the game the shape of a section record, with 0 for the id and the
                        // note count. show_sections reads only game_name, so both kinds of row
                        // look and act alike.
                        out.rows.push_back(
                            {{"id", 0}, {"game_name", g.get<std::string>()}, {"note_count", 0}});
                        // Recording the name also drops repeats within the games list itself.
                        names.push_back(g.get<std::string>());
                    }
            return out;
        },
        [](SquadInfoPage& self, Sections sections) { self.show_sections(std::move(sections)); });
}

// Rebuilds the whole list from one load result, which is either an error, an empty list or rows.
void SquadInfoPage::show_sections(Sections sections) {
    // takeAt only detaches the item, so the widget and the item are each deleted here. Deletion is
    // immediate, so this must not run inside a click handler of one of these rows' buttons.
    while (QLayoutItem* item = section_layout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The old rows are already gone at this point, so a failed load leaves an empty list with the
    // error in the status line. A successful load leaves the status text as it was.
    if (sections.error) {
        failed(*sections.error);
    } else if (sections.rows.empty()) {
        // Appears only when neither the sections nor the games gave a row.
        QLabel* none = squad_label(section_rows_, QStringLiteral("No owner-created sections yet."),
                                   {9, false, true, c(TEXT_DIM), 0});
        none->setObjectName("squad_no_sections");
        section_layout_->addWidget(none);
    } else {
        for (const json& record : sections.rows) {
            // The raw name identifies the section in requests and is what the handlers capture.
            // The shortened display text must not be sent in its place.
            const std::string game = json_string(record, "game_name");
            auto* row = new FocusedFrame(section_rows_, c(FOCUSED_RAISED), 8);
            row->setObjectName("squad_section_row");
            auto* rl = new QHBoxLayout(row);
            rl->setContentsMargins(scaled(10), scaled(6), scaled(8), scaled(6));
            QLabel* name =
                squad_label(row, shown_text(game, 64), {10, true, false, c(TEXT_MAIN), 0});
            name->setObjectName("squad_section_name");
            rl->addWidget(name, 1);
            // A row has one action, chosen by role: the creator deletes the section for the squad,
            // while a member leaves it.
            FocusedButton* b = creator_ ? squad_button(row, QStringLiteral("Delete"),
                                                       [this, game] { delete_section(game); },
                                                       {70,
                                                        24,
                                                        {},
                                                        QColor("#442534"),
                                                        QColor("#FCA5A5"),
                                                        7,
                                                        9,
                                                        false,
                                                        c(BORDER_SUBTLE),
                                                        true})
                                        : squad_button(row, QStringLiteral("Leave"),
                                                       [this, game] { leave_section(game); },
                                                       {70,
                                                        24,
                                                        {},
                                                        c(FOCUSED_RAISED),
                                                        c(TEXT_DIM),
                                                        7,
                                                        9,
                                                        false,
                                                        c(BORDER_SUBTLE),
                                                        true});
            b->setObjectName(creator_ ? "squad_delete_section" : "squad_leave_section");
            rl->addWidget(b);
            section_layout_->addWidget(row);
        }
    }
    // Sits outside the branches, so it also fires after a failed or empty load, once the widgets
    // are in place.
    if (on_sections_loaded)
        on_sections_loaded();
}

// Asks first, then shows progress, then sends the request. Declining leaves the status line
// unchanged.
void SquadInfoPage::remove_member(const json& member) {
    const std::string name = json_string(member, "display_name");
    if (!confirm(QStringLiteral("Remove member"), QStringLiteral("Remove ") + shown_text(name, 64) +
                                                      " from " + shown_text(name_, 64) + "?"))
        return;
    set_status(QStringLiteral("Removing member..."), c(TEXT_DIM));
    run_then(
        this, "squad-remove-member",
        [api = ctx_.api, id = id_, user = json_integer(member, "user_id")] {
            return SquadClient(api).remove_member(id, user);
        },
        [](SquadInfoPage& self, SquadResult result) {
            if (!result.ok())
                return self.failed(*result.error);
            if (self.ctx_.show_toast)
                self.ctx_.show_toast(QStringLiteral("Member removed."));
            // Member rows are built only in the constructor, so the shorter list needs a newly
            // opened page. The toast comes first because reopening replaces this page.
            self.reopen_fresh();
        });
}

void SquadInfoPage::delete_section(const std::string& game) {
    set_status(QStringLiteral("Removing section..."), c(TEXT_DIM));
    // The job copies game because the reference points into the row button's handler, which is
    // destroyed when the rows are rebuilt.
    run_then(
        this, "squad-delete-section",
        [api = ctx_.api, id = id_, game] {
            return SquadClient(api).delete_populated_game_section(id, game);
        },
        [](SquadInfoPage& self, SquadResult result) {
            if (!result.ok())
                return self.failed(*result.error);
            if (self.ctx_.show_toast)
                self.ctx_.show_toast(QStringLiteral("Game section removed."));
            // Only the section rows change, so they are reloaded in place and the page stays open.
            self.load_sections();
        });
}

// Offered to members who are not the creator. On success the squad is fetched again instead of
// just the rows, so the page is rebuilt from a fresh document.
void SquadInfoPage::leave_section(const std::string& game) {
    if (!confirm(QStringLiteral("Leave game section"),
                 QStringLiteral("Leave ") + shown_text(game, 64) +
                     "? You can rejoin by posting a note for this game."))
        return;
    run_then(
        this, "squad-leave-section",
        [api = ctx_.api, id = id_, game] { return SquadClient(api).leave_game_section(id, game); },
        [](SquadInfoPage& self, SquadResult result) {
            if (!result.ok())
                return self.failed(*result.error);
            self.reopen_fresh();
        });
}

void SquadInfoPage::add_section() {
    // Trimming happens before the check, so a name of spaces only counts as empty and sends
    // nothing, while "  Chess " is sent as "Chess".
    const std::string game = add_entry_->text().trimmed().toStdString();
    if (game.empty()) {
        set_status(QStringLiteral("Enter a game name first."), QColor("#FBBF24"));
        return;
    }
    set_status(QStringLiteral("Adding game section..."), c(TEXT_DIM));
    run_then(
        this, "squad-add-section",
        [api = ctx_.api, id = id_, game] { return SquadClient(api).add_game_section(id, game); },
        [](SquadInfoPage& self, SquadResult result) {
            if (!result.ok())
                return self.failed(*result.error);
            // Cleared only on success, so after an error the typed name is still there to try
            // again.
            self.add_entry_->clear();
            // Set before the reload starts, so an error from that load replaces this message
            // instead of being hidden by it.
            self.set_status(QStringLiteral("Game section added."), QColor("#4ADE80"));
            self.load_sections();
        });
}

// The one edit that ends the page: after it succeeds there is no squad left to show, so it goes
// back instead of reloading.
void SquadInfoPage::delete_squad() {
    if (!confirm(QStringLiteral("Delete squad"), QStringLiteral("Delete ") + shown_text(name_, 64) +
                                                     " for every member? This cannot be undone."))
        return;
    set_status(QStringLiteral("Deleting squad..."), c(TEXT_DIM));
    run_then(
        this, "squad-delete-squad",
        [api = ctx_.api, id = id_] { return SquadClient(api).delete_squad(id); },
        [](SquadInfoPage& self, SquadResult result) {
            if (!result.ok())
                return self.failed(*result.error);
            // The selection is cleared before going back, so the view behind does not return with
            // the deleted squad still selected.
            if (self.ctx_.state)
                self.ctx_.state->selected_squad_id.reset();
            if (self.ctx_.show_toast)
                self.ctx_.show_toast(QStringLiteral("Squad deleted."));
            // Comes last because leaving may close this page, and nothing after it should use
            // self.
            if (self.ctx_.back)
                self.ctx_.back();
        });
}

// Fetches the user's squads and picks this one by id. For id 7, a list of 3, 7, 9 reopens the page
// with the fresh entry for 7, while a list of 3, 9 goes back.
void SquadInfoPage::reopen_fresh() {
    run_then(
        this, "squad-reopen", [api = ctx_.api] { return SquadClient(api).my_squads(); },
        [](SquadInfoPage& self, SquadResult result) {
            if (!result.ok())
                return self.failed(*result.error);
            if (result.data && result.data->is_array())
                for (const json& squad : *result.data)
                    if (json_integer(squad, "id") == self.id_) {
                        if (self.ctx_.reopen)
                            self.ctx_.reopen(squad);
                        // Returns straight after reopen, since this page has been replaced and
                        // must not also go back.
                        return;
                    }
            // Reached when the squad is no longer in the list or the reply holds no array, so
            // there is nothing to reopen.
            if (self.ctx_.back)
                self.ctx_.back();
        });
}

}  // namespace corvale
