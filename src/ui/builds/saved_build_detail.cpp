/*
 * Builds the page for one saved build, either for reading or for inline editing, and writes the
 * edits back to the store. The constructor lays out the whole page from its own copy of the entry:
 * header, tags, a body chosen by what the entry holds, and the action buttons for the mode. A
 * loadout's picture is fetched separately and replaces a placeholder when it arrives. Changing
 * mode does not alter this page; the library is asked to open another one. Those requests go
 * through zero-delay timers owned by the library, because the page may be gone when they run.
 */
#include "ui/builds/saved_build_detail.h"

#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "core/builds/saved_builds_store.h"
#include "core/builds/trim_text.h"
#include "core/codex/codex_json.h"
#include "core/diagrams/loadout_client.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/builds/build_text.h"
#include "ui/builds/saved_builds_library.h"
#include "ui/components/focus_ring.h"
#include "ui/components/focused_factories.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/qimage_resample.h"
#include "ui/components/ui_scale.h"
#include "ui/diagrams/talent_tree.h"
#include "ui/workspace/expanded_workspace.h"

namespace corvale {

namespace {

using codex::text_field;

QString upper(const std::string& text) {
    // Uppercasing is done by Qt on Unicode text, so accented letters in a game name change too,
    // unlike in slot_label.
    return QString::fromStdString(text).toUpper();
}

// Result of the picture fetch: `path_or_error` is the file path when `ok` is true and the
// exception's message otherwise.
struct PreviewFetch {
    bool ok = false;
    std::string path_or_error;
};

}  // namespace

// The workspace and the library are kept by reference and must outlive the page. An entry that is
// not an object becomes an empty one, so later lookups by key still work and the fallback texts
// appear. `done` is run by Back and Done, and may be empty.
SavedBuildDetail::SavedBuildDetail(QWidget* frame, ExpandedWorkspace& workspace,
                                   SavedBuildsLibrary& library, json entry, bool editing,
                                   std::function<void()> done)
    : QWidget(frame),
      workspace_(workspace),
      library_(library),
      entry_(entry.is_object() ? std::move(entry) : json::object()),
      editing_(editing),
      done_(std::move(done)) {
    setObjectName("saved_build_detail");
    setAttribute(Qt::WA_TranslucentBackground);
    // A widget has a single layout, so the frame's vertical layout is reused when it already has
    // one.
    auto* frame_layout = qobject_cast<QVBoxLayout*>(frame->layout());
    if (frame_layout == nullptr)
        frame_layout = new QVBoxLayout(frame);
    frame_layout->setContentsMargins(0, 0, 0, 0);
    frame_layout->addWidget(this);
    auto* own = new QVBoxLayout(this);
    own->setContentsMargins(0, 0, 0, 0);

    const std::string game = build_group_name(entry_);
    const std::string title = saved_build_title(entry_);
    // Leaving replaces this page: the switch runs after the click has been handled.
    auto later = [this](std::function<void(SavedBuildsLibrary&)> fn) {
        // The pointer is copied out so that the timer's lambda never touches this page. With the
        // library as context, the call survives the page and is dropped if the library itself is
        // destroyed.
        SavedBuildsLibrary* lib = &library_;
        QTimer::singleShot(0, lib, [lib, fn = std::move(fn)] { fn(*lib); });
    };
    auto go_back = [this, later] {
        // Copied while the page still exists; by the time the timer fires, the member may be gone.
        auto leave = done_;
        later([leave](SavedBuildsLibrary&) {
            if (leave)
                leave();
        });
    };
    auto cancel = [this, later] {
        // Typed changes live only in the input fields until saved, so reopening a copy of the
        // entry is enough to discard them.
        const json unchanged = entry_;
        later([unchanged](SavedBuildsLibrary& lib) { lib._open_saved_build(unchanged, false); });
    };

    // Stays empty in reading mode. When editing, it fills the header with input fields and stores
    // them in the members that save_inline_changes reads.
    std::function<void(QWidget*)> edit_header;
    if (editing_) {
        edit_header = [this, game, title](QWidget* left) {
            auto* column = new QVBoxLayout(left);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(scaled(4));
            column->addWidget(make_label(left, upper(game) + " \u00B7 SAVED BUILD", "Segoe UI", 8,
                                         true, qcolor(ACCENT_LIGHT)));
            title_entry_ =
                new FocusedEntry(left, {}, qcolor(FOCUSED_PANEL_RAISED), qcolor(TEXT_MAIN), 8);
            title_entry_->setObjectName("saved_build_title_entry");
            title_entry_->setFont(scaled_font("Segoe UI", 15, true));
            title_entry_->setFixedHeight(scaled(29));
            title_entry_->setText(QString::fromStdString(title));
            column->addWidget(title_entry_);
            // A build without a question shows its answer here. The text of this field is what
            // gets saved as the question.
            std::string description = text_field(entry_, "question");
            if (description.empty())
                description = text_field(entry_, "answer");
            description_entry_ = new QLineEdit(left);
            description_entry_->setObjectName("saved_build_description_entry");
            description_entry_->setFrame(false);
            description_entry_->setAttribute(Qt::WA_TranslucentBackground);
            description_entry_->setStyleSheet(
                QString("QLineEdit { background: transparent; color: %1; }").arg(qstr(TEXT_DIM)));
            description_entry_->setFont(scaled_font("Segoe UI", 10));
            description_entry_->setFixedHeight(scaled(24));
            description_entry_->setText(QString::fromStdString(description));
            column->addWidget(description_entry_);
        };
    }
    // The two callbacks are lambdas of different types, so both are converted to std::function for
    // the conditional to compile. In editing mode the leave button reads Cancel and reopens the
    // unchanged build; otherwise it runs `done`.
    QWidget* content = workspace_._build_expanded_page_scaffold(
        this, QString::fromStdString(game + " \u00B7 Saved build"), QString::fromStdString(title),
        QString::fromStdString(saved_build_subtitle(entry_)),
        editing_ ? QStringLiteral("Cancel") : QStringLiteral("Back"),
        editing_ ? std::function<void()>(cancel) : std::function<void()>(go_back), true,
        editing_ ? 116 : 98, edit_header);
    // Must be installed before build_body runs: it and build_equipment_sheet fetch this layout
    // from `content` and cast it without a check.
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, scaled(18), 0, scaled(12));
    column->setSpacing(scaled(12));

