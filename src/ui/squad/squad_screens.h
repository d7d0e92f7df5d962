#pragma once
// Wires the Squad section into its two hosts and opens the squad management page inside the
// expanded workspace. The app owns one of these and the shared feed selection it points at.

#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/app/config.h"
#include "core/services/auth_session.h"
#include "core/squad/squad_feed_state.h"
#include "ui/codex/codex_reader.h"
#include "ui/squad/squad_feed.h"
#include "ui/workspace/expanded_workspace.h"

namespace corvale {

struct SquadScreensContext {
    SquadFeedState* state = nullptr;  // owned by the app
    ApiContext api;
    std::function<std::string()> detected_game;
    std::function<std::string()> display_name;
    std::function<std::string()> accent;
    std::function<std::optional<json>()> last_turn;
    std::function<SquadScreenshotCapture()> screenshot_capture;
    std::function<void(const QString& text)> show_toast;
    // Asks over `parent`.
    std::function<bool(const QString& title, const QString& message, QWidget* parent)>
        ask_confirmation;
    std::function<ExpandedWorkspace*()> workspace;  // null until it is built
    std::function<void()> show_expanded;            // shows (building it first) the workspace
    std::function<QWidget*()> root;
    // Opens a build attachment as a saved build; unset leaves "Open build" disabled.
    std::function<void(const json& entry)> open_saved_build;
    // What a shared Codex opened in the reader narrates through and opens links with.
    codex::ReaderContext reader;
};

class SquadScreens : public QObject {
  public:
    explicit SquadScreens(SquadScreensContext context);

    // The compact panel's "Squad" page (with heading) and the workspace's "squad" page.
    std::function<std::function<void()>(QWidget*)> compact_page_builder();
    std::function<std::function<void()>(QWidget*)> workspace_page_builder();
    // The squad info view, for the squad last opened with _open_squad_info_inline.
    AuxBuilder squad_info_builder();

    // Opens the management page for `squad` in the workspace, showing the workspace first.
    void _open_squad_info_inline(const json& squad);

    SquadComposeState& compose() { return compose_; }

  private:
    SquadFeedContext feed_context();
    void back_to_feed();

    SquadScreensContext ctx_;
    SquadComposeState compose_;
    bool state_started_ = false;
    json info_squad_;
};

}  // namespace corvale
