// The detail view's organising and growth tools: categories and page order, new pages, the
// expansion request and the population run.
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "core/codex/codex_json.h"
#include "core/codex/codex_model.h"
#include "core/codex/codex_store.h"
#include "core/codex/codex_text.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/codex/codex_workspace.h"
#include "ui/codex/codex_workspace_parts.h"
#include "ui/components/ui_scale.h"

namespace corvale::codex {

namespace {

// Callers use this bare widget as a holder, so that the space around a card or row lies in the
// holder's margins and shows no background of its own.
QWidget* transparent(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setAttribute(Qt::WA_TranslucentBackground);
    return w;
}

// The accent colours the border, and its darkened form marks hovering. All four colours go into
// one arg call, in the order of the placeholders.
QComboBox* menu(QWidget* parent, const std::string& accent) {
    auto* m = new QComboBox(parent);
    m->setStyleSheet(QString("QComboBox { background:%1; color:%2; border:1px solid %3;"
                             " border-radius:6px; padding:3px 8px; }"
                             " QComboBox:hover { border-color:%4; }")
                         .arg(qs(std::string(ANSWER_BG)), qs(std::string(TEXT_MAIN)), qs(accent),
                              qs(_darken_hex(accent))));
    return m;
}

FocusedEntry* entry(QWidget* parent, const QString& placeholder) {
    auto* e = new FocusedEntry(parent, placeholder, qcolor(ENTRY_BG), qcolor(TEXT_MAIN), 8);
    e->setFixedHeight(scaled(30));
    set_outline(e, 1, qcolor(FOCUSED_LINE));
    return e;
}

// Adds an "s" unless the count is exactly 1: 0 gives "0 pages", 1 gives "1 page". It suits only
// words that form their plural that way, and the last word of a phrase takes the ending.
QString plural(int count, const char* word) {
    return QString("%1 %2%3").arg(count).arg(word).arg(count == 1 ? "" : "s");
}

}  // namespace

// Builds one page's row from the state in detail_, which must be set. While organising, the row
// has a tick, a delete button and move buttons; otherwise it has a dot for written or unwritten.
// The handlers change detail_ or go through change_wiki, not through the row itself.
QWidget* CodexWorkspace::build_page_row(QWidget* parent, const json& page) {
    Detail& d = *detail_;
    // The handlers capture this copy of the slug and find the page by it again, since the page
    // reference need not outlive the building of the row.
    const std::string slug = page_slug(page);
    auto* row = new FocusedFrame(parent, qcolor(ANSWER_BG), 14);
    row->setObjectName("codex-page-row");
    row->setProperty("slug", qs(slug));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(scaled(8), scaled(6), scaled(8), scaled(6));
    line->setSpacing(scaled(6));
    if (d.managing) {
        auto* tick = new QCheckBox(row);
        tick->setObjectName("codex-page-tick");
        tick->setFixedWidth(scaled(22));
        // Restores the tick after a redraw. It comes before the connect below, so restoring does
        // not run the handler.
        tick->setChecked(d.selected.contains(slug));
        tick->setStyleSheet(
            QString("QCheckBox::indicator:checked { background:%1; }").arg(qs(accent())));
        QObject::connect(tick, &QCheckBox::toggled, this, [this, slug](bool on) {
            // The tick can outlast the detail it was drawn for, so the handler checks detail_
            // before touching the selection.
            if (!detail_)
                return;
            if (on)
                detail_->selected.insert(slug);
            else
                detail_->selected.erase(slug);
            // A tick changes nothing else on screen but the Add button, so the body is not redrawn
            // here.
            refresh_add_button();
        });
        line->addWidget(tick);
    } else {
        const bool written = is_written(page);
        QLabel* dot = make_label(row, QString::fromUtf8(written ? "●" : "○"), "Segoe UI", 11, false,
                                 qcolor(written ? TEXT_MAIN : WARN_TEXT));
        dot->setObjectName(written ? "codex-dot-written" : "codex-dot-unwritten");
        line->addWidget(dot);
    }
    QLabel* title =
        codex_label(row, qs(text_field(page, "title")), 11, false, TEXT_MAIN, false, 220);
    title->setObjectName("codex-page-title");
    line->addWidget(title, 1);
    if (d.managing) {
        // Deleting takes two clicks. Only one slug is armed at a time: clicking the cross on page
        // A and then on page B leaves B showing "Sure?" and A showing its cross again.
        const bool armed = d.armed_page == slug;
        auto* del = codex_button(
            row, armed ? "Sure?" : QString::fromUtf8("×"),
            [this, slug] {
                // The first click only records the slug and redraws, which brings the row back
                // with the "Sure?" text. The second click finds the same slug armed and goes on to
                // delete.
                if (detail_->armed_page != slug) {
                    detail_->armed_page = slug;
                    redraw_detail_body();
                    return;
                }
                detail_->armed_page.reset();
                // A deleted page must leave the selection too, or its slug would keep the Add
                // button enabled and be passed on with the next assignment.
                detail_->selected.erase(slug);
                change_wiki(
                    [slug](json& w, json&) { return w.is_object() && delete_page(w, slug); });
            },
            "#00000000", DANGER_HOVER, DANGER_TEXT, armed ? 44 : 28, 24, 6);
        del->setObjectName("codex-page-delete");
        line->addWidget(del);
        // The step is the direction handed to move_page: -1 for the up arrow, 1 for the down
        // arrow. The object name below is chosen by its sign.
        for (auto [text, step] : {std::pair{"↑", -1}, std::pair{"↓", 1}}) {
            auto* move = codex_button(
                row, QString::fromUtf8(text),
                [this, slug, step = step] {
                    change_wiki([slug, step](json& w, json&) {
                        return w.is_object() && move_page(w, slug, step);
                    });
                },
                CARD_BG, SURFACE_RAISED, TEXT_MAIN, 28, 24, 6);
            move->setObjectName(step < 0 ? "codex-page-up" : "codex-page-down");
            line->addWidget(move);
        }
    }
    auto* holder = transparent(parent);
    auto* l = new QVBoxLayout(holder);
    l->setContentsMargins(0, 0, 0, scaled(4));
    l->addWidget(row);
    return holder;
}

// Builds the organising card from detail_ and the wiki. The chosen category lives in
// detail_->target, so it survives the redraws that rebuild the card, and the rename and delete
// controls exist only while a category is chosen.
QWidget* CodexWorkspace::build_manage_card(QWidget* parent, const json& wiki) {
    Detail& d = *detail_;
    auto* card = new FocusedFrame(parent, qcolor(CARD_BG), 14, 1, qcolor(BORDER_SUBTLE));
    card->setObjectName("codex-manage-card");
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(scaled(12), scaled(10), scaled(12), scaled(10));
    col->setSpacing(scaled(6));
    col->addWidget(codex_label(card, "Organize pages", 11, true, TEXT_MAIN));
    col->addWidget(codex_label(card,
                               "Choose a category, check pages below, then choose Add. Choose "
                               "Uncategorized to remove pages from a category.",
                               9, false, TEXT_DIM, false, 520));
    auto* editing = new QHBoxLayout;
    editing->addWidget(codex_label(card, "Editing:", 9, false, TEXT_DIM));
    QComboBox* target = menu(card, accent());
    target->setObjectName("codex-target-menu");
    // Uncategorized carries an empty id and is added first, so it stays the current item unless a
    // category below matches the target.
    target->addItem("Uncategorized", QString());
    for (const json& category : array_field(wiki, "categories")) {
        const std::string id = text_field(category, "id");
        // A category without an id cannot be listed: its empty id would be read back as
        // Uncategorized.
        if (id.empty())
            continue;
        target->addItem(qs(text_field(category, "name")), qs(id));
        // An unset target equals no id. On a match, count() - 1 is the index of the item just
        // added, which stays right even when categories were skipped.
        if (d.target == id)
            target->setCurrentIndex(target->count() - 1);
    }
    // The activated signal comes from the user's choice and not from setCurrentIndex, so restoring
    // the target while building does not start another redraw.
    QObject::connect(target, &QComboBox::activated, this, [this, target](int index) {
        const QString id = target->itemData(index).toString();
        if (id.isEmpty())
            detail_->target.reset();
        else
            detail_->target = id.toStdString();
        // The armed flag does not say which category it was meant for, so picking another one has
        // to clear it. Otherwise the new choice would show "Confirm delete" straight away.
        detail_->armed_category = false;
        redraw_detail_body();
    });
    editing->addWidget(target, 1);
    col->addLayout(editing);
    // The button is kept in detail_ so that ticking a page row, which is built elsewhere, can
    // enable or disable it through refresh_add_button.
    d.add_button = codex_button(
        card, "Add", [this] { add_selected_to_target(); }, accent(), _darken_hex(accent()),
        TEXT_MAIN, 0, 32, 8, true);
    d.add_button->setObjectName("codex-add-to-category");
    col->addWidget(d.add_button);
    // Sets the first state of the new button from the selection that outlived the redraw.
    refresh_add_button();

    auto* create_row = new QHBoxLayout;
    FocusedEntry* name = entry(card, "New category name...");
    name->setObjectName("codex-category-name");
    create_row->addWidget(name, 1);
    auto* create = codex_button(
        card, "+ Create",
        [this, name] {
            // The text is read at the click and copied into the edit, which then needs neither the
            // entry nor the card.
            const std::string text = name->text().toStdString();
            change_wiki(
                [text](json& w, json& note) {
                    if (!w.is_object())
                        return false;
                    // An empty result means no category was made, and the edit reports no change.
                    // Otherwise the new id travels in the note to the follow-up below.
                    const std::optional<json> made = add_category(w, text);
                    if (made)
                        note = text_field(*made, "id");
                    return made.has_value();
                },
                [](CodexWorkspace& self, const json& note, const std::optional<json>&) {
                    // Without a string in the note nothing was created, so the target stays as it
                    // was. With one, the new category becomes the target and the next Add goes to
                    // it.
                    if (!note.is_string() || !self.detail_)
                        return;
                    self.detail_->target = note.get<std::string>();
                    self.redraw_detail_body();
                });
        },
        accent(), _darken_hex(accent()), TEXT_MAIN, 78, 30, 8, true);
    create->setObjectName("codex-category-create");
    create_row->addWidget(create);
    col->addLayout(create_row);

    if (d.target) {
        // The handlers need their own copy of the id, because the delete handler clears
        // detail_->target before its edit uses the id.
        const std::string id = *d.target;
        auto* rename_row = new QHBoxLayout;
        FocusedEntry* rename_entry = entry(card, {});
        rename_entry->setObjectName("codex-category-rename-entry");
        rename_entry->setText(qs(category_name(wiki, d.target)));
        rename_row->addWidget(rename_entry, 1);
        auto* rename = codex_button(
            card, "Rename",
            [this, rename_entry, id] {
                const std::string text = rename_entry->text().toStdString();
                change_wiki([id, text](json& w, json&) {
                    return w.is_object() && rename_category(w, id, text);
                });
            },
            ANSWER_BG, SURFACE_RAISED, TEXT_MAIN, 72, 30, 8);
        rename->setObjectName("codex-category-rename");
        rename_row->addWidget(rename);
        auto* remove = codex_button(
            card, d.armed_category ? "Confirm delete" : "Delete",
            [this, id] {
                // The same two-click rule as for pages: the first click arms and redraws, the
                // second deletes.
                if (!detail_->armed_category) {
                    detail_->armed_category = true;
                    redraw_detail_body();
                    return;
                }
                detail_->armed_category = false;
                // The target falls back to Uncategorized before the category goes, so the card is
                // not left pointing at a deleted id.
                detail_->target.reset();
                change_wiki(
                    [id](json& w, json&) { return w.is_object() && delete_category(w, id); });
            },
            "#00000000", DANGER_HOVER, DANGER_TEXT, d.armed_category ? 104 : 64, 30, 8);
        remove->setObjectName("codex-category-delete");
        rename_row->addWidget(remove);
        col->addLayout(rename_row);
    }
    auto* done = codex_button(
        card, "Done organizing",
        [this] {
            // Leaving from the card also clears the selection.
            detail_->managing = false;
            detail_->selected.clear();
            redraw_detail_body();
        },
        accent(), _darken_hex(accent()), TEXT_MAIN, 0, 32, 8, true);
    done->setObjectName("codex-manage-done");
    col->addWidget(done);
    auto* holder = transparent(parent);
    auto* l = new QVBoxLayout(holder);
    l->setContentsMargins(0, 0, 0, scaled(8));
    l->addWidget(card);
    return holder;
}

// Add is enabled only with at least one page ticked. The button exists only once the organising
// card has been built, hence the check.
void CodexWorkspace::refresh_add_button() {
    if (detail_ && detail_->add_button)
        detail_->add_button->setEnabled(!detail_->selected.empty());
}

// Moves the ticked pages to the chosen category in a single edit, or out of their category when no
// target is set, then tells the player how many were moved.
void CodexWorkspace::add_selected_to_target() {
    Detail& d = *detail_;
    if (d.selected.empty())
        return;
    // Selection and target are copied first, since the selection is emptied next and the edit must
    // work on what was ticked at the click.
    const std::set<std::string> slugs = d.selected;
    const std::optional<std::string> target = d.target;
    d.selected.clear();
    change_wiki(
        [slugs, target](json& w, json& note) {
            if (!w.is_object())
                return false;
            int moved = 0;
            for (const std::string& slug : slugs) {
                // The view points into the lambda's own copy of the target, so it stays valid for
                // the call. Left empty, it stands for Uncategorized.
                std::optional<std::string_view> id;
                if (target)
                    id = *target;
                moved += assign_page_category(w, slug, id) ? 1 : 0;
            }
            // The count covers only pages that assign_page_category accepted. With three ticked
            // and two accepted, the note holds 2, the edit reports a change and the toast says
            // "Added 2 pages to" the category; with none accepted there is no change and no toast.
            note = {{"moved", moved}, {"name", category_name(w, target)}};
            return moved > 0;
        },
        [](CodexWorkspace& self, const json& note, const std::optional<json>&) {
            const int moved = note.value("moved", 0);
            if (moved > 0 && self.ctx_.show_toast)
                self.ctx_.show_toast("Added " + plural(moved, "page") + " to " +
                                     qs(note.value("name", std::string())) + ".");
        });
}

QWidget* CodexWorkspace::build_page_tools(QWidget* parent, const json& wiki) {
    Detail& d = *detail_;
    auto* box = transparent(parent);
    box->setObjectName("codex-page-tools");
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, scaled(10), 0, scaled(6));
    col->setSpacing(scaled(6));
    col->addWidget(codex_label(box, "CREATE A PAGE", 8, true, TEXT_FAINT));
    QComboBox* place = menu(box, accent());
    place->setObjectName("codex-placement-menu");
    // The menu items carry no data: the row number itself is passed to create_page, which uses it
    // as an index into placement_options. The items must therefore keep that order, with none
    // skipped or added.
    for (const Placement& p : placement_options(wiki))
        place->addItem(qs(p.label));
    col->addWidget(place);
    auto* row = new QHBoxLayout;
    FocusedEntry* title = entry(box, "Then name the page...");
    title->setObjectName("codex-new-page-title");
    row->addWidget(title, 1);
    auto* add = codex_button(
        box, "+ Add", [this, place, title] { create_page(title->text(), place->currentIndex()); },
        CARD_BG, SURFACE_RAISED, TEXT_MAIN, 58, 30, 8, false, BORDER_SUBTLE);
    add->setObjectName("codex-new-page-add");
    row->addWidget(add);
    col->addLayout(row);
    // The message is kept in detail_, as the label is rebuilt with each redraw; with no message
    // the label stays hidden.
    QLabel* error = codex_label(box, d.create_error, 8, false, WARN_TEXT, false, 190);
    error->setObjectName("codex-new-page-error");
    error->setVisible(!d.create_error.isEmpty());
    col->addWidget(error);
    return box;
}