    // Tags.
    auto* tags = new QHBoxLayout();
    // The second tag looks at the loadout alone, so a build with just a talent tree is tagged
    // SAVED.
    for (const char* tag : {"BUILD / LOADOUT", has_loadout(entry_) ? "INTERACTIVE" : "SAVED"}) {
        auto* chip = new FocusedFrame(content, QColor("#2A2047"), 7);
        auto* inner = new QHBoxLayout(chip);
        inner->setContentsMargins(scaled(7), scaled(4), scaled(7), scaled(4));
        QLabel* t =
            make_label(chip, QString::fromUtf8(tag), "Segoe UI", 8, true, qcolor(ACCENT_LIGHT));
        t->setObjectName("saved_build_tag");
        inner->addWidget(t);
        tags->addWidget(chip);
    }
    tags->addStretch(1);
    column->addLayout(tags);

    build_body(content);

    // Actions.
    auto* actions = new QHBoxLayout();
    actions->setContentsMargins(0, scaled(12), 0, 0);
    // The accent callback is optional; without it the fixed ACCENT colour is used.
    const std::string accent =
        library_.context().accent ? library_.context().accent() : std::string(ACCENT);
    // Makes one action button and records it in `buttons_`, where button() finds it by its text.
    // Width is given unscaled.
    auto button = [&](const QString& text, int width, const QColor& fill, const QColor& hover,
                      const QColor& color, bool border, std::function<void()> fn) {
        auto* b = new FocusedButton(content, text, std::move(fn));
        b->setObjectName("saved_build_action");
        b->setFixedSize(scaled(width), scaled(36));
        b->set_radius(14);
        b->set_colors(fill, hover, color);
        b->setFont(scaled_font("Segoe UI", 10, true));
        if (border)
            set_outline(b, 1, qcolor(BORDER_SUBTLE));
        bind_focus_ring(b, accent);
        buttons_.push_back(b);
        return b;
    };
    const QColor clear(Qt::transparent);
    if (!editing_) {
        actions->addWidget(button(
            has_talent_tree(entry_) ? QStringLiteral("Copy notes") : QStringLiteral("Copy build"),
            100, QColor("#352568"), QColor(QString::fromStdString(accent)), qcolor(TEXT_MAIN),
            false, [this] {
                const SavedBuildsContext& c = library_.context();
                // Either label copies the same thing, the answer text; the diagrams are not part
                // of it.
                if (c.set_clipboard)
                    c.set_clipboard(text_field(entry_, "answer"));
                if (c.show_toast)
                    c.show_toast("Build copied to clipboard.");
            }));
        // Sharing runs inside the click itself with the page's own entry, whereas Edit and Delete
        // are put off through `later`.
        actions->addWidget(button(QStringLiteral("Share to Squad"), 120, clear,
                                  qcolor(SURFACE_RAISED), qcolor(TEXT_MAIN), true,
                                  [this] { library_._share_saved_build(entry_); }));
        actions->addWidget(
            button(QStringLiteral("Edit"), 74, clear, qcolor(SURFACE_RAISED), qcolor(TEXT_MAIN),
                   true, [this, later] {
                       // The entry is copied because the page, and `entry_` with it, may be
                       // destroyed before the deferred call runs. Delete does the same.
                       const json kept = entry_;
                       later([kept](SavedBuildsLibrary& lib) { lib._edit_saved_build(kept); });
                   }));
        actions->addWidget(
            button(QStringLiteral("Delete"), 78, clear, QColor("#4A2538"), QColor("#FF8A9A"), false,
                   [this, later] {
                       const json kept = entry_;
                       later([kept](SavedBuildsLibrary& lib) { lib._delete_saved_build(kept); });
                   }));
        // The stretch separates Done from the other actions and pushes it to the right edge.
        actions->addStretch(1);
        actions->addWidget(button(QStringLiteral("Done"), 82, clear, qcolor(SURFACE_RAISED),
                                  qcolor(TEXT_DIM), true, go_back));
    } else {
        actions->addStretch(1);
        // Saving can run directly from the click, since save_inline_changes puts off the
        // replacement of the page itself.
        actions->addWidget(button(QStringLiteral("Save changes"), 118,
                                  QColor(QString::fromStdString(accent)),
                                  qcolor(FOCUSED_ACTIVE_HOVER), QColor("#FFFFFF"), false,
                                  [this] { save_inline_changes(); }));
        actions->addWidget(button(QStringLiteral("Cancel"), 82, clear, qcolor(SURFACE_RAISED),
                                  qcolor(TEXT_DIM), true, cancel));
    }
    column->addLayout(actions);
    column->addStretch(1);
}

