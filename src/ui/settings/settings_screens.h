#pragma once
// Settings: one block of five tabs (Account, Appearance, Features, Linked Accounts, Hotkey)
// built into either window. Every control applies its change at once and saves the settings
// document; there is no Apply or Cancel. Rebuilt from the document every time it opens.

#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/app/config.h"
#include "core/game/monitor_choice.h"
#include "core/services/auth_session.h"
#include "core/services/service_result.h"

class QComboBox;
class QLabel;
class QSlider;
class QCheckBox;
class QStackedWidget;
class QTimer;

namespace corvale {

class FocusedButton;
class LinkedAccountsTab;
class AccountTab;

// A preview capture: the thumbnail (when one was taken) and the monitor's label.
struct CapturePreview {
    std::optional<QImage> thumbnail;
    std::string label;
};

// What the screens need of the program. A missing callback leaves that control inert.
struct SettingsContext {
    std::function<json&()> settings;
    // Saves the whole document (the store writer keeps only the newest of a burst).
    std::function<void()> save_settings;
    std::function<std::string()> accent;
    // Sets the program's accent, re-applies the theme to the open windows, saves.
    std::function<void(const std::string&)> set_accent;
    // Sets the opacity of the compact panel and of the workspace when it exists.
    std::function<void(double)> set_window_alpha;
    // The interface scale for this text size, applied to both windows.
    std::function<void(int)> set_text_size;
    std::function<std::string()> hotkey;
    // Makes `combo` the hotkey, rebuilds the matchers and saves.
    std::function<void(const std::string&)> set_hotkey;

    // The floating launcher (its owner applies `floating_pill_enabled`, `pill_style` and
    // `pill_anchor` from the document after each change).
    std::function<void()> apply_launcher_settings;
    // Wake word on: the listener starts; off: it stops and the voice status line is cleared.
    std::function<void(bool)> set_wake_listening;
    std::function<void(bool)> toggle_system_overlay;

    std::function<std::vector<MonitorEntry>()> list_monitors;
    // Runs on a worker.
    std::function<CapturePreview(const json& capture_monitor)> capture_preview;
    std::function<void()> refresh_capture_hint;

    std::function<std::string()> detected_game;
    std::function<void(const std::string&)> set_detected_game;
    std::function<std::string()> last_known_game;
    std::function<std::vector<std::string>()> list_known_games;
    std::function<void(const std::string&)> forget_profile;

    // Account tab.
    std::function<json&()> account;
    std::function<void()> refresh_account;  // starts a background refresh
    std::function<ResultPair(const std::string&)> update_display_name;  // worker
    std::function<ResultPair()> randomize_display_name;                 // worker
    std::function<void()> log_out;

    // Linked Accounts tab: the backend and sign-in the linking clients use.
    std::function<ApiContext()> api;
    std::function<void(const std::string&)> open_url;

    int preview_interval_ms = 2000;
};

inline constexpr const char* SETTINGS_TABS[] = {"Account", "Appearance", "Features",
                                                "Linked Accounts", "Hotkey"};

class SettingsScreens : public QWidget {
  public:
    // Builds the whole content into `parent`; `on_done` is the Done button's action.
    SettingsScreens(QWidget* parent, SettingsContext context, std::function<void()> on_done);
    ~SettingsScreens() override;

    void select_tab(const std::string& name);
    std::string selected_tab() const;

    // Appearance.
    void _set_accent(const std::string& color);
    void _on_alpha_moved(double value);
    void _on_text_size_moved(double value);
    void _set_default_view(const std::string& view);
    // Features.
    void _on_capture_source_chosen(const std::string& entry);
    void _refresh_capture_preview();
    void _build_remembered_games_section();
    void _forget_game(const std::string& game);
    // Hotkey.
    void _apply_hotkey(const std::string& combo);
    void _start_recording();
    bool recording() const { return recording_; }

    QSlider* alpha_slider() const { return alpha_slider_; }
    QLabel* alpha_value() const { return alpha_value_; }
    QSlider* text_size_slider() const { return text_size_slider_; }
    QLabel* text_size_value() const { return text_size_value_; }
    QComboBox* capture_menu() const { return capture_menu_; }
    QComboBox* browser_menu() const { return browser_menu_; }
    QLabel* preview_caption() const { return preview_caption_; }
    QLabel* preview_box() const { return preview_box_; }
    bool preview_in_flight() const { return preview_in_flight_; }
    int preview_captures_started() const { return preview_started_; }
    QLabel* hotkey_line() const { return hotkey_line_; }
    QWidget* remembered_games() const { return games_section_; }
    FocusedButton* tab_button(const std::string& name) const;
    FocusedButton* done_button() const { return done_; }
    LinkedAccountsTab* linked_accounts() const { return linked_; }
    AccountTab* account_tab() const { return account_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* build_appearance(QWidget* page);
    QWidget* build_features(QWidget* page);
    QWidget* build_hotkey(QWidget* page);
    void apply_tab_look();
    void restyle_accent();
    void finish_recording(const std::optional<std::string>& combo);

    SettingsContext ctx_;
    std::function<void()> on_done_;
    QStackedWidget* stack_ = nullptr;
    std::vector<std::pair<std::string, FocusedButton*>> tabs_;
    std::string selected_ = "Account";
    std::vector<QPointer<FocusedButton>> accent_buttons_;
    std::vector<std::pair<std::string, FocusedButton*>> view_buttons_;
    FocusedButton* done_ = nullptr;
    QSlider* alpha_slider_ = nullptr;
    QLabel* alpha_value_ = nullptr;
    QSlider* text_size_slider_ = nullptr;
    QLabel* text_size_value_ = nullptr;
    int text_size_ = 13;
    QComboBox* capture_menu_ = nullptr;
    QComboBox* browser_menu_ = nullptr;
    QLabel* preview_caption_ = nullptr;
    QPointer<QLabel> preview_box_;
    bool preview_in_flight_ = false;
    QTimer* preview_timer_ = nullptr;
    int preview_started_ = 0;
    QWidget* games_section_ = nullptr;
    QLabel* hotkey_line_ = nullptr;
    FocusedButton* record_button_ = nullptr;
    bool recording_ = false;
    LinkedAccountsTab* linked_ = nullptr;
    AccountTab* account_ = nullptr;
};

// The listener's name for a key Qt reports ("k", "f9", "space"), absent for modifiers and
// keys the listener cannot report.
std::optional<std::string> listener_key_name(int qt_key, const QString& text);
// "<ctrl>+<shift>+k" from the held modifiers and the key's listener name.
std::string combo_from_keys(Qt::KeyboardModifiers modifiers, const std::string& key);

// Fonts, fixed sizes and layout gaps of a window's widgets follow a new interface scale. Each
// widget remembers what it was built with, so going back and forth never drifts.
void rescale_widget_tree(QWidget* root, double new_scale);

}  // namespace corvale