// Checks the title, turns the menu's row number back into a placement and inserts the page through
// change_wiki. Failures come back as create_error, shown under the entry after a redraw.
void CodexWorkspace::create_page(const QString& title_text, size_t placement) {
    Detail& d = *detail_;
    const std::string title(trim(title_text.toStdString()));
    if (title.empty()) {
        d.create_error = "Enter a page name.";
        redraw_detail_body();
        return;
    }
    const std::vector<Placement> options =
        d.wiki ? placement_options(*d.wiki) : std::vector<Placement>{};
    // An index outside the list gives a default Placement. A menu with no current item reports -1,
    // which becomes a huge value as size_t and so fails this test as well.
    const Placement chosen = placement < options.size() ? options[placement] : Placement{};
    change_wiki(
        [title, chosen](json& w, json& note) {
            if (!w.is_object())
                return false;
            // Both views point into the captured placement, which lives as long as the edit does.
            // A part that the placement leaves unset stays an empty optional.
            std::optional<std::string_view> category, after;
            if (chosen.category_id)
                category = *chosen.category_id;
            if (chosen.after_slug)
                after = *chosen.after_slug;
            const bool placed = insert_page(w, new_page(title), category, after);
            note = placed;
            return placed;
        },
        [](CodexWorkspace& self, const json& note, const std::optional<json>&) {
            if (!self.detail_)
                return;
            // Anything but true in the note counts as a failure. Success clears an error left from
            // an earlier try.
            self.detail_->create_error =
                note == true ? QString() : "That page already exists or its location changed.";
            self.redraw_detail_body();
        });
}

