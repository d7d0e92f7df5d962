#pragma once
// The one controller of the running program: owns the hidden root window, the settings record
// and the shared state, starts the background services, runs the main loop and stops them.
// Screens and flows are their own classes; this class wires them together.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/app/config.h"
#include "core/app/hotkey.h"
#include "core/launcher/launcher_position.h"
#include "core/squad/squad_feed_state.h"
#include "platform/keyboard_listener.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/conversation/conversation_state.h"
#include "ui/game/game_detection.h"
#include "ui/panel/ask_tab.h"
#include "ui/tour/product_tour.h"
#include "ui/voice/voice_parts.h"

namespace corvale {

class AskPipeline;
class AskSurfaces;
class GameArtwork;
class GameDetection;
class SystemStatsLoop;
class CompactPanel;
class ContextCard;
class ExpandedWorkspace;
class FreezeWatchdogLoop;
class TrayIcon;
class PanelAskContext;
class ToastPresenter;
class UpdateFlow;
class OnboardingOffer;
struct SettingsContext;
class SavedBuildsLibrary;
class AnswerFeedback;
struct ReopenContext;
class HistoryBrowser;
class BookmarksBrowser;
class ScreenshotPreview;
class FullscreenHint;
struct ScreenshotPreviewContext;
class SquadScreens;
class FloatingPill;
class VoiceController;
class AnswerSpeechOutput;
class CodexSpeechOutput;
class LauncherState;

// Stand-ins for the platform's parts, so the controller runs without a real desktop or clock.
// Each one left empty means the platform's own.
struct CompanionAppParts {
    // What the game detection reads of the desktop.
    std::optional<ForegroundProbe> foreground;
    std::function<std::unique_ptr<platform::GlobalKeyboardListener>()> keyboard_listener;
    // The main loop the controller and the game detection post to and time with.
    std::shared_ptr<const Dispatcher> main_loop;
    // The voice listener, the speech output and the launcher's work areas.
    VoiceInputFactory voice_input;
    SpeechControl* speech = nullptr;
    std::function<launcher::MonitorArea(int x, int y)> work_area_for_point;
};

class CompanionApp : public QObject {
    Q_OBJECT

  public:
    explicit CompanionApp(CompanionAppParts parts = {});
    ~CompanionApp() override;

    // Starts the services, runs the main loop, stops the services. Returns the loop's code.
    int run();

    // Called on the keyboard listener's thread when a matcher fires.
    void on_hotkey();
    // The hotkey's show: the panel, and the exclusive-fullscreen hint when the game needs it.
    void _show_from_hotkey();
    void _rebuild_hotkey();
    void _save_current_settings();
    // Fetches the account document on a worker; schedules the next refresh.
    void _refresh_account();

    // Shows the compact panel (building it the first time); `hidden` builds it withdrawn for
    // spoken-only answers.
    void show_overlay(bool prefer_compact = false, bool hidden = false);
    void hide_overlay();
    void _focus_panel();
    void _resize_panel(bool expanded);
    bool _panel_expanded() const;
    void apply_theme();
    void _copy_last_answer();
    // Every link of the program: the preferred browser, else the system default.
    void _open_url(const std::string& url);
    void _show_toast(const QString& text);
    // Shows or hides the Stop control of every surface.
    void _set_interrupt_available(bool flag);
    // Shows or hides the system-stats readout above the composer and saves the choice.
    void _toggle_system_overlay(bool enabled);

    // Ends the main loop (tray "Quit Corvale", signing out, a quit signal).
    void request_quit();
    // After the update installer started: every window goes, then the loop ends as on a quit.
    void _shutdown_for_update();
    UpdateFlow* update_flow() const { return update_flow_.get(); }

    // Settings: the content's context, the two hosts' toggles, sign-out, the tour and the
    // onboarding offer.
    SettingsContext settings_context();
    void _toggle_compact_settings();
    void _toggle_expanded_settings();
    bool _compact_settings_open() const;
    bool _expanded_settings_open() const;
    void _log_out();
    void _start_product_tour();
    void _schedule_ondrel_onboarding();
    ProductTour* product_tour() const { return tour_.data(); }
    OnboardingOffer& onboarding_offer() { return *onboarding_; }
    void _set_detected_game(const std::string& game);
    void _set_text_size(int size);

    // Set by the parts that own them (the floating launcher, the wake listener): Settings
    // calls them after saving the launcher keys and when the wake-word switch changes.
    std::function<void()> apply_launcher_settings;
    std::function<void(bool)> set_wake_listening;