// Matches the exact visible text, so the result depends on the mode: "Edit" exists only when
// reading and "Save changes" only when editing. Null when no button has that text.
FocusedButton* SavedBuildDetail::button(const QString& text) const {
    for (FocusedButton* b : buttons_)
        if (b->text() == text)
            return b;
    return nullptr;
}

// Shows exactly one body: the talent tree if there is one, else the loadout, else the answer as
// text. An entry with both diagrams therefore shows the tree and gets no item fields.
void SavedBuildDetail::build_body(QWidget* content) {
    auto* column = static_cast<QVBoxLayout*>(content->layout());
    const std::string accent =
        library_.context().accent ? library_.context().accent() : std::string(ACCENT);
    if (has_talent_tree(entry_)) {
        const json& doc = entry_["talent_tree_diagram"];
        FocusedFrame* card = glass_card(content, false, 16);
        card->setObjectName("saved_build_tree_card");
        auto* c = new QVBoxLayout(card);
        c->setContentsMargins(scaled(14), scaled(12), scaled(14), scaled(12));
        // The source affects only the caption's wording; the tree is drawn the same way for both.
        const bool personal = text_field(doc, "source") == "blizzard_api_personalized";
        c->addWidget(make_label(
            card,
            personal
                ? QStringLiteral("Purple = selected on your connected character \u2022 Click "
                                 "a talent for details")
                : QStringLiteral("Purple = recommended talent \u2022 Click a talent for details"),
            "Segoe UI", 10, false, qcolor(ACCENT_LIGHT)));
        if (const std::string allocation = text_field(doc, "allocation_label"); !allocation.empty())
            c->addWidget(make_label(card, QString::fromStdString(allocation), "Segoe UI", 9, true,
                                    qcolor(TEXT_DIM)));
        // The tree's width is the chat width less 80, but at least 600: a chat of 900 gives 820,
        // and the default of 600 gives 520, raised to 600.
        const int chat = library_.context().chat_width ? library_.context().chat_width() : 600;
        auto* tree =
            new TalentTreeCanvas(card, doc["tree"], std::max(chat - 80, 600), {}, {}, accent);
        tree_ = tree;
        c->addWidget(tree);
        // Fitting waits for the event loop because the card has no final size while the
        // constructor runs. The canvas is the timer's context, so the call is dropped if the
        // canvas is deleted first.
        QTimer::singleShot(0, tree, [tree] { tree->fit_to_width(); });
        column->addWidget(card, 1);
        return;
    }
    if (has_loadout(entry_)) {
        build_equipment_sheet(content, entry_["loadout_diagram"]);
        return;
    }
    auto* box = new QPlainTextEdit(content);
    box->setObjectName("saved_build_answer");
    box->setReadOnly(true);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setFont(scaled_font("Segoe UI", 12));
    box->setStyleSheet(QString("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                               " border-radius: 16px; padding: 10px; }")
                           .arg(qstr(ANSWER_BG), qstr(TEXT_MAIN), qstr(BORDER_SUBTLE)));
    const std::string answer = text_field(entry_, "answer");
    // Set as plain text, so any markup in the answer is shown literally.
    box->setPlainText(answer.empty() ? QStringLiteral("No answer saved.")
                                     : QString::fromStdString(answer));
    box->setMinimumHeight(scaled(260));
    answer_box_ = box;
    column->addWidget(box, 1);
}

