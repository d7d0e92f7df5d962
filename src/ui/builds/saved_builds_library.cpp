/*
 * Carries a saved build through its life: the last answer is stored under a chosen name, opened or
 * edited in a workspace view, shared through a dialog, or deleted. The surroundings are reached
 * through the callbacks in ctx_, most of which are tested before use, so a missing one skips its
 * step or selects a fallback. Saving and deleting change the builds file first, then invalidate or
 * switch workspace pages, and then refresh the lists. Lists, the detail page and the share dialog
 * are held through QPointer, so a widget destroyed elsewhere reads as null here.
 */
#include "ui/builds/saved_builds_library.h"

#include <QTimer>
#include <cstdio>

#include "core/builds/saved_builds_store.h"
#include "core/codex/codex_json.h"
#include "ui/builds/build_text.h"
#include "ui/builds/saved_build_detail.h"
#include "ui/builds/saved_builds_list.h"
#include "ui/builds/share_build_dialog.h"
#include "ui/dialogs/prompts.h"
#include "ui/workspace/expanded_workspace.h"

namespace corvale {

namespace {

using codex::text_field;

// Folds three cases into nullopt: a non-object, a missing key and a JSON null. An answer with
// "sources": null is thus saved just like one without that key.
std::optional<json> document_of(const json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    return *found;
}

// A callback that is not set leaves the PromptStyle default for that field in place.
PromptStyle prompt_style(const SavedBuildsContext& ctx) {
    PromptStyle style;
    if (ctx.accent)
        style.accent = ctx.accent();
    if (ctx.font_size)
        style.font_size = ctx.font_size();
    return style;
}

}  // namespace

SavedBuildsLibrary::SavedBuildsLibrary(SavedBuildsContext context) : ctx_(std::move(context)) {}

SavedBuildsLibrary::~SavedBuildsLibrary() = default;

SavedBuildDetail* SavedBuildsLibrary::detail() const {
    return detail_.data();
}

ShareBuildDialog* SavedBuildsLibrary::share_dialog() const {
    return share_.data();
}

QWidget* SavedBuildsLibrary::dialog_parent() const {
    if (ExpandedWorkspace* ws = ctx_.workspace ? ctx_.workspace() : nullptr)
        return ws;
    return ctx_.root ? ctx_.root() : nullptr;
}

void SavedBuildsLibrary::_save_last_build() {
    // Takes the address of the reference that last_qa returns, so nothing is copied yet. No
    // callback, no answer and an answer of another mode all end in the same toast.
    const std::optional<json>* last = ctx_.last_qa ? &ctx_.last_qa() : nullptr;
    if (last == nullptr || !last->has_value() || text_field(**last, "mode") != "build_loadout") {
        if (ctx_.show_toast)
            ctx_.show_toast("Finish a Build / Loadout answer before saving it.");
        return;
    }
    // The answer may change while the prompt is open; what is saved is what was asked about.
    const json answer = **last;
    // The prompt's parent is the workspace if it exists, else the compact panel, else the root;
    // dialog_parent() leaves out the compact panel.
    QWidget* parent = ctx_.workspace ? ctx_.workspace() : nullptr;
    if (parent == nullptr && ctx_.compact_panel)
        parent = ctx_.compact_panel();
    if (parent == nullptr && ctx_.root)
        parent = ctx_.root();
    const QString suggestion =
        QString::fromStdString(suggest_build_title(text_field(answer, "question")));
    std::optional<QString> title;
    if (ctx_.ask_text) {
        title = ctx_.ask_text(QStringLiteral("Save build"),
                              QStringLiteral("Name this build or loadout:"), suggestion, parent);
    } else {
        title =
            _ask_text(QStringLiteral("Save build"), QStringLiteral("Name this build or loadout:"),
                      suggestion, parent, prompt_style(ctx_));
    }
    // Cancelling gives nullopt and a name of blanks trims to nothing; neither saves. Trimming
    // serves this test only: "  Mage " is passed on with its spaces.
    if (!title || title->trimmed().isEmpty())
        return;
    add_build(title->toStdString(), text_field(answer, "question"), text_field(answer, "answer"),
              text_field(answer, "game_name"), document_of(answer, "sources"),
              document_of(answer, "loadout_diagram"), document_of(answer, "talent_tree_diagram"),
              ctx_.builds_file);
    if (ExpandedWorkspace* ws = ctx_.workspace ? ctx_.workspace() : nullptr)
        ws->_invalidate_expanded_page("builds");
    lists_changed();
    if (ctx_.set_save_button)
        ctx_.set_save_button("Saved", false);
    // The build is already stored at this point, so an exception from the toast is logged and does
    // not make the save look failed to the caller.
    try {
        if (ctx_.show_toast)
            ctx_.show_toast("Build saved.");
    } catch (const std::exception& e) {
        std::printf("[WARNING] Saved build toast could not be shown: %s\n", e.what());
        std::fflush(stdout);
    }
}

SavedBuildsList* SavedBuildsLibrary::_build_saved_builds_tab(QWidget* parent, bool show_heading) {
    auto* list = new SavedBuildsList(parent, *this, show_heading);
    // Registering the list here is what lets lists_changed() reach it; no unregistering is needed,
    // since a destroyed list turns null.
    lists_.push_back(list);
    return list;
}

void SavedBuildsLibrary::lists_changed() {
    std::vector<QPointer<SavedBuildsList>> alive;
    for (const QPointer<SavedBuildsList>& list : lists_) {
        // Destroyed lists are skipped and left out of the new vector, so lists_ does not grow as
        // tabs are rebuilt.
        if (!list)
            continue;
        list->refresh();
        alive.push_back(list);
    }
    lists_ = std::move(alive);
}

bool SavedBuildsLibrary::_expanded_saved_build_open() const {
    ExpandedWorkspace* ws = ctx_.workspace ? ctx_.workspace() : nullptr;
    return ws != nullptr && ws->open_aux() == AuxView::saved_build;
}

void SavedBuildsLibrary::_open_saved_build(const json& entry, bool editing) {
    ExpandedWorkspace* ws = ctx_.workspace ? ctx_.workspace() : nullptr;
    if (ws == nullptr || !ws->isVisible()) {
        if (ctx_.show_workspace)
            ctx_.show_workspace();
        // Once the workspace is up, the call again (once).
        if (ctx_.workspace && ctx_.workspace() != nullptr) {
            // The entry is captured by value because the caller's reference may be gone when the
            // event loop runs this. With `this` as context, the timer does not fire after the
            // library is destroyed. It calls open_in() directly, so a workspace that is still not
            // visible cannot cause another round.
            QTimer::singleShot(0, this, [this, entry, editing] {
                if (ExpandedWorkspace* shown = ctx_.workspace(); shown != nullptr)
                    open_in(*shown, entry, editing);
            });
        }
        return;
    }
    open_in(*ws, entry, editing);
}

void SavedBuildsLibrary::open_in(ExpandedWorkspace& ws, const json& entry, bool editing) {
    ExpandedWorkspace* workspace = &ws;
    // previous_page() is read when the view is left, not when it is opened.
    auto done = [workspace] { workspace->_switch_expanded_nav(workspace->previous_page()); };
    ws._open_expanded_aux(
        AuxView::saved_build,
        [this, workspace, entry, editing](QWidget* frame, std::function<void()> back) {
            detail_ =
                new SavedBuildDetail(frame, *workspace, *this, entry, editing, std::move(back));
        },
        done);
}

void SavedBuildsLibrary::close_detail() {
    ExpandedWorkspace* ws = ctx_.workspace ? ctx_.workspace() : nullptr;
    // Does nothing when another auxiliary view, or none, is open, so the user is not moved off an
    // unrelated page.
    if (ws != nullptr && ws->open_aux() == AuxView::saved_build)
        ws->_switch_expanded_nav(ws->previous_page());
}

void SavedBuildsLibrary::_delete_saved_build(const json& entry) {
    const QString message = QString::fromUtf8("Delete \u201C") +
                            QString::fromStdString(saved_build_title(entry)) +
                            QString::fromUtf8("\u201D?\n\nThis cannot be undone.");
    QWidget* parent = dialog_parent();
    bool confirmed = false;
    if (ctx_.ask_confirmation) {
        confirmed = ctx_.ask_confirmation(QStringLiteral("Delete saved build"), message, parent);
    } else {
        confirmed = _ask_confirmation(QStringLiteral("Delete saved build"), message, parent,
                                      prompt_style(ctx_));
    }
    if (!confirmed)
        return;
    const std::string id = text_field(entry, "id");
    // A build with no id (one opened from a squad's feed) is in no store: nothing to remove.
    if (id.empty() || !remove_build(id, ctx_.builds_file))
        return;
    ExpandedWorkspace* ws = ctx_.workspace ? ctx_.workspace() : nullptr;
    if (ws != nullptr) {
        // Three cases: an open detail page is left, a builds page in view is switched to again at
        // once, and otherwise the page is only invalidated. With "squad" current, for example, the
        // user stays there.
        if (ws->open_aux() == AuxView::saved_build) {
            // The page of a deleted build goes; the list it came from is built again.
            ws->_invalidate_expanded_page("builds");
            ws->_switch_expanded_nav(ws->previous_page());
        } else if (!ws->open_aux() && ws->current_page() == "builds") {
            ws->_switch_expanded_nav("builds", true);
        } else {
            ws->_invalidate_expanded_page("builds");
        }
    }
    lists_changed();
    if (ctx_.show_toast)
        ctx_.show_toast("Saved build deleted.");
}

void SavedBuildsLibrary::_share_saved_build(const json& entry) {
    ShareBuildContext share;
    share.api = ctx_.api;
    share.accent = ctx_.accent ? ctx_.accent() : std::string(ACCENT);
    share.show_toast = ctx_.show_toast;
    // The chosen squad and game are written to the shared state before the squad page is
    // invalidated, so a rebuild finds the new selection.
    share.shared = [this](const std::string& squad_id, const std::string& game) {
        if (ctx_.squad_state != nullptr) {
            ctx_.squad_state->selected_squad_id = squad_id;
            ctx_.squad_state->notes_game = game;
        }
        if (ExpandedWorkspace* ws = ctx_.workspace ? ctx_.workspace() : nullptr)
            ws->_invalidate_expanded_page("squad");
    };
    // Closes the earlier dialog before share_ is overwritten, since only the newest one is
    // tracked.
    if (share_)
        share_->close();
    auto* dialog = new ShareBuildDialog(dialog_parent(), entry,
                                        ctx_.font_size ? ctx_.font_size() : json(13), share);
    share_ = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace corvale
