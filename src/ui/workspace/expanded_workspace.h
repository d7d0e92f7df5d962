#pragma once
// The expanded workspace: the large borderless, always-on-top window with its top bar,
// collapsible sidebar, cached pages, auxiliary views that stand in for a page for a while, and
// the context card. Built once, then only hidden and shown again.

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/app/config.h"
#include "ui/workspace/context_card.h"

namespace corvale {

class FocusedButton;
class FocusedFrame;
class FocusedAccentBar;
class TransparencyGuard;

inline constexpr int EXPANDED_PANEL_WIDTH = 1200;
inline constexpr int EXPANDED_PANEL_HEIGHT = 760;
inline constexpr int EXPANDED_SIDEBAR_WIDTH = 218;
inline constexpr int COLLAPSED_SIDEBAR_WIDTH = 64;

// The main pages in sidebar order.
const std::vector<std::string>& expanded_page_keys();

// The five auxiliary views.
enum class AuxView { settings, history, bookmarks, saved_build, squad_info };

// The sidebar footer's name: the display name, else "Player"; past 18 characters the first 17
// and "…".
QString workspace_display_name(const std::string& display_name);
// The game chip: "NO GAME SELECTED" for none or "General", else cut to 28 and upper-cased.
QString workspace_game_chip_text(const std::string& game);
// max(window width - sidebar width - 120, 420)
int workspace_ask_width(int window_width, int sidebar_width);
// 1200 x 760 less 80 px of the area each way, centred on it; never below the smallest usable
// size (640 x 480) unless the area itself is smaller, then the area.
QRect workspace_start_geometry(const QRect& area);
inline constexpr int EXPANDED_MIN_WIDTH = 640;
inline constexpr int EXPANDED_MIN_HEIGHT = 480;

// Fills an auxiliary view's frame; `done` leaves the view.
using AuxBuilder = std::function<void(QWidget* frame, std::function<void()> done)>;
// Builds a page's content into its content host; may return the page's refresh function.
using WorkspacePageBuilder = std::function<std::function<void()>(QWidget* content)>;

// What the workspace needs of the program.
struct ExpandedWorkspaceContext {
    std::function<json&()> settings;
    std::function<void()> save_settings;
    std::function<std::string()> accent;
    std::function<std::string()> detected_game;
    std::function<std::string()> display_name;
    // Capture status line of the top bar, and whether the screen toggle is on.
    std::function<std::string()> capture_status;
    std::function<bool()> screen_capture_on;
    // The program's own use for the context card, read when the card opens.
    std::function<QString()> footprint_line;
    // The screen the window opens on (the work area in tests).
    std::function<QRect()> screen_area;
    // Leaves for the compact panel, after the workspace has been withdrawn.
    std::function<void()> show_compact;
    // Builds the expanded ask surface into the Chat page's content at the ask width.
    std::function<void(QWidget* content, int ask_width)> build_chat;
    // Makes the expanded chat surface the active one and focuses its question entry.
    std::function<void()> activate_chat;
    // The expanded transcript's wrap width changed.
    std::function<void(int wrap)> set_chat_wrap;
    // Runs the game refresh when the window is shown again.
    std::function<void()> refresh_game;
    std::function<void(const std::string& url)> open_url;
    // The tray icon's image, the source of the top bar's logo; null leaves the tile empty.
    std::function<QImage()> logo_source;
    std::filesystem::path page_error_log;
    std::string support_url;  // website base + "/support.html"
    std::string ticket_url;
    // Content of the later pages by key; a missing builder leaves only the page heading.
    std::map<std::string, WorkspacePageBuilder> page_builders;
    // Content of the auxiliary views; a missing builder leaves only the view's heading.
    std::map<AuxView, AuxBuilder> aux_builders;
};

class ExpandedWorkspace : public QWidget {
  public:
    // Builds the whole window, hidden; show_workspace() shows it.
    explicit ExpandedWorkspace(ExpandedWorkspaceContext context);
    ~ExpandedWorkspace() override;

    // The window opens (first time) or comes back with its current page shown again.
    void show_workspace();
    // "Compact" and Escape: withdraw, then the compact panel.
    void _hide_expanded_panel();
    // "—" and "×": withdraw only.
    void _minimize_expanded_panel();
    void _toggle_expanded_maximize();
    bool maximized() const { return maximized_; }