// Puts the picture on the left and the named items on the right, then starts the picture fetch. In
// editing mode the item names become input fields.
void SavedBuildDetail::build_equipment_sheet(QWidget* content, const json& loadout) {
    auto* column = static_cast<QVBoxLayout*>(content->layout());
    auto* row = new QHBoxLayout();
    row->setSpacing(scaled(14));
    auto* preview = new FocusedFrame(content, qcolor(FOCUSED_SHELL), 16, 1, qcolor(FOCUSED_LINE));
    preview->setObjectName("saved_build_preview");
    preview->setFixedHeight(scaled(340));
    auto* p = new QVBoxLayout(preview);
    QLabel* label = make_label(preview, QStringLiteral("Loading build visual\u2026"), "Segoe UI",
                               11, false, qcolor(TEXT_DIM));
    label->setObjectName("saved_build_preview_text");
    label->setAlignment(Qt::AlignCenter);
    p->addWidget(label);
    // Kept so that the fetch can later swap the placeholder text for the picture or an error
    // message.
    preview_ = label;
    row->addWidget(preview, 1, Qt::AlignTop);

    items_ = new QWidget(content);
    items_->setObjectName("saved_build_items");
    items_->setAttribute(Qt::WA_TranslucentBackground);
    items_->setFixedWidth(scaled(276));
    auto* items = new QVBoxLayout(items_);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(scaled(9));
    const std::vector<LoadoutItem> named = loadout_items(loadout);
    // A loadout can have a template id and still name no items, so the column says so instead of
    // staying blank.
    if (named.empty()) {
        QLabel* none =
            make_label(items_, QStringLiteral("No named items were saved for this loadout."),
                       "Segoe UI", 10, false, qcolor(TEXT_DIM));
        none->setObjectName("saved_build_no_items");
        none->setWordWrap(true);
        none->setMaximumWidth(scaled(250));
        items->addWidget(none);
    }
    for (const LoadoutItem& item : named) {
        auto* card =
            new FocusedFrame(items_, qcolor(FOCUSED_PANEL_RAISED), 12, 1, qcolor(FOCUSED_LINE));
        card->setObjectName("saved_build_item");
        auto* c = new QVBoxLayout(card);
        c->setContentsMargins(scaled(12), scaled(8), scaled(12), scaled(8));
        c->addWidget(make_label(card, QString::fromStdString(slot_label(item.slot)), "Segoe UI", 8,
                                true, qcolor(ACCENT_LIGHT)));
        // The input holds the item name alone. The stat is left out here, as it would otherwise be
        // saved as part of the name.
        if (editing_) {
            auto* edit = new QLineEdit(card);
            edit->setObjectName("saved_build_item_entry");
            edit->setFrame(false);
            edit->setStyleSheet(
                QString("QLineEdit { background: transparent; color: %1; }").arg(qstr(TEXT_MAIN)));
            edit->setFont(scaled_font("Segoe UI", 11, true));
            edit->setFixedHeight(scaled(28));
            edit->setText(QString::fromStdString(item.item));
            c->addWidget(edit);
            // The raw slot key is stored with its field, not the uppercase label, because saving
            // looks the slot up by key.
            item_entries_.emplace_back(item.slot, edit);
        } else {
            std::string text = item.item;
            if (!item.stat.empty())
                text += " \u00B7 " + item.stat;
            QLabel* name = make_label(card, QString::fromStdString(text), "Segoe UI", 11, true,
                                      qcolor(TEXT_MAIN));
            name->setObjectName("saved_build_item_text");
            // Without this, QLabel would guess the format and could render an item name containing
            // tags as rich text.
            name->setTextFormat(Qt::PlainText);
            name->setWordWrap(true);
            // Leaves room inside the column: 276 less the card's margins of 12 on both sides is
            // 252, before scaling.
            name->setFixedWidth(scaled(238));
            c->addWidget(name);
        }
        items->addWidget(card);
    }
    items->addStretch(1);
    row->addWidget(items_, 0, Qt::AlignTop);
    column->addLayout(row);
    // Comes last because the result is delivered to `preview_`, which has to be set by then.
    // has_loadout has already ensured that the id is not empty.
    fetch_preview(text_field(loadout, "template_id"));
}

