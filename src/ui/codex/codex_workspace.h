#pragma once
// The Codex tab: the library of every stored wiki, the start of a new one, and one game's detail
// view with its page list, organising tools and growth (expansion, population run). The reader
// opens embedded in the tab's place until its back action. One class for both hosts: the compact
// panel (own heading, one tile per row) and the expanded workspace (two tiles per row).
// Every store read and save runs on a worker; saves of a shown wiki go through update_wiki.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/app/config.h"
#include "core/codex/codex_growth.h"
#include "ui/codex/codex_reader.h"

class QLabel;
class QVBoxLayout;
class QPlainTextEdit;

namespace corvale {
class FocusedButton;
class FocusedEntry;
}  // namespace corvale

namespace corvale::codex {

// What the workspace needs of the program.
struct CodexWorkspaceContext {
    std::filesystem::path codex_dir;  // empty: config().CODEX_DIR
    ApiContext* api = nullptr;        // null: default_api_context()
    std::function<std::string()> detected_game;
    std::function<std::string()> accent;
    std::function<json()> font_size;  // the text-size setting (dialog sizes)
    std::function<void(const QString&)> show_toast;
    // Asks before a deletion; null: the themed confirmation over dialog_owner().
    std::function<bool(const QString& title, const QString& message)> confirm;
    std::function<QWidget*()> dialog_owner;  // null or null result: the tab's window
    // Height of the embedded reader's host; null: 620.
    std::function<int()> reader_height;
    ReaderContext reader;  // codex_dir and api default to the ones above
    int expansion_timeout_ms = EXPANSION_WATCHDOG_MS;
    // Milliseconds of a steady clock (the header click guard); null: the real one.
    std::function<long long()> now_ms;
};

inline constexpr int HEADER_CLICK_GUARD_MS = 750;
inline constexpr int SHARED_CLOSE_MS = 1200;

class CodexWorkspace final : public QWidget {
    Q_OBJECT

  public:
    // Builds into `host` (added to its layout) and starts loading the library.
    CodexWorkspace(QWidget* host, CodexWorkspaceContext context, bool show_heading);
    ~CodexWorkspace() override;

    void show_library();
    // Opens the detail view of `game` with the focus handed to its setup form.
    void show_detail(const std::string& game);
    void open_reader_on(json wiki);

    bool in_detail() const { return detail_ != nullptr; }
    const std::string& focus() const { return focus_; }
    ReaderWindow* reader() const;
    // The wiki as loaded for the detail view (null in the library or before it loaded).
    const json* detail_wiki() const;
    bool population_running() const;

  private:
    struct Detail;
    struct ExpansionJob;
    struct TileInfo;

    QWidget* dialog_owner();
    std::filesystem::path dir() const;
    ApiContext& api() const;
    std::string accent() const;
    long long now() const;
    void swap_view(QWidget* fresh);
    void build_library(const std::vector<TileInfo>& tiles);
    QWidget* build_tile(QWidget* parent, const TileInfo& tile, bool featured);
    QWidget* build_new_codex_card(QWidget* parent);
    void set_focus_choice(const std::string& focus);
    void paint_focus_buttons();
    void start_from_card();
    void open_reader_for(const std::string& game);
    void close_reader();

    // Detail view.
    void render_detail();
    void build_detail_body(std::optional<json> wiki, const QString& problem);
    // The body again from the wiki the view holds (no copy of it).
    void redraw_detail_body();
    QWidget* build_setup_form(QWidget* parent);
    void build_plan(const std::string& focus, const std::string& angle);
    QWidget* build_overview(QWidget* parent, const json& wiki);
    QWidget* build_page_row(QWidget* parent, const json& page);
    QWidget* build_button_row(QWidget* parent);
    void toggle_group(const std::string& key);
    void confirm_delete();
    void open_share_dialog();
    // Runs `change` on the stored wiki under its lock on a worker, then `after` and a re-render
    // from the result on the main loop (while this detail view is shown).
    using ChangeDone = std::function<void(CodexWorkspace& self, const json& note,
                                          const std::optional<json>& wiki)>;
    void change_wiki(std::function<bool(json& wiki, json& note)> change, ChangeDone after = {});

    // Organising and growth (codex_organize.cpp).
    QWidget* build_manage_card(QWidget* parent, const json& wiki);
    QWidget* build_page_tools(QWidget* parent, const json& wiki);
    QWidget* build_population(QWidget* parent, const json& wiki);
    QWidget* build_expansion_card(QWidget* parent);
    void add_selected_to_target();
    void create_page(const QString& title, size_t placement);
    void ask_expand();
    void expansion_done(int job_id, ExpansionOutcome outcome, bool timed_out);
    void toggle_population();
    void population_finished(int run_id, PopulationOutcome outcome);
    void refresh_add_button();

    CodexWorkspaceContext ctx_;
    bool show_heading_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* heading_ = nullptr;
    QPointer<QWidget> view_;
    QPointer<QWidget> reader_host_;
    int library_request_ = 0;
    std::string focus_ = "both";
    // New-Codex card.
    QPointer<FocusedEntry> game_entry_;
    QPointer<FocusedButton> lore_button_, guides_button_;
    QPointer<QLabel> card_error_;
    // Detail view.
    std::unique_ptr<Detail> detail_;
    int detail_serial_ = 0;
};

// Builds the Codex tab into `parent` (compact panel: show_heading true).
CodexWorkspace* _build_codex_tab(QWidget* parent, CodexWorkspaceContext context,
                                 bool show_heading = true);

}  // namespace corvale::codex