    void _switch_expanded_nav(const std::string& key, bool refresh = false);
    void _invalidate_expanded_page(const std::string& key);
    void _open_expanded_aux(AuxView flag, const AuxBuilder& builder, std::function<void()> done);
    void _close_expanded_aux();
    // Opens the view, or, when it is the one open, returns to the remembered page.
    void toggle_aux(AuxView flag);

    void _toggle_expanded_sidebar();
    bool sidebar_collapsed() const { return collapsed_; }
    int sidebar_width() const;
    int ask_width() const { return ask_width_; }

    void _toggle_expanded_context_popover(QWidget* host = nullptr, int anchor_y = 55);
    void _refresh_expanded_session_summary();
    void set_game_label(const std::string& text);
    void refresh_capture_hint();
    void apply_theme();

    // A page's standard header; returns the content host. With `header_content_builder` the
    // header's left part holds what it builds instead of the kicker, title and subtitle.
    QWidget* _build_expanded_page_scaffold(
        QWidget* parent, const QString& kicker, const QString& title, const QString& subtitle,
        const QString& action_text = {}, std::function<void()> action = {}, bool scrollable = true,
        int header_height = 70,
        const std::function<void(QWidget* left)>& header_content_builder = {});

    const std::string& current_page() const { return nav_; }
    const std::string& previous_page() const { return previous_nav_; }
    std::optional<AuxView> open_aux() const;
    QWidget* aux_frame() const { return aux_frame_; }
    QWidget* cached_page(const std::string& key) const;
    QWidget* error_frame() const { return error_frame_; }
    ContextCard* context_card() const { return context_card_; }
    QWidget* shell() const { return shell_; }
    QWidget* top_bar() const { return top_bar_; }
    QWidget* content_area() const { return content_; }
    FocusedButton* nav_button(const std::string& key) const;
    FocusedButton* compact_button() const { return compact_btn_; }
    bool building() const { return building_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build_top_bar(QWidget* viewport);
    void build_sidebar(QWidget* body);
    void apply_sidebar_state(bool rebuild);
    void apply_nav_look();
    void build_page(const std::string& key, bool refresh);
    void show_only(QWidget* page);
    void page_failed(const std::string& key, const std::string& error);
    void place_window();
    void secondary_action(int index);
    bool focus_in_content() const;
    void take_content_focus(QWidget* view);

    ExpandedWorkspaceContext ctx_;
    bool building_ = false;
    bool shown_once_ = false;
    std::string nav_ = "ask";
    std::string previous_nav_ = "ask";
    std::map<std::string, QPointer<QWidget>> pages_;
    std::map<std::string, std::function<void()>> page_refresh_;
    QPointer<QWidget> page_being_built_;
    QPointer<QWidget> aux_frame_;
    std::array<bool, 5> aux_open_{};
    QPointer<QWidget> error_frame_;
    bool collapsed_ = false;
    bool maximized_ = false;
    std::optional<QRect> restore_geometry_;
    int window_width_ = EXPANDED_PANEL_WIDTH;
    int ask_width_ = 420;
    std::optional<QPoint> drag_offset_;

    QWidget* shell_ = nullptr;
    QWidget* top_bar_ = nullptr;
    FocusedAccentBar* accent_bar_ = nullptr;
    QWidget* game_chip_ = nullptr;
    QWidget* game_label_ = nullptr;
    QWidget* capture_label_ = nullptr;
    FocusedButton* maximize_btn_ = nullptr;
    FocusedButton* compact_btn_ = nullptr;
    QWidget* sidebar_ = nullptr;
    FocusedButton* collapse_btn_ = nullptr;
    std::vector<QWidget*> nav_groups_;
    std::map<std::string, FocusedButton*> nav_buttons_;
    std::vector<FocusedButton*> secondary_buttons_;
    QWidget* footer_ = nullptr;
    QWidget* name_column_ = nullptr;
    QWidget* avatar_ = nullptr;
    QWidget* content_ = nullptr;
    QPointer<ContextCard> context_card_;
    TransparencyGuard* guard_ = nullptr;
};

}  // namespace corvale