// Gets the picture's path through run_then and shows the outcome in the preview label. The work
// holds copies of the id and the callback and does not touch the page; the second function
// receives the page only if it still exists.
void SavedBuildDetail::fetch_preview(const std::string& template_id) {
    auto fetch = library_.context().image_path;
    run_then(
        this, "saved-build-image",
        [template_id, fetch] {
            try {
                // The context may supply its own lookup; otherwise the loadout client provides the
                // path.
                const std::filesystem::path path =
                    fetch ? fetch(template_id) : loadout_client::get_image_path(template_id);
                return PreviewFetch{true, path.string()};
            } catch (const std::exception& e) {
                // The exception becomes an ordinary result, so the page can replace "Loading" with
                // a message.
                return PreviewFetch{false, e.what()};
            }
        },
        [](SavedBuildDetail& page, PreviewFetch fetched) {
            QLabel* label = page.preview_.data();
            // The page can still exist after its label has been destroyed, so the label is checked
            // separately.
            if (label == nullptr)
                return;
            if (!fetched.ok) {
                std::printf("[WARNING] Could not fetch saved build image: %s\n",
                            fetched.path_or_error.c_str());
                std::fflush(stdout);
                label->setText(QStringLiteral("Build visual unavailable."));
                return;
            }
            QImage image(QString::fromStdString(fetched.path_or_error));
            // Having a path does not mean the file can be decoded: QImage is null when loading
            // fails. That case gets its own message, distinct from a failed fetch.
            if (image.isNull()) {
                std::printf(
                    "[WARNING] Could not display saved build image: %s is not a readable "
                    "image\n",
                    fetched.path_or_error.c_str());
                std::fflush(stdout);
                label->setText(QStringLiteral("Couldn\u2019t display this build visual."));
                return;
            }
            // Gives the resampler one pixel layout, four bytes in RGBA order, whatever the file's
            // own format.
            image = image.convertToFormat(QImage::Format_RGBA8888);
            // Fits the picture into 500 by 330 with its proportions kept; the 1.0 prevents
            // enlarging. Unscaled, 2000 by 1000 gives min(1, 0.25, 0.33) = 0.25, so 500 by 250.
            const double fit = std::min(
                {1.0, scaled(500) / double(image.width()), scaled(330) / double(image.height())});
            // A very thin picture could round down to zero: 5000 by 4 at a factor of 0.1 would
            // have height 0, so each side is kept at 1 or more.
            const int w = std::max(1, int(image.width() * fit));
            const int h = std::max(1, int(image.height() * fit));
            if (w != image.width() || h != image.height())
                image = resize_lanczos(image, w, h);
            // The order matters: a QLabel holds either text or a picture, so setting the text
            // afterwards would remove the picture.
            label->setText({});
            label->setPixmap(QPixmap::fromImage(image));
        });
}