// Shows the state of the population run and the one button that starts or stops it. The status
// text is picked in order of priority: stopping, running, a stored note, then the count of
// unfinished pages.
QWidget* CodexWorkspace::build_population(QWidget* parent, const json& wiki) {
    Detail& d = *detail_;
    auto* box = transparent(parent);
    box->setObjectName("codex-population");
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, scaled(6), 0, scaled(6));
    col->setSpacing(scaled(4));
    col->addWidget(codex_label(box, "PAGE CONTENT", 8, true, TEXT_FAINT));
    QString status;
    // Stopping is tested before running because both are true between the stop request and the end
    // of the run.
    if (d.stopping) {
        status = QString::fromUtf8("Stopping after the current page…");
    } else if (d.running) {
        // The counter is atomic because it is shared with the worker, so a redraw in mid-run picks
        // up the current number, such as "3 of 8 completed".
        status = QString("%1 of %2 completed").arg(d.completed->load()).arg(d.total);
    } else if (!d.population_note.isEmpty()) {
        status = d.population_note;
    } else {
        int unwritten = 0;
        // Entries that are not objects are left out, by the same test that toggle_population uses
        // to collect its pages, so this count matches the total of a run started now.
        for (const json& page : array_field(wiki, "pages"))
            unwritten += page.is_object() && !is_written(page) ? 1 : 0;
        status = plural(unwritten, "unfinished page");
    }
    QLabel* line = codex_label(box, status, 9, false, TEXT_DIM, false, 360);
    line->setObjectName("codex-population-status");
    col->addWidget(line);
    // Remembers the label so that progress can change its text without a redraw. Each redraw
    // during a run replaces it with the new label.
    if (d.running)
        d.run_status = line;
    auto* button = codex_button(
        box,
        d.stopping  ? QString::fromUtf8("Stopping…")
        : d.running ? QString("Stop after current page")
                    : QString("Populate unfinished pages"),
        [this] { toggle_population(); }, accent(), _darken_hex(accent()), TEXT_MAIN, 190, 32, 8,
        true);
    button->setObjectName("codex-population-button");
    button->setEnabled(!d.stopping);
    col->addWidget(button, 0, Qt::AlignLeft);
    return box;
}

