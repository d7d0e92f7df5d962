#pragma once
// The compact panel: the small borderless, always-on-top, translucent window with its painted
// shell, header, first-run welcome card, navigation bar and six pages (Chat holds the compact
// ask surface). Built once, then only hidden and shown again.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/app/config.h"
#include "core/panel/panel_geometry.h"

namespace corvale {

class CompactPages;
class CompactShell;
class FocusedButton;
class FocusedFrame;
class PanelHeader;
class PanelResizer;
class ResizeGrip;
class TransparencyGuard;

// The pages in the order they join the stack, and the order of the navigation bar.
const std::vector<std::string>& compact_page_order();
const std::vector<std::string>& compact_nav_order();

// Builds a page's content into `page` on its first selection. A builder may return a refresh
// function, which every later selection calls (the Squad page).
using PageBuilder = std::function<std::function<void()>(QWidget* page)>;

// What the panel needs of the program.
struct CompactPanelContext {
    std::function<json&()> settings;
    std::function<void()> save_settings;
    std::function<std::string()> accent;
    std::function<std::string()> hotkey_display;
    std::function<std::string()> detected_game;
    std::function<void()> hide_overlay;
    std::function<void()> open_expanded;
    std::function<void()> toggle_context_card;
    std::function<void()> start_product_tour;
    // Builds the compact ask surface in the chat host.
    std::function<void(QWidget* chat_host)> build_chat;
    // Width-dependent parts outside the panel (the compact transcript's wrap, and so on).
    std::function<void(int width)> layout_width_changed;
    // After a grip release: the compact transcript's scrollbar rule.
    std::function<void()> resize_finished;
    // Content of the later pages; a missing builder shows the page with its heading only.
    std::map<std::string, PageBuilder> page_builders;
    // The settings pane's content; missing shows the pane with its heading only.
    std::function<void(QWidget* pane)> build_settings_pane;
};

class CompactPanel : public QWidget {
  public:
    // Builds the whole panel; withdrawn at once when `hidden`.
    CompactPanel(CompactPanelContext context, bool hidden);
    ~CompactPanel() override;

    void select_page(const std::string& name);
    std::string selected_page() const;
    bool page_loaded(const std::string& name) const;

    // Short or tall height on the panel's screen.
    void _resize_panel(bool expanded);
    bool _panel_expanded() const { return panel_expanded_; }
    void _refresh_compact_resize_layout(int width);
    void apply_theme();
    void refresh_game_button();
    void toggle_settings_pane();
    bool settings_open() const { return settings_open_; }
    void dismiss_welcome();  // "Got it"
    // The question box takes the keyboard when the Chat page is the one showing.
    void focus_composer();

    // The squad page's refresh, when that page is built.
    const std::function<void()>& squad_refresh() const { return squad_refresh_; }

    CompactShell* shell() const { return shell_; }
    CompactPages* main_tabs() const { return main_tabs_; }
    PanelHeader* header() const { return header_.get(); }
    QWidget* chat_host() const { return chat_host_; }
    QWidget* welcome_card() const { return welcome_card_; }
    ResizeGrip* grip() const { return grip_; }
    PanelResizer* resizer() const { return resizer_; }
    TransparencyGuard* transparency_guard() const { return guard_; }
    FocusedButton* nav_button(const std::string& page) const;
    QWidget* settings_pane() const { return settings_pane_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void build_welcome_card(QWidget* shell);
    void build_nav(QWidget* shell);
    void build_pages(QWidget* shell);
    void load_page(const std::string& name);
    void apply_nav_look();
    void place_overlays();

    CompactPanelContext ctx_;
    bool panel_expanded_ = false;
    bool settings_open_ = false;
    CompactShell* shell_ = nullptr;
    std::unique_ptr<PanelHeader> header_;
    QPointer<QWidget> welcome_card_;
    QPointer<QWidget> welcome_text_;
    QWidget* nav_bar_ = nullptr;
    CompactPages* main_tabs_ = nullptr;
    QWidget* chat_host_ = nullptr;
    QWidget* settings_pane_ = nullptr;
    std::map<std::string, FocusedButton*> nav_buttons_;
    std::map<std::string, bool> loaded_;
    std::function<void()> squad_refresh_;
    // The other pages' refresh functions (History, Bookmarks).
    std::map<std::string, std::function<void()>> page_refresh_;
    ResizeGrip* grip_ = nullptr;
    PanelResizer* resizer_ = nullptr;
    TransparencyGuard* guard_ = nullptr;
    std::optional<QPoint> drag_offset_;
};

}  // namespace corvale
