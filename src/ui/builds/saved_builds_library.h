#pragma once
// The saved builds library: saving the last Build / Loadout answer under a name, the list grouped
// by game in folding groups (compact Builds tab and expanded Builds page), the detail page with
// the build's talent tree or equipment sheet, editing, sharing into a squad and deleting.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/app/config.h"
#include "core/services/auth_session.h"
#include "core/squad/squad_feed_state.h"

namespace corvale {

class ExpandedWorkspace;
class SavedBuildsList;
class SavedBuildDetail;
class ShareBuildDialog;

struct SavedBuildsContext {
    std::filesystem::path builds_file = config().SAVED_BUILDS_FILE;
    std::function<const std::optional<json>&()> last_qa;
    std::function<std::string()> detected_game;
    std::function<std::string()> accent;
    std::function<json()> font_size;
    // The workspace when it exists; showing it builds it the first time.
    std::function<ExpandedWorkspace*()> workspace;
    std::function<void()> show_workspace;
    // The compact panel, else null; the hidden root window.
    std::function<QWidget*()> compact_panel;
    std::function<QWidget*()> root;
    // The compact panel's Chat page.
    std::function<void()> open_compact_chat;
    std::function<void(const std::string&)> show_toast;
    // The active surface's "Save build" button.
    std::function<void(const std::string& text, bool enabled)> set_save_button;
    std::function<void(const std::string&)> set_clipboard;
    // Width of the expanded chat, which the meta lines and the tree follow.
    std::function<int()> chat_width;
    // Squad calls; the session must outlive them.
    std::function<ApiContext()> api;
    SquadFeedState* squad_state = nullptr;
    // The template image of a loadout, on a worker; throws on failure (the website's by default).
    std::function<std::filesystem::path(const std::string& template_id)> image_path;
    // The prompts (tests answer them without a nested loop).
    std::function<std::optional<QString>(const QString& title, const QString& prompt,
                                         const QString& initial, QWidget* parent)>
        ask_text;
    std::function<bool(const QString& title, const QString& message, QWidget* parent)>
        ask_confirmation;
};

class SavedBuildsLibrary : public QObject {
  public:
    explicit SavedBuildsLibrary(SavedBuildsContext context);
    ~SavedBuildsLibrary() override;

    // "Save build" under a Build / Loadout answer.
    void _save_last_build();
    // Builds the list into `parent` (with the heading and "Open Chat" in the compact tab).
    SavedBuildsList* _build_saved_builds_tab(QWidget* parent, bool show_heading = true);
    // The detail page of `entry` as an auxiliary view of the workspace, which is shown first
    // when needed. Also the Squad feed's way in, with a copy of a build attachment (no `id`).
    void _open_saved_build(const json& entry, bool editing = false);
    void _edit_saved_build(const json& entry) { _open_saved_build(entry, true); }
    void _delete_saved_build(const json& entry);
    void _share_saved_build(const json& entry);

    std::map<std::string, bool>& _saved_build_group_states() { return group_states_; }
    const SavedBuildsContext& context() const { return ctx_; }
    SavedBuildDetail* detail() const;
    ShareBuildDialog* share_dialog() const;
    bool _expanded_saved_build_open() const;

  private:
    friend class SavedBuildsList;
    friend class SavedBuildDetail;
    // After a change: every list on screen shows the store again.
    void lists_changed();
    void close_detail();
    void open_in(ExpandedWorkspace& ws, const json& entry, bool editing);
    QWidget* dialog_parent() const;

    SavedBuildsContext ctx_;
    std::map<std::string, bool> group_states_;
    std::vector<QPointer<SavedBuildsList>> lists_;
    QPointer<SavedBuildDetail> detail_;
    QPointer<ShareBuildDialog> share_;
};

}  // namespace corvale