// Starts a run over the unwritten pages, or asks the current one to stop. Stopping only raises a
// flag: running stays true until the worker returns and population_finished clears it.
void CodexWorkspace::toggle_population() {
    Detail& d = *detail_;
    if (d.running) {
        // 1. The page being written finishes and is saved first.
        d.cancel->store(true);
        d.stopping = true;
        redraw_detail_body();
        return;
    }
    // 2. The pending pages, in wiki order.
    std::vector<json> pending;
    // The pages are copied, so the worker reads its own list and not the wiki held by the detail.
    if (d.wiki)
        for (const json& page : array_field(*d.wiki, "pages"))
            if (page.is_object() && !is_written(page))
                pending.push_back(page);
    if (pending.empty()) {
        d.population_note = "Every page already has content.";
        redraw_detail_body();
        return;
    }
    // 3. The run starts.
    d.population_note.clear();
    d.running = true;
    d.stopping = false;
    // Each run gets its own flag and counter. The worker shares ownership of them, so they outlive
    // a closed detail, and a new run cannot clear the stop flag of an earlier one.
    d.cancel = std::make_shared<std::atomic<bool>>(false);
    d.completed = std::make_shared<std::atomic<int>>(0);
    d.total = static_cast<int>(pending.size());
    // A new number for each run lets late progress or results from an earlier run be told apart
    // and dropped.
    const int run_id = ++d.run_id;
    // The redraw comes before the worker starts, so the status label that progress writes to
    // already exists.
    redraw_detail_body();
    auto link = link_to(this);
    const int total = d.total;
    const int detail_id = d.id;
    // The worker gets copies or shared pointers, except for the API context, which is a bare
    // pointer and must outlive the run.
    run_then(
        link, "codex-populate",
        [game = d.game, folder = dir(), pending = std::move(pending), cancel = d.cancel,
         completed = d.completed, api_ctx = &api(), link, total, detail_id, run_id] {
            // 4. One page at a time; progress reaches the status line shown when it started.
            auto progress = [link, total, detail_id, run_id](int done) {
                link.post([done, total, detail_id, run_id](CodexWorkspace& self) {
                    // An update is dropped if the detail was closed or replaced, if another run
                    // has begun, or if there is no label. It is dropped while stopping too, as it
                    // would overwrite the message about the current page.
                    if (!self.detail_ || self.detail_->id != detail_id ||
                        self.detail_->run_id != run_id || !self.detail_->run_status ||
                        self.detail_->stopping)
                        return;
                    self.detail_->run_status->setText(
                        QString("%1 of %2 completed").arg(done).arg(total));
                });
            };
            return populate_pages(game, folder, pending, *cancel, *completed, progress, *api_ctx);
        },
        [detail_id, run_id](CodexWorkspace& self, const PopulationOutcome& outcome) {
            if (!self.detail_ || self.detail_->id != detail_id)
                return;
            self.population_finished(run_id, outcome);
        });
}