    // The floating launcher: built at start-up when enabled; the settings screen switches it
    // (stores floating_pill_enabled, builds or destroys it) and picks its corner (stores the
    // anchor with pill_monitor "primary" and moves it at once; unknown corners are ignored).
    void _create_floating_pill();
    void _toggle_floating_pill(bool enabled);
    void _set_pill_corner(const std::string& corner);
    void _set_pill_listening(bool active);
    void _set_pill_response_pending(bool active);
    FloatingPill* floating_pill() const;
    // Voice in and speech out: the listener, the status line, the stop commands.
    VoiceController& voice() { return *voice_; }

    // The main loop, for callbacks that run only while the controller lives. Any thread.
    Dispatcher& dispatcher() { return self_; }
    const HotkeyMatchers& hotkey_matchers() const { return matchers_; }
    AskSurfaces& surfaces() { return *surfaces_; }
    CompactPanel* compact_panel() const;

    // The expanded workspace: shown, or built the first time (compact "Expanded" button, the
    // default view, the hotkey while it is the current view).
    void _show_expanded_panel();
    ExpandedWorkspace* expanded_workspace() const;

    // The detail page of a saved build (the Squad feed opens a build attachment's copy here).
    void _open_saved_build(const json& entry, bool editing = false);
    // The history and bookmarks views of the workspace: open, or back to the page before.
    void _toggle_expanded_history();
    void _toggle_expanded_bookmarks();
    SavedBuildsLibrary& saved_builds() { return *saved_builds_; }
    AnswerFeedback& answer_feedback() { return *feedback_; }
    json settings;
    // The stored text size and capture monitor, or their defaults when absent.
    json font_size_setting() const;
    json capture_monitor_setting() const;
    json entitlements;
    std::string hotkey_combo;
    std::string accent_color;

    QPointer<QWidget> root;
    QPointer<QWidget> panel;
    QPointer<QWidget> expanded_panel;

    std::string detected_game;
    std::string _last_known_game;

    // conversation_history, _conversation_archive, _history_conversation_id, _last_qa,
    // _answer_generation, _answer_in_flight, _answer_cancel_event and the active answer bubble
    // and thread; changed only on the main thread.
    ConversationState conversation;

    // Which squad and game the Squad page shows; the saved builds library writes it too.
    SquadFeedState squad_feed_state;

    AskPipeline& pipeline() { return *pipeline_; }
    // The watchdog's main-loop side (the expanded workspace is watched through it too).
    FreezeWatchdogLoop& freeze_watchdog() { return *watchdog_; }

  private:
    void build_panel(bool hidden);
    AskTabActions ask_actions();
    // The Codex tab in either host (expanded: the workspace's page).
    QWidget* _build_codex_tab(QWidget* host, bool expanded);
    ReopenContext reopen_context();
    HistoryBrowser* build_history_page(QWidget* parent, std::function<void()> on_done);
    BookmarksBrowser* build_bookmarks_page(QWidget* parent, std::function<void()> on_done);
    ScreenshotPreviewContext screenshot_preview_context();

    CompanionAppParts parts_;
    OwnerLink<CompanionApp> self_;
    HotkeyMatchers matchers_;
    std::unique_ptr<platform::GlobalKeyboardListener> keyboard_listener_;
    std::unique_ptr<AskSurfaces> surfaces_;
    std::unique_ptr<ToastPresenter> toasts_;
    std::unique_ptr<ScreenshotPreview> screenshot_preview_;
    std::unique_ptr<FullscreenHint> fullscreen_hint_;
    std::unique_ptr<PanelAskContext> ask_context_;
    std::unique_ptr<AskPipeline> pipeline_;
    std::unique_ptr<SavedBuildsLibrary> saved_builds_;
    std::unique_ptr<AnswerFeedback> feedback_;
    // Declared in this order so the detection, which uses the artwork, goes first.
    std::unique_ptr<GameArtwork> artwork_;
    std::unique_ptr<GameDetection> game_detection_;
    std::unique_ptr<SystemStatsLoop> stats_loop_;
    std::unique_ptr<TrayIcon> tray_icon_;
    std::unique_ptr<FreezeWatchdogLoop> watchdog_;
    std::unique_ptr<UpdateFlow> update_flow_;
    std::unique_ptr<SquadScreens> squad_screens_;
    bool building_panel_ = false;
    bool building_expanded_ = false;
    // The workspace is the view the hotkey brings back until the player returns to compact.
    bool expanded_current_ = false;
    // The context card opened over the compact panel by its game button.
    QPointer<ContextCard> compact_context_card_;
    std::unique_ptr<OnboardingOffer> onboarding_;
    QPointer<ProductTour> tour_;
    QPointer<QWidget> sign_in_dialog_;
    std::unique_ptr<AnswerSpeechOutput> answer_speech_;
    std::unique_ptr<CodexSpeechOutput> codex_speech_;
    std::unique_ptr<LauncherState> launcher_state_;
    std::unique_ptr<VoiceController> voice_;
    QPointer<FloatingPill> pill_;
};

}  // namespace corvale
