/*
 * Turns one fetch result into the widgets of the notes card. build_notes_card filters the Codex
 * rows, then walks the notes once, carrying the last day label and the previous author to decide
 * on dividers and grouping. It hands each note to build_note_row, which stacks the quote, the text
 * or editor, the attachment, the reactions and the actions. Reply, edit and palette clicks write
 * into the shared ctx_.compose and call render(), and the next build reads the editing and
 * reacting ids back to choose what to draw. Handlers therefore capture ids and copies, because the
 * widgets and JSON they came from are replaced by a rebuild.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "core/codex/codex_json.h"
#include "core/services/service_result.h"
#include "core/squad/squad_rules.h"
#include "platform/time_zone.h"
#include "ui/components/focus_ring.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/ui_scale.h"
#include "ui/squad/squad_feed.h"
#include "ui/squad/squad_feed_parts.h"
#include "ui/squad/squad_widgets.h"

// The notes card of the Squad feed: day dividers, author groups, notes with their quotes,
// attachments, reactions and actions, and the shared Codex rows.

namespace corvale {

using namespace squad_feed_parts;

// The gutter has no layout of its own: the 24-unit disc is placed by hand at its top left, which
// leaves 4 units free to the right and below. Colour and initials both come from the author name
// alone, so no picture has to be fetched. build_note_row repeats the 28-unit size for its blank
// gutter, so change both together.
QWidget* SquadFeed::avatar(QWidget* parent, const std::string& author) {
    auto* gutter = new QWidget(parent);
    gutter->setAttribute(Qt::WA_TranslucentBackground);
    gutter->setFixedSize(scaled(28), scaled(28));
    auto* disc = new FocusedFrame(gutter, QColor(QString::fromStdString(avatar_color(author))), 12);
    disc->setObjectName("squad_avatar");
    disc->setGeometry(0, 0, scaled(24), scaled(24));
    auto* l = new QHBoxLayout(disc);
    l->setContentsMargins(0, 0, 0, 0);
    QLabel* letters =
        squad_label(disc, q(initials(author)), {9, true, false, QColor("#0B0B10"), 0});
    letters->setObjectName("squad_initials");
    letters->setAlignment(Qt::AlignCenter);
    l->addWidget(letters);
    return gutter;
}

// The name is drawn in the same avatar_color as the disc, which ties the two together visually.
// `online` is the caller's decision; nothing is looked up here.
QWidget* SquadFeed::author_line(QWidget* parent, const std::string& author, bool online) {
    QWidget* line = transparent_box(parent, false, 4);
    const QColor colour(QString::fromStdString(avatar_color(author)));
    QLabel* name =
        squad_label(line, is_mine(author) ? QStringLiteral("You") : shown_text(author, 64),
                    {10, true, false, colour, 0});
    name->setObjectName("squad_author");
    box(line)->addWidget(name);
    // The player's own line reads "You" and gets no dot, even when the caller passes online as
    // true.
    if (online && !is_mine(author)) {
        QLabel* dot =
            squad_label(line, QStringLiteral("\u25CF"), {8, false, false, QColor("#4ADE80"), 0});
        dot->setObjectName("squad_author_online");
        box(line)->addWidget(dot);
    }
    // The stretch takes the spare width, so the name and dot stay together on the left.
    box(line)->addStretch(1);
    return line;
}

// Codex rows come first, then the notes in the order the result holds them; nothing is sorted
// here. `listed` and `shown` count the rows really drawn, not the entries received, and they drive
// the spacing and the empty message.
QWidget* SquadFeed::build_notes_card(QWidget* parent, const SquadFetchResult& r,
                                     const std::vector<std::string>& others) {
    FocusedFrame* notes_card = card(parent, FOCUSED_PANEL_RAISED, 11, FOCUSED_LINE, true, 10, 0);
    notes_card->setObjectName("squad_notes_card");
    QBoxLayout* layout = box(notes_card);
    int listed = 0;
    // Codices of other games are skipped. The 8-unit gap depends on `listed` rather than on the
    // position in the array, so a skipped first entry leaves no blank space above the first
    // visible row.
    for (const json& codex : r.codices) {
        if (!same_game(json_string(codex, "game_name"), r.notes_game))
            continue;
        if (listed > 0)
            layout->addSpacing(scaled(8));
        layout->addWidget(build_codex_row(notes_card, codex));
        ++listed;
    }
    // The clock and the UTC offset are read once per build, so all day labels are measured against
    // the same moment even if midnight passes during the loop.
    const std::time_t now = ctx_.now ? ctx_.now() : std::time(nullptr);
    const long offset = platform::local_time(now).utc_offset_seconds;
    // An empty last_divider means no day heading has been drawn yet; an empty previous_author
    // means the next note must open a new group.
    std::optional<std::string> last_divider;
    std::optional<std::string> previous_author;
    int shown = 0;
    // True only while nothing stands above the next note inside the card. A Codex row or a divider
    // makes it false, and the note then gets a normal gap.
    bool first_row = listed == 0;
    // By reference: the notes carry their attachments, screenshots included.
    const json& notes = r.notes.is_array() ? r.notes : codex::empty_array();
    // An empty list that stands for "author offline" in the call below. Being a const lvalue like
    // `others`, it lets the conditional bind a reference to either one without copying the names.
    static const std::vector<std::string> nobody;
    for (const json& note : notes) {
        // At most ten notes are drawn, taken from the front of the array. Entries that are not
        // objects are skipped before the count goes up, so they don't use one of the ten places.
        if (shown == 10)
            break;
        if (!note.is_object())
            continue;
        ++shown;
        const std::optional<std::string> label =
            day_label(json_string(note, "created_at"), now, offset);
        // A divider appears when the label changes. A note without a label gets none and leaves
        // last_divider alone, so it stays under the current day: labels A, A, none, A, B give two
        // dividers, before the first note and before the fifth.
        if (label && label != last_divider) {
            layout->addSpacing(scaled(last_divider ? 8 : 6));
            QWidget* divider = transparent_box(notes_card, false, 8);
            divider->setObjectName("squad_day_divider");
            // The label is added after the first rule, so it lands between the two. Both rules
            // have stretch 1 and share the remaining width equally, which centres the text.
            for (int side = 0; side < 2; ++side) {
                auto* rule = new FocusedFrame(divider, c(BORDER_SUBTLE), 0);
                rule->setFixedHeight(1);
                box(divider)->addWidget(rule, 1, Qt::AlignVCenter);
                if (side == 0) {
                    QLabel* text =
                        squad_label(divider, q(*label), {9, true, false, c(TEXT_DIM), 0});
                    text->setObjectName("squad_day_label");
                    box(divider)->addWidget(text);
                }
            }
            layout->addWidget(divider);
            last_divider = label;
            // Grouping stops at a day boundary: the first note under a divider shows its avatar
            // and name again, even if the same author wrote the note before it.
            previous_author.reset();
            first_row = false;
        }
        const std::string author = json_string(note, "author_display_name");
        // Grouping compares the display name with that of the note directly before. For authors A,
        // A, B under one divider the gaps are 8, 1 and 8. A gap of 0 occurs only when the first
        // note has neither a Codex row nor a divider above it.
        const bool grouped = previous_author && *previous_author == author;
        previous_author = author;
        const bool online = std::find(others.begin(), others.end(), author) != others.end();
        // The last argument works as a flag: build_note_row only tests whether the list is empty.
        // An online author was found in `others`, so that list can't be empty in this case.
        layout->addWidget(build_note_row(notes_card, note, grouped,
                                         first_row ? 0 : (grouped ? 1 : 8),
                                         online ? others : nobody));
        first_row = false;
    }
    // The message needs both counts at zero; a single Codex row is enough to suppress it.
    if (shown == 0 && listed == 0) {
        QLabel* empty = squad_label(
            notes_card,
            QStringLiteral("No notes yet for ") +
                (r.notes_game.empty() ? QStringLiteral("this game") : q(r.notes_game)) + ".",
            {10, false, true, c(TEXT_DIM), 0});
        empty->setObjectName("squad_no_notes");
        layout->addWidget(empty);
    }
    return notes_card;
}

// A deleted note keeps its author, its quote and whatever text the result carries, but loses the
// editor, attachment, reactions and actions. `gap` becomes the top margin of the row itself, in
// unscaled units. A non-empty online_names means that this author is online, not that the names
// are needed.
QWidget* SquadFeed::build_note_row(QWidget* parent, const json& note, bool grouped, int gap,
                                   const std::vector<std::string>& online_names) {
    const long long id = json_integer(note, "id");
    const std::string author = json_string(note, "author_display_name");
    const bool deleted = json_bool(note, "deleted");
    QWidget* outer = transparent_box(parent, true, 0);
    outer->setObjectName("squad_note");
    outer->setProperty("note_id", QVariant::fromValue(id));
    box(outer)->setContentsMargins(0, scaled(gap), 0, 0);
    QWidget* row = transparent_box(outer, false, 6);
    box(outer)->addWidget(row);
    // The blank gutter has the avatar's full size, so the text of a grouped note lines up with the
    // first note of its group.
    if (grouped) {
        auto* gutter = new QWidget(row);
        gutter->setFixedSize(scaled(28), scaled(28));
        gutter->setAttribute(Qt::WA_TranslucentBackground);
        box(row)->addWidget(gutter, 0, Qt::AlignTop);
    } else {
        box(row)->addWidget(avatar(row, author), 0, Qt::AlignTop);
    }
    QWidget* body = transparent_box(row, true, 3);
    box(row)->addWidget(body, 1);
    QBoxLayout* b = box(body);
    if (!grouped)
        b->addWidget(author_line(body, author, !online_names.empty()));
    // The quote needs a non-null reply id and a non-empty preview; an id alone draws nothing.
    // contains() comes first so that the key is read only when it exists.
    if (note.contains("reply_to_note_id") && !note["reply_to_note_id"].is_null() &&
        !json_string(note, "reply_preview").empty()) {
        FocusedFrame* quote = card(body, ANSWER_BG, 4, ANSWER_BG, true, 6);
        quote->setObjectName("squad_reply_quote");
        // The default covers a missing name and the later empty() test covers a name that is
        // present but empty; both end as "Unknown".
        const std::string replied = json_string(note, "reply_author_display_name", "Unknown");
        box(quote)->addWidget(squad_label(
            quote,
            QStringLiteral("\u21AA ") + shown_text(replied.empty() ? "Unknown" : replied, 64) +
                ": " + q(json_string(note, "reply_preview")),
            {9, false, true, c(TEXT_DIM), 220}));
        b->addWidget(quote);
    }
    const std::string text = json_string(note, "text");
    // An unset optional never equals an id, so without an edit in progress every note shows its
    // text. Deletion wins over editing: if the edited note has meanwhile been deleted, its text is
    // drawn instead of the entry.
    const bool editing = ctx_.compose->editing_note_id == id && !deleted;
    if (editing) {
        QWidget* editor = transparent_box(body, false, 6);
        auto* entry = new FocusedEntry(editor, {}, c(FOCUSED_PANEL), c(TEXT_MAIN), 6);
        entry->setObjectName("squad_edit_entry");
        entry->setFixedWidth(scaled(230));
        entry->setText(q(text));
        bind_focus_ring(entry);
        const QColor a = qcolor(accent());
        // The raw `entry` pointer can be captured because the entry and this button are both
        // children of `editor` and are destroyed together.
        FocusedButton* save = squad_button(
            editor, QStringLiteral("Save"), [this, id, entry] { save_edit(id, entry->text()); },
            {44, 18, a, darker_by(a, 0.8), QColor("#100A20"), 5, 8, true, {}, true});
        save->setObjectName("squad_edit_save");
        // Clearing the id is what closes the editor; render() then builds the note again with its
        // plain text.
        FocusedButton* cancel = squad_button(
            editor, QStringLiteral("Cancel"),
            [this] {
                ctx_.compose->editing_note_id.reset();
                render();
            },
            {52, 18, {}, c(FOCUSED_RAISED), c(TEXT_DIM), 5, 8, false, c(BORDER_SUBTLE), true});
        cancel->setObjectName("squad_edit_cancel");
        // Enter does the same as Save. With `save` as the context object, Qt drops the connection
        // when that button is destroyed.
        connect(entry, &QLineEdit::returnPressed, save,
                [this, id, entry] { save_edit(id, entry->text()); });
        box(editor)->addWidget(entry);
        box(editor)->addWidget(save);
        box(editor)->addWidget(cancel);
        box(editor)->addStretch(1);
        b->addWidget(editor);
    } else {
        QLabel* text_label = squad_label(
            body, q(text), {11, false, deleted, deleted ? c(TEXT_DIM) : c(TEXT_MAIN), 250});
        text_label->setObjectName("squad_note_body");
        b->addWidget(text_label);
        if (!deleted && note.contains("edited_at") && json_truthy(note["edited_at"])) {
            QLabel* edited =
                squad_label(body, QStringLiteral("(edited)"), {8, false, true, c(TEXT_DIM), 0});
            edited->setObjectName("squad_edited_mark");
            b->addWidget(edited);
        }
    }
    if (!deleted) {
        if (note.contains("attachment") && note["attachment"].is_object())
            b->addWidget(build_attachment(body, note["attachment"]));
        // Missing reactions are passed as a null value. build_reactions then skips its loop but
        // still draws the button that adds the first one.
        b->addWidget(
            build_reactions(body, id, note.contains("reactions") ? note["reactions"] : json()));
        b->addWidget(build_actions(body, note, is_mine(author)));
    }
    return outer;
}

// `kind` selects one layout. An unknown kind, or an image without data, matches no branch and
// leaves the frame without content. The kind is also stored as a property on the frame, so it can
// be read from the widget.
QWidget* SquadFeed::build_attachment(QWidget* parent, const json& attachment) {
    FocusedFrame* frame = card(parent, FOCUSED_SHELL, 9, FOCUSED_LINE, true, 8, 4);
    frame->setObjectName("squad_attachment");
    const std::string kind = json_string(attachment, "kind");
    frame->setProperty("kind", QString::fromStdString(kind));
    QBoxLayout* l = box(frame);
    const QColor a = qcolor(accent());
    if (kind == "chat") {
        const std::string question = json_string(attachment, "question");
        if (!question.empty())
            l->addWidget(squad_label(frame, QStringLiteral("Q: ") + q(question),
                                     {9, false, true, c(TEXT_DIM), 225}));
        QLabel* answer = squad_label(frame, q(json_string(attachment, "answer")),
                                     {10, false, false, c(TEXT_MAIN), 225});
        answer->setObjectName("squad_attachment_answer");
        l->addWidget(answer);
    } else if (const std::string image_b64 =
                   kind == "image" ? json_string(attachment, "image_b64") : std::string();
               !image_b64.empty()) {
        std::string reason;
        if (const auto pixmap = decode_screenshot(image_b64, &reason)) {
            auto* image = new QLabel(frame);
            image->setObjectName("squad_attachment_image");
            image->setPixmap(*pixmap);
            // The label is pinned to the size of the pixmap, so the layout can neither stretch nor
            // squeeze it.
            image->setFixedSize(pixmap->size());
            l->addWidget(image);
        } else {
            // The exact reason goes to the log while the reader sees a general message. A picture
            // that can't be decoded costs only its own place; the rest of the note is still built.
            // The flush writes the line out at once.
            std::printf("[WARNING] Could not render a shared squad screenshot: %s\n",
                        reason.c_str());
            std::fflush(stdout);
            QLabel* failed =
                squad_label(frame, QStringLiteral("\u26A0 Couldn't display this image."),
                            {9, false, false, c(TEXT_DIM), 0});
            failed->setObjectName("squad_image_error");
            l->addWidget(failed);
        }
    } else if (kind == "build") {
        const std::string title = json_string(attachment, "title");
        const std::string game = json_string(attachment, "game_name");
        l->addWidget(squad_label(frame, title.empty() ? QStringLiteral("Shared build") : q(title),
                                 {11, true, false, c(TEXT_MAIN), 225}));
        l->addWidget(squad_label(frame, game.empty() ? QStringLiteral("General") : q(game),
                                 {9, false, false, c(TEXT_DIM), 0}));
        // The talent tree test changes only this caption; the button below opens both sorts of
        // build the same way.
        l->addWidget(squad_label(frame,
                                 talent_tree_has_nodes(attachment)
                                     ? QStringLiteral("Interactive talent tree")
                                     : QStringLiteral("Saved loadout"),
                                 {9, true, false, a, 0}));
        // Built now and captured by value, because `attachment` is only a reference into the fetch
        // result and the click comes later.
        const json entry = build_entry_from(attachment);
        FocusedButton* open =
            squad_button(frame, QStringLiteral("Open build"),
                         [this, entry] {
                             if (ctx_.open_saved_build)
                                 ctx_.open_saved_build(entry);
                         },
                         {94, 26, QColor("#352568"), a, c(TEXT_MAIN), 10, 9, true, {}, true});
        open->setObjectName("squad_open_build");
        // The button stays visible but disabled when the host supplies no callback. The handler
        // tests the callback again before calling it.
        open->setEnabled(static_cast<bool>(ctx_.open_saved_build));
        l->addWidget(open, 0, Qt::AlignLeft);
    }
    return frame;
}

// Existing reactions come first, then either the palette or the "+" button. Anything that is not
// an array counts as no reactions, and an entry without an emoji is skipped.
QWidget* SquadFeed::build_reactions(QWidget* parent, long long note_id, const json& reactions) {
    QWidget* row = transparent_box(parent, false, 4);
    row->setObjectName("squad_reactions");
    const QColor a = qcolor(accent());
    if (reactions.is_array()) {
        for (const json& r : reactions) {
            const std::string emoji = json_string(r, "emoji");
            if (emoji.empty())
                continue;
            const bool mine = json_bool(r, "reacted_by_me");
            // The player's own reaction is filled with the accent colour, but both styles run the
            // same react() call; whether a click adds or removes is not decided here.
            FocusedButton* b = squad_button(
                row, shown_text(emoji, 16) + " " + QString::number(json_integer(r, "count")),
                [this, note_id, emoji] { react(note_id, emoji); },
                mine ? ButtonStyle{0,
                                   20,
                                   a,
                                   darker_by(a, 0.8),
                                   QColor("#0B0B10"),
                                   8,
                                   9,
                                   false,
                                   {},
                                   false}
                     : ButtonStyle{0, 20, c(CARD_BG), c(FOCUSED_RAISED), c(TEXT_MAIN), 8, 9, false,
                                   c(BORDER_SUBTLE), false});
            b->setObjectName("squad_reaction");
            b->setProperty("emoji", QString::fromStdString(emoji));
            b->setProperty("mine", mine);
            b->setMinimumWidth(scaled(34));
            box(row)->addWidget(b);
        }
    }
    // Only one note id is held, so at most one note id has its palette open: pressing "+" on
    // another note moves it there at the next build. The palette takes the place of "+".
    if (ctx_.compose->reacting_note_id == note_id) {
        for (const std::string_view emoji : REACTION_PALETTE) {
            // The view is copied into a std::string because react() takes one and the handler runs
            // long after this loop has moved on.
            FocusedButton* b = squad_button(
                row, qstr(emoji), [this, note_id, e = std::string(emoji)] { react(note_id, e); },
                {24, 20, {}, c(FOCUSED_RAISED), c(TEXT_MAIN), 6, 10, false, {}, false});
            b->setObjectName("squad_palette_emoji");
            b->setProperty("emoji", qstr(emoji));
            box(row)->addWidget(b);
        }
    } else {
        FocusedButton* plus = squad_button(
            row, QStringLiteral("+"),
            [this, note_id] {
                ctx_.compose->reacting_note_id = note_id;
                render();
            },
            {20, 20, {}, c(FOCUSED_RAISED), c(TEXT_DIM), 6, 9, false, c(BORDER_SUBTLE), false});
        plus->setObjectName("squad_add_reaction");
        box(row)->addWidget(plus);
    }
    box(row)->addStretch(1);
    return row;
}

// Builds two rows in one holder, the actions and the delete confirmation, of which one is visible
// at a time. The confirmation row is created for every note but filled only for the player's own,
// since others' notes offer just Reply.
QWidget* SquadFeed::build_actions(QWidget* parent, const json& note, bool mine) {
    const long long id = json_integer(note, "id");
    QWidget* holder = transparent_box(parent, true, 0);
    QWidget* actions = transparent_box(holder, false, 2);
    actions->setObjectName("squad_note_actions");
    const ButtonStyle small{0, 18, {}, c(FOCUSED_RAISED), c(TEXT_DIM), 5, 9, false, {}, false};
    // This helper captures by reference, so it may be used only while the function runs. The
    // commands passed to it outlive the function and must capture by value.
    const auto add = [&](const QString& text, int width, const char* name,
                         std::function<void()> command) {
        ButtonStyle s = small;
        s.width = width;
        FocusedButton* b = squad_button(actions, text, std::move(command), s);
        b->setObjectName(name);
        box(actions)->addWidget(b);
        return b;
    };
    const std::string author = json_string(note, "author_display_name");
    const std::string preview = reply_preview(json_string(note, "text"));
    // The reply target holds its own copies of the author and preview, so it stays usable after a
    // rebuild has replaced this note's widgets and JSON.
    add(QStringLiteral("Reply"), 40, "squad_reply", [this, id, author, preview] {
        ctx_.compose->reply_target = SquadReplyTarget{id, author, preview};
        render();
    });
    QWidget* confirm = transparent_box(holder, false, 4);
    confirm->setObjectName("squad_delete_confirm");
    if (mine) {
        // There is one editing id for the whole feed, so starting an edit here ends one that was
        // open on another note.
        add(QStringLiteral("Edit"), 36, "squad_edit", [this, id] {
            ctx_.compose->editing_note_id = id;
            render();
        });
        // The first click only swaps the two rows, without a fetch; "Yes" is what deletes. The
        // QPointers turn null if the row has been destroyed. The open confirmation is not kept in
        // ctx_.compose, so any rebuild returns the note to its normal actions.
        add(QStringLiteral("Delete"), 44, "squad_delete",
            [actions = QPointer<QWidget>(actions), confirm = QPointer<QWidget>(confirm)] {
                if (actions && confirm) {
                    actions->hide();
                    confirm->show();
                }
            });
        box(confirm)->addWidget(squad_label(confirm, QStringLiteral("Delete this note?"),
                                            {9, false, false, QColor("#F87171"), 0}));
        FocusedButton* yes =
            squad_button(confirm, QStringLiteral("Yes"), [this, id] { delete_note(id); },
                         {32,
                          18,
                          QColor("#F87171"),
                          QColor("#D65C5C"),
                          QColor("#1A0A0A"),
                          5,
                          9,
                          true,
                          {},
                          true});
        yes->setObjectName("squad_delete_yes");
        // Cancel does not swap the rows back: render() builds the note afresh, with the
        // confirmation hidden again.
        FocusedButton* cancel =
            squad_button(confirm, QStringLiteral("Cancel"), [this] { render(); },
                         {0, 18, {}, c(FOCUSED_RAISED), c(TEXT_DIM), 5, 9, false, {}, true});
        cancel->setObjectName("squad_delete_cancel");
        box(confirm)->addWidget(yes);
        box(confirm)->addWidget(cancel);
        box(confirm)->addStretch(1);
    }
    box(actions)->addStretch(1);
    box(holder)->addWidget(actions);
    box(holder)->addWidget(confirm);
    // An explicit hide() keeps the row hidden when Qt later shows its parent. Without it the
    // confirmation would appear beneath the actions from the start.
    confirm->hide();
    return holder;
}

// Laid out like an ungrouped note, with avatar and author line, but always passed as offline, so
// no dot appears. An empty sharer becomes "Unknown" before the avatar is made, so the disc and the
// name agree.
QWidget* SquadFeed::build_codex_row(QWidget* parent, const json& codex) {
    QWidget* row = transparent_box(parent, false, 6);
    row->setObjectName("squad_codex_row");
    std::string sharer = json_string(codex, "shared_by_display_name");
    if (sharer.empty())
        sharer = "Unknown";
    box(row)->addWidget(avatar(row, sharer), 0, Qt::AlignTop);
    QWidget* body = transparent_box(row, true, 3);
    box(row)->addWidget(body, 1);
    box(body)->addWidget(author_line(body, sharer, false));
    box(body)->addWidget(
        squad_label(body, QStringLiteral("shared a Codex"), {11, false, false, c(TEXT_MAIN), 0}));
    FocusedFrame* inner = card(body, CARD_BG, 14, BORDER_SUBTLE, false, 10, 8);
    QWidget* text = transparent_box(inner, true, 1);
    const std::string game = json_string(codex, "game_name");
    QLabel* title = squad_label(text, game.empty() ? QStringLiteral("Untitled Codex") : q(game),
                                {10, true, false, c(TEXT_MAIN), 200});
    title->setObjectName("squad_codex_title");
    box(text)->addWidget(title);
    // With written_count 3 and page_count 12 this reads "3/12 pages written".
    box(text)->addWidget(
        squad_label(text,
                    q(std::to_string(json_integer(codex, "written_count")) + "/" +
                      std::to_string(json_integer(codex, "page_count")) + " pages written"),
                    {8, false, false, c(TEXT_DIM), 0}));
    box(inner)->addWidget(text, 1);
    const QColor a = qcolor(accent());
    // The button is created without a command because its handler needs a pointer to the button
    // itself, which exists only once squad_button has returned.
    auto* import_button =
        squad_button(inner, QStringLiteral("Import"), {},
                     {58, 24, QColor("#352568"), a, c(TEXT_MAIN), 8, 9, true, {}, true});
    import_button->setObjectName("squad_codex_import");
    // The Codex is captured by value, as the fetch result may be gone by the time of the click.
    // The QPointer becomes null if a rebuild destroys the button, where a raw pointer would
    // dangle.
    import_button->set_command(
        [this, codex, b = QPointer<FocusedButton>(import_button)] { import_codex(codex, b); });
    box(inner)->addWidget(import_button, 0, Qt::AlignVCenter);
    box(body)->addWidget(inner);
    return row;
}

}  // namespace corvale