// Ends the run only if it is still the current one; the caller has already matched the detail. An
// error takes precedence over a stop in the toast, so a run that was both stopped and failed
// reports the error.
void CodexWorkspace::population_finished(int run_id, PopulationOutcome outcome) {
    Detail& d = *detail_;
    if (d.run_id != run_id)
        return;
    // 5. The run ends.
    d.running = false;
    d.stopping = false;
    if (ctx_.show_toast) {
        if (!outcome.error.empty())
            ctx_.show_toast("Page population stopped: " + qs(outcome.error));
        else if (outcome.stopped)
            ctx_.show_toast("Page population stopped.");
        else
            ctx_.show_toast("All unfinished Codex pages are populated.");
    }
    // While reader_host_ is set the detail is not drawn again here; the cleared flags take effect
    // when it is next built.
    if (!reader_host_)
        render_detail();
}

// Builds the request card from the text, status and job kept in detail_, so a redraw loses neither
// what the player typed nor the last message.
QWidget* CodexWorkspace::build_expansion_card(QWidget* parent) {
    Detail& d = *detail_;
    auto* card = new FocusedFrame(parent, qcolor(ANSWER_BG), 14);
    card->setObjectName("codex-expand-card");
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(scaled(12), scaled(10), scaled(12), scaled(10));
    col->setSpacing(scaled(6));
    col->addWidget(codex_label(card, "Ask Ondrel to expand this Codex", 11, true, TEXT_MAIN));
    col->addWidget(codex_label(card,
                               "Request more coverage. If you name an existing page, Ondrel "
                               "expands it; otherwise new pages are added.",
                               9, false, TEXT_DIM, false, 260));
    auto* box = new QPlainTextEdit(card);
    box->setObjectName("codex-expand-text");
    box->setFixedHeight(scaled(72));
    // The stored text is put back before textChanged is connected, so filling the box does not
    // count as typing.
    box->setPlainText(d.expand_text);
    box->setStyleSheet(QString("QPlainTextEdit { background:%1; color:%2; border:1px solid %3;"
                               " border-radius:8px; }")
                           .arg(qs(std::string(ENTRY_BG)), qs(std::string(TEXT_MAIN)),
                                qs(std::string(FOCUSED_LINE))));
    QObject::connect(box, &QPlainTextEdit::textChanged, this, [this, box] {
        if (detail_)
            detail_->expand_text = box->toPlainText();
    });
    col->addWidget(box);
    QLabel* status = codex_label(card, d.expand_status, 9, false,
                                 d.expand_error ? WARN_TEXT : TEXT_DIM, false, 260);
    status->setObjectName("codex-expand-status");
    status->setVisible(!d.expand_status.isEmpty());
    col->addWidget(status);
    // A finished job stays in detail_, so the done flag has to be checked as well as the pointer.
    const bool working = d.job && !d.job->done;
    auto* ask = codex_button(
        card, working ? QString::fromUtf8("Working…") : QString("Ask Ondrel"),
        [this] { ask_expand(); }, accent(), _darken_hex(accent()), TEXT_MAIN, 92, 32, 8, true);
    ask->setObjectName("codex-expand-ask");
    // This is what holds back a second request while one is open: ask_expand itself starts a new
    // job for any text it is given.
    ask->setEnabled(!working);
    col->addWidget(ask, 0, Qt::AlignRight);
    auto* holder = transparent(parent);
    auto* l = new QVBoxLayout(holder);
    l->setContentsMargins(0, scaled(8), 0, scaled(8));
    l->addWidget(card);
    return holder;
}

