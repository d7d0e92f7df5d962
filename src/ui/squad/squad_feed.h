#pragma once
// The Squad section: the selected squad, who is online, unread notes, the notes of one game
// (day dividers, author groups, reply quotes, edits, deletions, attachments, reactions), the
// Codices squadmates shared for that game, the composer, sharing of the last answer or a
// screenshot, and the create/join form. Hosted by the compact panel and the expanded workspace.
// Every change refetches and rebuilds the feed whole.

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/app/config.h"
#include "core/services/auth_session.h"
#include "core/squad/squad_client.h"
#include "core/squad/squad_feed_state.h"
#include "core/squad/squad_fetch.h"
#include "ui/codex/codex_reader.h"

class QLabel;
class QVBoxLayout;
class QLineEdit;

namespace corvale {

class FocusedButton;
class FocusedFrame;

struct SquadReplyTarget {
    long long id = 0;
    std::string author;
    std::string preview;
};

// The rest of the feed's state, shared by both hosts and surviving every rebuild.
struct SquadComposeState {
    std::optional<SquadReplyTarget> reply_target;
    std::optional<long long> editing_note_id;
    std::optional<long long> reacting_note_id;
    bool add_form_open = false;
};

// A capture prepared on the main thread and run on a worker: Base64 PNG, or nothing.
using SquadScreenshotCapture = std::function<std::optional<std::string>()>;

struct SquadFeedContext {
    SquadFeedState* state = nullptr;       // required; owned by the app
    SquadComposeState* compose = nullptr;  // required; owned by the app
    ApiContext api;                        // copied into every worker
    std::function<std::string()> detected_game;
    std::function<std::string()> display_name;  // the signed-in player's
    std::function<std::string()> accent;
    // The last conversation turn ({question, answer, sources}), if any.
    std::function<std::optional<json>()> last_turn;
    std::function<SquadScreenshotCapture()> screenshot_capture;
    std::function<void(const json& squad)> open_squad_info;
    // Opens a build attachment as a saved build; unset leaves "Open build" disabled.
    std::function<void(const json& entry)> open_saved_build;
    std::function<void(const QString& text)> show_toast;
    // Empty confirms.
    std::function<bool(const QString& title, const QString& message)> ask_confirmation;
    // Drops the workspace's cached Codex page after an import.
    std::function<void()> invalidate_codex_page;
    // The reader window's parent (may return null).
    std::function<QWidget*()> reader_parent;
    // The reader's speech output and link opener (its Codex folder is codex_dir below).
    codex::ReaderContext reader;
    std::filesystem::path codex_dir;  // empty: the configured Codex folder
    // Day labels read this clock; empty: the system's.
    std::function<std::time_t()> now;
    int heartbeat_delay_ms = 1500;
    int heartbeat_interval_ms = 30000;
};

class SquadFeed : public QWidget {
  public:
    SquadFeed(QWidget* parent, SquadFeedContext context, bool show_heading = true);

    // Refetches and rebuilds (the hosts' refresh operation).
    void render();

    int generation() const { return generation_; }
    int feeds_built() const { return feeds_built_; }
    int heartbeat_ticks() const { return heartbeat_ticks_; }
    QWidget* content_area() const { return content_; }
    QLabel* status_text() const { return status_text_; }
    QWidget* status_row() const { return status_row_; }
    FocusedButton* status_refresh_button() const { return status_refresh_; }
    // Called after each delivery is applied (tests and the benchmark wait on it).
    std::function<void()> on_delivered;

    // Builds the feed from a fetch result as a delivery does (the benchmark's entry).
    void build_from(const SquadFetchResult& result);

  private:
    void deliver(int generation, SquadFetchResult result);
    void set_status(const QString& text);
    void clear_content();
    void heartbeat();
    QWidget* build_feed(const SquadFetchResult& result);
    QWidget* build_summary(QWidget* parent, const SquadFetchResult& r,
                           const std::vector<std::string>& others_online);
    QWidget* build_controls(QWidget* parent, const SquadFetchResult& r);
    QWidget* build_form(QWidget* parent);
    QWidget* build_notes_card(QWidget* parent, const SquadFetchResult& r,
                              const std::vector<std::string>& others_online);
    QWidget* build_note_row(QWidget* parent, const json& note, bool grouped, int gap,
                            const std::vector<std::string>& others_online);
    QWidget* build_codex_row(QWidget* parent, const json& codex);
    QWidget* build_attachment(QWidget* parent, const json& attachment);
    QWidget* build_reactions(QWidget* parent, long long note_id, const json& reactions);
    QWidget* build_actions(QWidget* parent, const json& note, bool mine);
    QWidget* build_composer(QWidget* parent);
    QWidget* build_share_row(QWidget* parent);
    QWidget* author_line(QWidget* parent, const std::string& author, bool online);
    QWidget* avatar(QWidget* parent, const std::string& author);

    void send_note(const QString& typed);
    void react(long long note_id, const std::string& emoji);
    void save_edit(long long note_id, const QString& typed);
    void delete_note(long long note_id);
    void share_answer();
    void share_screenshot();
    void create_squad(const QString& name);
    void join_squad(const QString& code);
    void leave_squad();
    void import_codex(const json& codex, QPointer<FocusedButton> button);
    void open_codex(const json& wiki);
    // Shows "Error: " and the text; `refresh_after` refetches right after.
    void action_failed(const std::string& error, bool refresh_after);
    // After a change to a note: the feed is rebuilt, showing the error when it failed.
    void refresh_after_note_change(const SquadResult& result);
    // After creating or joining: the new squad is selected and the feed rebuilt.
    void entered_squad(const SquadResult& result);

    bool is_mine(const std::string& author) const;
    std::string accent() const;
    std::optional<long long> selected_id() const;
    std::filesystem::path codex_dir() const;

    SquadFeedContext ctx_;
    int generation_ = 0;
    int feeds_built_ = 0;
    int heartbeat_ticks_ = 0;
    std::string my_name_;
    json squad_;  // the squad shown
    std::string notes_game_;
    QString pending_error_;
    QWidget* status_row_ = nullptr;
    QLabel* status_text_ = nullptr;
    FocusedButton* status_refresh_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* content_layout_ = nullptr;
    QTimer heartbeat_;
};

// Builds the section into `parent` (with the heading when `show_heading`), starts its first
// fetch and its presence heartbeat, and returns its refresh operation.
std::function<void()> _build_squad_section(QWidget* parent, SquadFeedContext context,
                                           bool show_heading = true);

}  // namespace corvale