// Checks the title, gathers the edited fields, updates the store and then has the library reopen
// the build for reading. `entry_` is not changed along the way, so when the title is missing or
// the update fails the page stays open with the typed text.
void SavedBuildDetail::save_inline_changes() {
    const SavedBuildsContext& c = library_.context();
    const std::string title = trim_text(title_entry_ ? title_entry_->text().toStdString() : "");
    if (title.empty()) {
        if (c.show_toast)
            c.show_toast("A build title is required.");
        if (title_entry_)
            title_entry_->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Remains empty for a build without a loadout, and the entry's diagram field is then left as
    // it was.
    std::optional<json> loadout;
    if (has_loadout(entry_)) {
        json copy = entry_["loadout_diagram"];
        // Lookups by key below need an object, so a missing or differently typed "slots" is
        // replaced with an empty one.
        if (!copy.contains("slots") || !copy["slots"].is_object())
            copy["slots"] = json::object();
        json& slot_map = copy["slots"];
        for (const auto& [slot, edit] : item_entries_) {
            // The weapons belong to their own top-level keys, so they must not be added under
            // "slots". A null field is passed over.
            if (slot == "mainhand" || slot == "offhand" || !edit)
                continue;
            const std::string text = trim_text(edit->text().toStdString());
            // A slot stored as an object keeps its other keys: {"item": "Iron Cap", "stat": "+5"}
            // edited to "Gold Cap" keeps "+5". Any other form is replaced with the plain string,
            // which loadout_items also reads.
            if (slot_map.contains(slot) && slot_map[slot].is_object())
                slot_map[slot]["item"] = text;
            else
                slot_map[slot] = text;
        }
        loadout = std::move(copy);
    }
    std::string question = description_entry_ ? description_entry_->text().toStdString() : "";
    // Emptying the description keeps the old question instead of erasing it.
    if (question.empty())
        question = text_field(entry_, "question");
    const std::string id = text_field(entry_, "id");
    const std::string game = build_group_name(entry_);
    // A build without an id (one opened from a squad's feed) is in no store.
    const bool updated =
        !id.empty() && update_build(id, title, game, question, text_field(entry_, "answer"),
                                    loadout, c.builds_file);
    if (!updated) {
        if (c.show_toast)
            c.show_toast("This build could not be updated.");
        return;
    }
    // Repeats the saved changes on a copy of the entry, so the reopened page can show them without
    // reading the store again.
    json updated_entry = entry_;
    updated_entry["title"] = title;
    updated_entry["question"] = trim_text(question);
    if (loadout)
        updated_entry["loadout_diagram"] = *loadout;
    SavedBuildsLibrary* lib = &library_;
    // Reopening is put off until the click on Save has been handled. The lambda carries the
    // library pointer and its own copy of the entry, and nothing from this page.
    QTimer::singleShot(0, lib, [lib, updated_entry] {
        lib->lists_changed();
        lib->_open_saved_build(updated_entry, false);
        const SavedBuildsContext& ctx = lib->context();
        // The build is already stored at this point, so a toast that throws is only logged.
        try {
            if (ctx.show_toast)
                ctx.show_toast("Build updated.");
        } catch (const std::exception& e) {
            std::printf("[WARNING] Saved build update toast could not be shown: %s\n", e.what());
            std::fflush(stdout);
        }
    });
}

}  // namespace corvale