// Starts an expansion job and sets two things racing for it: the worker's result and a timer. Both
// end in expansion_done, which accepts the first.
void CodexWorkspace::ask_expand() {
    Detail& d = *detail_;
    // Text of nothing but white space is trimmed to empty and treated as no request.
    const std::string instruction(trim(d.expand_text.toStdString()));
    // 1. Nothing asked.
    if (instruction.empty()) {
        d.expand_status = "Tell Ondrel what you want added.";
        d.expand_error = true;
        redraw_detail_body();
        return;
    }
    if (!d.wiki)
        return;
    // 2. The job.
    d.job = std::make_shared<ExpansionJob>();
    // The serial grows with each job, so a late answer to an earlier job no longer matches and is
    // ignored.
    d.job->id = ++d.job_serial;
    d.expand_status = QString::fromUtf8("Checking the existing Codex and available sources…");
    d.expand_error = false;
    redraw_detail_body();
    const int job_id = d.job->id;
    const int detail_id = d.id;
    // 4. The worker, and the watchdog on the main loop.
    run_then(
        this, "codex-expand",
        [game = d.game, wiki = *d.wiki, instruction, api_ctx = &api()] {
            return run_expansion(game, wiki, instruction, *api_ctx);
        },
        [job_id, detail_id](CodexWorkspace& self, const ExpansionOutcome& outcome) {
            if (self.detail_ && self.detail_->id == detail_id)
                self.expansion_done(job_id, outcome, false);
        });
    // The timer does not stop the worker; it only ends the wait. If the result came first, the
    // call finds the job done and returns.
    link_to(this).post_after(ctx_.expansion_timeout_ms, [job_id, detail_id](CodexWorkspace& self) {
        if (self.detail_ && self.detail_->id == detail_id)
            self.expansion_done(job_id, {}, true);
    });
}

