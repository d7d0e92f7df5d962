/*
 * Shows the saved builds grouped by game and keeps that view current. A refresh reads the store
 * through run_then and passes the entries to show_entries, which makes a whole new content widget
 * and then deletes the one shown before. Whether a group is open is kept in a map reached through
 * the library, so folding survives a rebuild of the content. Row widgets are made when a group is
 * first shown open, and their buttons call the library directly. The library is held by reference
 * and has to outlive the list.
 */
#include "ui/builds/saved_builds_list.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/builds/saved_builds_store.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/builds/build_text.h"
#include "ui/builds/saved_builds_library.h"
#include "ui/components/focus_ring.h"
#include "ui/components/focused_factories.h"
#include "ui/components/focused_gradients.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/ui_scale.h"

namespace corvale {

namespace {

// What the worker hands back. The entries travel with the generation their read was started for,
// so that an outdated read can be told from the latest one.
struct BuildsRead {
    std::uint64_t generation = 0;
    json entries;
};

// The arrow carries the state: it points down for an open group and right for a folded one.
// toggle_group and show_entries both go through here, so a label made at build time and one made
// after a click have the same form.
QString group_text(bool open, const std::string& name) {
    return QString::fromUtf8(open ? "\u25BE" : "\u25B8") + "   " + QString::fromStdString(name);
}

// The width is given unscaled and scaled here together with the fixed height of 30. A border
// colour with alpha 0 means no outline, which is how the View button, passed Qt::transparent, goes
// without one.
FocusedButton* row_button(QWidget* parent, const QString& text, std::function<void()> fn, int width,
                          const QColor& fill, const QColor& hover, const QColor& text_color,
                          const QColor& border) {
    auto* b = new FocusedButton(parent, text, std::move(fn));
    b->setFixedSize(scaled(width), scaled(30));
    b->set_radius(9);
    b->set_colors(fill, hover, text_color);
    b->setFont(scaled_font("Segoe UI", 11, true));
    if (border.alpha() > 0)
        set_outline(b, 1, border);
    bind_focus_ring(b);
    return b;
}

}  // namespace

// Builds the fixed part (optional heading and guidance card), places the widget in its parent and
// starts the first read. The groups come later, when that read returns; until then groups_host()
// is null and the group lookups find nothing.
SavedBuildsList::SavedBuildsList(QWidget* parent, SavedBuildsLibrary& library, bool show_heading)
    : QWidget(parent), library_(library) {
    setObjectName("saved_builds_list");
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(scaled(10));
    const SavedBuildsContext& ctx = library_.context();
    // The accent is asked for once here, so the guide's button keeps this colour for as long as
    // the widget lives. show_entries asks again, and the group content follows a changed accent at
    // the next refresh.
    const std::string accent = ctx.accent ? ctx.accent() : std::string(ACCENT);

    if (show_heading)
        column->addWidget(
            section_heading(this, QStringLiteral("Saved builds"),
                            QStringLiteral("Your builds and loadouts, organized by game.")));

    // Guidance card.
    auto* guide = new FocusedFrame(this, qcolor(FOCUSED_PANEL_RAISED), 12, 1, qcolor(FOCUSED_LINE));
    guide->setObjectName("saved_builds_guide");
    guide->setProperty("probe_name", guide->objectName());
    // The violet band behind the text, made once per size and kept.
    static QPixmap band;
    // A pixmap that has not been drawn yet has width 0, so the first list draws it. Later lists
    // share it until the UI scale changes the wanted size, and then the new band replaces the old
    // one.
    if (band.width() != scaled(1000) || band.height() != scaled(76))
        band = QPixmap::fromImage(draw_focused_context_gradient(scaled(1000), scaled(76), 12));
    auto* backdrop = new QLabel(guide);
    backdrop->setObjectName("saved_builds_guide_band");
    backdrop->setPixmap(band);
    // The band is placed by hand and not by the guide's layout, so its fixed width puts no demand
    // on the panel. What reaches past the guide is clipped, as child widgets are.
    backdrop->setGeometry(1, 1, band.width(), band.height());
    backdrop->lower();
    auto* g = new QHBoxLayout(guide);
    g->setContentsMargins(scaled(16), scaled(12), scaled(16), scaled(12));
    auto* text = new QVBoxLayout();
    // Both lines wrap: in the smallest panel the title beside the button is wider than its room.
    QLabel* title = make_label(guide, QStringLiteral("Build in Chat. Keep it here."), "Segoe UI",
                               12, true, qcolor(TEXT_MAIN));
    title->setWordWrap(true);
    text->addWidget(title);
    QLabel* how = make_label(
        guide,
        QStringLiteral(
            "Ask Ondrel in Chat, then choose Save build and give it any title you want."),
        "Segoe UI", 10, false, qcolor(TEXT_DIM));
    how->setWordWrap(true);
    text->addWidget(how);
    g->addLayout(text, 1);
    // Without the heading the button is not made, and open_chat_button() stays null; callers have
    // to allow for that.
    if (show_heading) {
        // The compact tab's way back: this panel's own Chat page (the workspace, hidden while
        // the panel shows, keeps its page).
        open_chat_ = new FocusedButton(guide, QStringLiteral("Open Chat"), [this] {
            // The context is asked at the moment of the click, not when the button is made. With
            // no callback set, the click does nothing.
            if (library_.context().open_compact_chat)
                library_.context().open_compact_chat();
        });
        open_chat_->setObjectName("saved_builds_open_chat");
        open_chat_->setProperty("probe_name", open_chat_->objectName());  // end-to-end tests
        open_chat_->setFixedSize(scaled(86), scaled(32));
        open_chat_->set_radius(10);
        open_chat_->set_colors(QColor(QString::fromStdString(accent)),
                               QColor(QString::fromStdString(_darken_hex(accent, 0.8))),
                               QColor("#100A20"));
        open_chat_->setFont(scaled_font("Segoe UI", 10, true));
        bind_focus_ring(open_chat_, accent);
        g->addWidget(open_chat_, 0, Qt::AlignVCenter);
    }
    column->addWidget(guide);

    // A list with a parent adds itself to that parent's layout, making a vertical one if there is
    // none, so the caller has no need to add it. The stretch after it keeps a short list at the
    // top; a host layout of another kind gets the widget without a stretch.
    if (parent != nullptr) {
        QLayout* host = parent->layout();
        if (host == nullptr)
            host = new QVBoxLayout(parent);
        host->addWidget(this);
        if (auto* box = qobject_cast<QVBoxLayout*>(host))
            box->addStretch(1);
    }
    // Comes last because show_entries adds its content to the column layout made above.
    refresh();
}

// Each call takes the next generation number, and the content on screen stays until new entries
// arrive. If refresh runs twice, the reads carry 1 and 2; should read 1 come back last, it no
// longer equals generation_, which is 2, and is dropped.
void SavedBuildsList::refresh() {
    const std::uint64_t generation = ++generation_;
    run_then(
        this, "saved-builds-read",
        [generation, file = library_.context().builds_file] {
            return BuildsRead{generation, list_builds("", file)};
        },
        [](SavedBuildsList& list, BuildsRead read) {
            if (read.generation == list.generation_)
                list.show_entries(read.entries);
        });
}

// Builds the complete replacement first and swaps it in at the end, so the list is not left blank
// in between. The group records are refilled from scratch, while the open or folded states come
// from the library's map.
void SavedBuildsList::show_entries(const json& entries) {
    auto* content = new QWidget(this);
    content->setObjectName("saved_builds_groups");
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(scaled(8));
    // These records point at widgets of the outgoing content. Clearing them also makes
    // group_toggle and group_rows return null for a game that has no builds any more.
    groups_.clear();
    order_.clear();
    const SavedBuildsContext& ctx = library_.context();
    const std::string accent = ctx.accent ? ctx.accent() : std::string(ACCENT);

    // Anything that is not an array, such as a null value, is treated like an empty library and
    // gets the empty card. groups_ and order_ then stay empty.
    if (!entries.is_array() || entries.empty()) {
        FocusedFrame* card = glass_card(content, false, 20);
        card->setObjectName("saved_builds_empty");
        auto* c = new QVBoxLayout(card);
        c->setContentsMargins(scaled(20), scaled(20), scaled(20), scaled(20));
        auto* badge = new FocusedFrame(card, QColor("#241B42"), 17);
        badge->setFixedSize(scaled(52), scaled(52));
        auto* inner = new QHBoxLayout(badge);
        inner->setContentsMargins(0, 0, 0, 0);
        QLabel* mark = make_label(badge, QString::fromUtf8("\u25C7"), "Segoe UI", 22, true,
                                  QColor(QString::fromStdString(accent)));
        mark->setAlignment(Qt::AlignCenter);
        inner->addWidget(mark);
        c->addWidget(badge);
        c->addWidget(make_label(card, QStringLiteral("No saved builds yet"), "Segoe UI", 15, true,
                                qcolor(TEXT_MAIN)));
        QLabel* where = make_label(
            card,
            QStringLiteral("Saved Build / Loadout answers will appear here under their game."),
            "Segoe UI", 10, false, qcolor(TEXT_DIM));
        where->setWordWrap(true);  // one line unless the panel is narrow
        c->addWidget(where);
        column->addWidget(card);
    } else {
        auto& states = library_._saved_build_group_states();
        bool first = true;
        // The order that group_builds returns is the order on screen, and order_ records it
        // because groups_ is a map sorted by name. The loop binds by non-const reference so that
        // each group's entries can be moved out below.
        for (auto& [name, group_entries] :
             group_builds(entries, ctx.detected_game ? ctx.detected_game() : "")) {
            const auto remembered = states.find(name);
            // A remembered state wins; without one only the first group opens. With three new
            // groups the result is open, folded, folded. The outcome is written back for each
            // group, so one that was folded stays folded even if a later refresh puts it first.
            const bool open = remembered != states.end() ? remembered->second : first;
            states[name] = open;
            first = false;

            FocusedFrame* card = new FocusedFrame(content, qcolor(FOCUSED_PANEL_RAISED), 11, 1,
                                                  qcolor(FOCUSED_LINE));
            card->setObjectName("saved_builds_group");
            auto* c = new QVBoxLayout(card);
            c->setContentsMargins(scaled(6), scaled(6), scaled(6), scaled(6));
            c->setSpacing(scaled(4));
            auto* header = new QHBoxLayout();
            // The handler takes its own copy of the name, since the grouped result it comes from
            // ends with the loop. It looks the group up by that name at each click instead of
            // holding a reference to the record.
            auto* toggle = new FocusedButton(card, group_text(open, name),
                                             [this, name] { toggle_group(name); });
            toggle->setObjectName("saved_builds_group_toggle");
            toggle->setFixedHeight(scaled(34));
            toggle->set_radius(10);
            toggle->set_colors(QColor(Qt::transparent), qcolor(SURFACE_RAISED), qcolor(TEXT_MAIN));
            toggle->set_text_alignment(Qt::AlignLeft | Qt::AlignVCenter);
            toggle->setFont(scaled_font("Segoe UI", 13, true));
            bind_focus_ring(toggle, accent);
            header->addWidget(toggle, 1);
            QLabel* count =
                make_label(card, QString::fromStdString(build_count_text(group_entries.size())),
                           "Segoe UI", 10, true, qcolor(TEXT_DIM));
            count->setObjectName("saved_builds_group_count");
            header->addWidget(count);
            c->addLayout(header);
            auto* rows = new QWidget(card);
            rows->setObjectName("saved_builds_rows");
            rows->setAttribute(Qt::WA_TranslucentBackground);
            auto* r = new QVBoxLayout(rows);
            r->setContentsMargins(0, 0, 0, 0);
            r->setSpacing(scaled(2));
            c->addWidget(rows);
            // The record lives in a std::map node, so this reference stays valid while later
            // groups are inserted.
            Group& group = groups_[name];
            group.toggle = toggle;
            group.rows = rows;
            // Moved only now, after the count label above has read the size; a moved-from vector
            // would no longer give the right count.
            group.entries = std::move(group_entries);
            order_.push_back(name);
            // A folded group keeps just its entries and an empty rows widget. toggle_group makes
            // the rows at the first opening, which keeps a long library cheap to show.
            if (open)
                build_rows(group);
            rows->setVisible(open);
            column->addWidget(card);
        }
    }
    // The cast relies on the constructor having installed a QVBoxLayout. The new content goes in
    // before the old one is removed.
    static_cast<QVBoxLayout*>(layout())->addWidget(content);
    // Null on the first load. The delete is immediate, so show_entries must not be called from a
    // handler of a button inside the old content, which would destroy that button while its click
    // is still running. refresh gets here through run_then's callback instead.
    if (shown_)
        delete shown_.data();
    shown_ = content;
    // Counted before the callback, so a handler that reads loaded() sees 1 for the first list,
    // including when that list is the empty card.
    ++loaded_;
    if (on_loaded)
        on_loaded();
}

// Flips the remembered state first and then adjusts the widgets, if there are any. A name without
// a remembered state counts as folded, so the first toggle opens it. For a group that is not on
// screen the new state is still stored, and the next show_entries that contains the group uses it.
void SavedBuildsList::toggle_group(const std::string& name) {
    auto& states = library_._saved_build_group_states();
    const auto remembered = states.find(name);
    const bool open = !(remembered != states.end() && remembered->second);
    states[name] = open;
    const auto found = groups_.find(name);
    if (found == groups_.end())
        return;
    Group& group = found->second;
    // Rows are made once per content, at the first opening, and before the widget becomes visible.
    // Later toggles only show or hide them.
    if (open && !group.rows_built)
        build_rows(group);
    if (group.toggle)
        group.toggle->setText(group_text(open, name));
    if (group.rows)
        group.rows->setVisible(open);
}

// The flag is set before the check for the rows widget, so a group whose widget is gone counts as
// built and is not tried again. The rows go into the layout that show_entries gave that widget.
void SavedBuildsList::build_rows(Group& group) {
    group.rows_built = true;
    if (!group.rows)
        return;
    for (const json& entry : group.entries)
        group.rows->layout()->addWidget(build_row(group.rows, entry));
}

// Makes one row of texts and four actions. Each handler owns a copy of the entry, so the library
// receives the entry as it was when this list was read, whatever happens to the group's own vector
// afterwards.
QWidget* SavedBuildsList::build_row(QWidget* parent, const json& entry) {
    auto* row = new FocusedFrame(parent, qcolor(FOCUSED_SHELL), 0);
    row->setObjectName("saved_build_row");
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(scaled(12), scaled(8), scaled(10), scaled(8));
    auto* text = new QVBoxLayout();
    QLabel* title = make_label(row, QString::fromStdString(saved_build_title(entry)), "Segoe UI",
                               12, true, qcolor(TEXT_MAIN));
    title->setObjectName("saved_build_title");
    // QLabel guesses the format by default, and a title such as <b>Tank</b> would show as bold
    // text. Plain text shows it exactly as it was typed; the meta line below is treated the same
    // way.
    title->setTextFormat(Qt::PlainText);
    text->addWidget(title);
    QLabel* meta = make_label(row, QString::fromStdString(saved_build_meta(entry)), "Segoe UI", 10,
                              false, qcolor(TEXT_DIM));
    meta->setObjectName("saved_build_meta");
    meta->setTextFormat(Qt::PlainText);
    meta->setWordWrap(true);
    text->addWidget(meta);
    h->addLayout(text, 1);
    // The handlers hold the library and not this list, so what they call depends on the library's
    // lifetime alone.
    SavedBuildsLibrary* lib = &library_;
    auto* view = row_button(
        row, QStringLiteral("View"), [lib, entry] { lib->_open_saved_build(entry); }, 54,
        QColor("#352568"), qcolor(ACCENT), qcolor(TEXT_MAIN), QColor(Qt::transparent));
    view->setObjectName("saved_build_view");
    auto* share = row_button(
        row, QStringLiteral("Share"), [lib, entry] { lib->_share_saved_build(entry); }, 62,
        QColor(Qt::transparent), qcolor(SURFACE_RAISED), qcolor(TEXT_MAIN), qcolor(BORDER_SUBTLE));
    share->setObjectName("saved_build_share");
    auto* edit = row_button(
        row, QStringLiteral("Edit"), [lib, entry] { lib->_edit_saved_build(entry); }, 52,
        QColor(Qt::transparent), qcolor(SURFACE_RAISED), qcolor(TEXT_MAIN), qcolor(BORDER_SUBTLE));
    edit->setObjectName("saved_build_edit");
    auto* del = row_button(
        row, QStringLiteral("Delete"), [lib, entry] { lib->_delete_saved_build(entry); }, 60,
        qcolor(FOCUSED_SHELL), QColor("#4A2538"), QColor("#FF8A9A"), QColor("#633348"));
    del->setObjectName("saved_build_delete");
    for (FocusedButton* b : {view, share, edit, del})
        h->addWidget(b, 0, Qt::AlignVCenter);
    return row;
}

// Null for an unknown name, and also when the button itself has been destroyed, because the record
// holds a QPointer.
FocusedButton* SavedBuildsList::group_toggle(const std::string& name) const {
    const auto found = groups_.find(name);
    return found == groups_.end() ? nullptr : found->second.toggle.data();
}

// A folded group that was never opened still returns its rows widget, hidden and without rows in
// it. Null means that the group is unknown or its widget is gone.
QWidget* SavedBuildsList::group_rows(const std::string& name) const {
    const auto found = groups_.find(name);
    return found == groups_.end() ? nullptr : found->second.rows.data();
}

}  // namespace corvale