void CodexWorkspace::expansion_done(int job_id, ExpansionOutcome outcome, bool timed_out) {
    Detail& d = *detail_;
    // 6./7. Whichever comes first of the result and the watchdog; the other changes nothing.
    if (!d.job || d.job->id != job_id || d.job->done)
        return;
    // Set before any redraw below, so that the card comes back with its button enabled.
    d.job->done = true;
    // The request text is left in place after a timeout or an error, so the player can ask again
    // without retyping; only success clears it.
    if (timed_out) {
        d.expand_status = "That request timed out. Please try again.";
        d.expand_error = true;
        redraw_detail_body();
        return;
    }
    if (!outcome.error.empty()) {
        d.expand_status = qs(outcome.error);
        d.expand_error = true;
        redraw_detail_body();
        return;
    }
    d.expand_status.clear();
    d.expand_error = false;
    d.expand_text.clear();
    // Copied out of the outcome because both the edit and its follow-up capture the pages by
    // value.
    const std::vector<json> pages = outcome.pages;
    const bool revision = outcome.revision;
    change_wiki(
        [pages](json& w, json&) {
            if (!w.is_object())
                return false;
            for (const json& page : pages)
                upsert_page(w, page);
            return true;
        },
        [pages, revision](CodexWorkspace& self, const json&, const std::optional<json>&) {
            if (!self.ctx_.show_toast)
                return;
            // The check for an empty list protects pages[0]. A revision names only its first page;
            // otherwise the toast gives a count, such as "2 new Codex pages".
            if (revision && !pages.empty())
                self.ctx_.show_toast("Ondrel expanded " + qs(text_field(pages[0], "title")) + ".");
            else
                self.ctx_.show_toast("Ondrel added " +
                                     plural(static_cast<int>(pages.size()), "new Codex page") +
                                     ".");
        });
}

}  // namespace corvale::codex
