/*
 * Builds and runs the desktop companion: the constructor creates the services and joins them with
 * callbacks, and run() starts the listeners and timers before entering the Qt loop. Requests from
 * the hotkey, the tray icon or the floating pill reach the main loop through self_ and end in
 * show_overlay(), which picks the compact panel or the expanded workspace and builds either one on
 * first use. Both views share the settings, conversation, entitlements and detected game held
 * here, and callbacks such as accent and detected_game read the member when called, so a change
 * needs no rewiring. Creation order matters, because some services take pointers or references to
 * earlier ones.
 */
#include "ui/app/companion_app.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>

#include "core/app/freeze_watchdog.h"
#include "core/app/json_store.h"
#include "core/app/settings_store.h"
#include "core/app/shortcut.h"
#include "core/app/store_writer.h"
#include "core/codex/codex_store.h"
#include "core/game/game_profiles.h"
#include "core/launcher/launcher_position.h"
#include "core/panel/panel_geometry.h"
#include "core/services/auth_client.h"
#include "core/services/cancel_signal.h"
#include "core/update/update_check.h"
#include "platform/browser_choice.h"
#include "platform/desktop_shortcut.h"
#include "platform/process_info.h"
#include "platform/process_start.h"
#include "platform/window_utils.h"
#include "ui/app/freeze_watchdog_loop.h"
#include "ui/app/quit_signals.h"
#include "ui/app/widget_guard.h"
#include "ui/builds/saved_builds_library.h"
#include "ui/capture/screenshot_preview.h"
#include "ui/codex/codex_reader.h"
#include "ui/codex/codex_workspace.h"
#include "ui/components/compact_shell.h"
#include "ui/components/ui_scale.h"
#include "ui/components/window_activation.h"
#include "ui/conversation/answer_feedback.h"
#include "ui/conversation/ask_pipeline.h"
#include "ui/conversation/message_bookmark.h"
#include "ui/dialogs/login_dialog.h"
#include "ui/dialogs/prompts.h"
#include "ui/dialogs/toasts.h"
#include "ui/game/fullscreen_hint.h"
#include "ui/game/game_artwork.h"
#include "ui/game/game_detection.h"
#include "ui/game/screenshot.h"
#include "ui/game/system_stats_loop.h"
#include "ui/history/bookmarks_browser.h"
#include "ui/history/history_browser.h"
#include "ui/history/reopen.h"
#include "ui/launcher/floating_pill.h"
#include "ui/panel/active_surface.h"
#include "ui/panel/ask_surfaces.h"
#include "ui/panel/ask_tab.h"
#include "ui/panel/compact_panel.h"
#include "ui/panel/composer.h"
#include "ui/panel/panel_probe.h"
#include "ui/settings/onboarding_offer.h"
#include "ui/settings/ondrel_onboarding.h"
#include "ui/settings/settings_screens.h"
#include "ui/squad/squad_screens.h"
#include "ui/tour/product_tour.h"
#include "ui/tray/tray_icon.h"
#include "ui/update/update_flow.h"
#include "ui/voice/speech_outputs.h"
#include "ui/voice/voice_controller.h"
#include "ui/workspace/context_card.h"
#include "ui/workspace/expanded_workspace.h"

namespace corvale {

namespace {

// Gives the stored text, or the fallback when the key is missing or holds another JSON type. With
// "accent": 5 in the document the caller gets the fallback instead of an exception from get().
std::string string_setting(const json& settings, const char* key, std::string_view fallback) {
    const auto found = settings.find(key);
    if (found != settings.end() && found->is_string())
        return found->get<std::string>();
    return std::string(fallback);
}

// Only a real JSON boolean counts. A stored 1 or "true" is treated like a missing key and gives
// the fallback, so the result for a damaged setting depends on the default each caller passes.
bool bool_setting(const json& settings, const char* key, bool fallback) {
    const auto found = settings.find(key);
    if (found != settings.end() && found->is_boolean())
        return found->get<bool>();
    return fallback;
}

// The result is an error text, so an empty optional means success. The clipboard pointer is tested
// first because the failure is reported to the caller as a message.
std::optional<std::string> set_clipboard_text(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return std::string("no clipboard is available");
    clipboard->setText(QString::fromStdString(text));
    return std::nullopt;
}

// The account document the splash fetched, else a fresh fetch, else an empty document.
json initial_entitlements() {
    if (auto cached = auth_client::get_cached_entitlements())
        return *cached;
    if (auto fetched = auth_client::fetch_entitlements())
        return *fetched;
    // An empty object rather than null, so lookups such as display_name find no key and take their
    // fallback when there is neither a cached nor a fetched document.
    return json::object();
}

// Two minutes: 120000 / 1000 = 120 seconds. run() uses it for the first refresh and
// _refresh_account() for each one after that.
constexpr int ACCOUNT_REFRESH_INTERVAL_MS = 120000;

// The pipeline's view of the launcher's waiting state.
class AppLauncherState final : public LauncherState {
  public:
    explicit AppLauncherState(CompanionApp& app) : app_(app) {}
    // Called through the LauncherState interface given to the ask context. It passes the flag to
    // the app, which hands it on to the voice controller, so the pipeline needs to know neither of
    // them.
    void _set_pill_response_pending(bool pending) override {
        app_._set_pill_response_pending(pending);
    }

  private:
    // Not owned. The app holds this object in launcher_state_, so the reference stays valid for as
    // long as the object exists.
    CompanionApp& app_;
};

// Builds the link that delayed and worker results use to get back to the app. The QPointer becomes
// null when the app is destroyed, so the lookup then yields an empty pointer instead of a dangling
// one. A null main_loop selects Qt's own loop. The pointer is taken by value, so the constructor's
// parts_.main_loop keeps its value for the services created later.
OwnerLink<CompanionApp> link_on(std::shared_ptr<const Dispatcher> main_loop, CompanionApp* owner) {
    return OwnerLink<CompanionApp>(
        main_loop ? std::move(main_loop) : qt_main_loop(),
        [guard = QPointer<CompanionApp>(owner)]() -> std::shared_ptr<CompanionApp> {
            if (guard.isNull())
                return {};
            // The deleter does nothing because the app is owned elsewhere. With the default
            // deleter, the first task to finish would delete the app. It also means that holding
            // this pointer does not keep the app alive.
            return std::shared_ptr<CompanionApp>(guard.data(), [](CompanionApp*) {});
        });
}

}  // namespace

// Returns the stored JSON as it is, without checking its type; only a missing key gives
// BASE_UI_TEXT_SIZE. Whoever uses the value has to cope with something that is not a number.
json CompanionApp::font_size_setting() const {
    const auto found = settings.find("font_size");
    return found != settings.end() ? *found : json(BASE_UI_TEXT_SIZE);
}

// Also unchecked: the stored choice is passed on in whatever JSON form it has, and "auto" stands
// in only when the key is absent.
json CompanionApp::capture_monitor_setting() const {
    const auto found = settings.find("capture_monitor");
    return found != settings.end() ? *found : json("auto");
}

// self_ is made from parts_.main_loop, so parts_ must be initialized before it; C++ follows the
// order of declaration in the class, not the order of this list. The body then creates the
// services. Many callbacks name services that do not exist yet, which works as long as nothing
// calls them before the constructor has reached that service.
CompanionApp::CompanionApp(CompanionAppParts parts)
    : settings(load_settings()),
      entitlements(initial_entitlements()),
      parts_(std::move(parts)),
      self_(link_on(parts_.main_loop, this)),
      matchers_([this] { on_hotkey(); }) {
    // A hotkey that is not a string cannot parse, so it falls back to the default.
    hotkey_combo = string_setting(settings, "hotkey", "");
    accent_color = string_setting(settings, "accent", ACCENT);
    // Every logical size and font goes through this one scale.
    set_ui_scale(_ui_scale_for_text_size(font_size_setting()));
    // This window is never shown. It gives dialogs something to belong to when neither panel
    // exists, and run() gives it a native window for the watchdog.
    auto* hidden_root = new QWidget();
    hidden_root->setObjectName("companion_root");
    hidden_root->setWindowTitle("Corvale");
    root = hidden_root;

    // The callbacks return references to, or copies of, the app's own members at the moment of the
    // call. Clearing the conversation or changing the accent is therefore seen by the surfaces
    // without telling them.
    AskSurfacesContext surfaces_ctx;
    surfaces_ctx.conversation_archive = [this]() -> const json& {
        return conversation._conversation_archive;
    };
    surfaces_ctx.conversation_history = [this]() -> const json& {
        return conversation.conversation_history;
    };
    surfaces_ctx.answer_in_flight = [this] { return conversation._answer_in_flight; };
    surfaces_ctx.last_qa = [this]() -> const std::optional<json>& { return conversation._last_qa; };
    surfaces_ctx.detected_game = [this] { return detected_game; };
    surfaces_ctx.accent = [this] { return accent_color; };
    surfaces_ctx.store_screen_choice = [](const std::string& game, bool flag) {
        save_profile(game, json{{"default_include_screen", flag}});
    };
    // Runs when the screen choice changes and brings the workspace summary, the open context card
    // and the screenshot preview into line with it. Each is tested first: the two views are
    // optional, and screenshot_preview_ is created only after surfaces_.
    surfaces_ctx.refresh_expanded_capture = [this] {
        if (ExpandedWorkspace* ws = expanded_workspace())
            ws->_refresh_expanded_session_summary();
        if (compact_context_card_)
            compact_context_card_->refresh_session(surfaces_->screen_capture_enabled());
        if (screenshot_preview_)
            screenshot_preview_->screen_toggle_changed(surfaces_->screen_capture_enabled());
    };
    surfaces_ctx.show_toast = [this](const QString& text) { _show_toast(text); };
    surfaces_ctx.set_clipboard = set_clipboard_text;
    surfaces_ = std::make_unique<AskSurfaces>(std::move(surfaces_ctx));
    screenshot_preview_ = std::make_unique<ScreenshotPreview>(screenshot_preview_context());
    fullscreen_hint_ = std::make_unique<FullscreenHint>(FullscreenHintContext{
        {},
        [](const std::string& game) { return get_profile(game); },
        [](const std::string& game, const json& keys) { save_profile(game, keys); },
        [this](const QString& text) { _show_toast(text); },
    });
    // _show_toast() uses this object without a test, so no callback that shows a toast may run
    // before this line. The host is chosen again for each toast, because either window may have
    // come or gone since the last one.
    toasts_ = std::make_unique<ToastPresenter>(
        [this]() -> QWidget* { return choose_toast_host(expanded_panel.data(), panel.data()); },
        [this] { return accent_color; });
    answer_speech_ = std::make_unique<AnswerSpeechOutput>();
    codex_speech_ = std::make_unique<CodexSpeechOutput>();
    launcher_state_ = std::make_unique<AppLauncherState>(*this);
    // The speech output and the launcher state go in as raw pointers taken here, so both have to
    // be created above this statement and have to live as long as ask_context_ uses them.
    // *surfaces_ is also dereferenced here and must already exist.
    ask_context_ = std::make_unique<PanelAskContext>(PanelAskContextParts{
        conversation,
        settings,
        *surfaces_,
        [this] { return detected_game; },
        [this] { return _panel_expanded(); },
        [this](bool expanded) { _resize_panel(expanded); },
        [this](const std::string& text) { _show_toast(QString::fromStdString(text)); },
        [this](bool flag) { _set_interrupt_available(flag); },
        [](const std::string& game, bool flag) {
            save_profile(game, json{{"default_include_screen", flag}});
        },
        // The monitor setting is read here, on the main thread; the worker gets a copy.
        [this]() -> ScreenshotCapture {
            const json monitor = capture_monitor_setting();
            return screenshot_preview_->capture_for_question(monitor);
        },
        default_api_context(),
        config().HISTORY_FILE,
        config().BOOKMARKS_FILE,
        [this] { return accent_color; },
        answer_speech_.get(),
        launcher_state_.get(),
    });
    // Dereferences ask_context_, so it can only come after it. Callbacks created earlier, such as
    // the screenshot preview's send_question, look pipeline_ up when they run and not when they
    // are made.
    pipeline_ = std::make_unique<AskPipeline>(*ask_context_);
    SavedBuildsContext builds_ctx;
    builds_ctx.last_qa = [this]() -> const std::optional<json>& { return conversation._last_qa; };
    builds_ctx.detected_game = [this] { return detected_game; };
    builds_ctx.accent = [this] { return accent_color; };
    builds_ctx.font_size = [this] { return font_size_setting(); };
    builds_ctx.workspace = [this] { return expanded_workspace(); };
    builds_ctx.show_workspace = [this] { _show_expanded_panel(); };
    builds_ctx.compact_panel = [this]() -> QWidget* { return panel.data(); };
    builds_ctx.root = [this]() -> QWidget* { return root.data(); };
    builds_ctx.open_compact_chat = [this] {
        if (CompactPanel* p = compact_panel())
            p->select_page("Chat");
    };
    builds_ctx.show_toast = [this](const std::string& text) {
        _show_toast(QString::fromStdString(text));
    };
    // The save button lives on whichever chat surface is active, so it is looked up at each call.
    // Without an active surface the change is dropped.
    builds_ctx.set_save_button = [this](const std::string& text, bool enabled) {
        if (AskSurface* s = ask_context_->active_surface())
            s->set_save_build(text, enabled);
    };
    builds_ctx.set_clipboard = [](const std::string& text) { (void)set_clipboard_text(text); };
    // The workspace's chat column sets the width; 600 is used while there is no workspace to ask.
    builds_ctx.chat_width = [this] {
        ExpandedWorkspace* ws = expanded_workspace();
        return ws != nullptr ? ws->ask_width() : 600;
    };
    builds_ctx.api = [] { return default_api_context(); };
    // The same feed state is given to the squad screens below, so saved builds and squad pages
    // work on one set of data.
    builds_ctx.squad_state = &squad_feed_state;
    saved_builds_ = std::make_unique<SavedBuildsLibrary>(std::move(builds_ctx));
    AnswerFeedbackContext feedback_ctx;
    feedback_ctx.last_qa = [this]() -> const std::optional<json>& { return conversation._last_qa; };
    feedback_ctx.surface = [this] { return ask_context_->active_surface(); };
    feedback_ctx.status_label = [this]() -> QLabel* {
        return surfaces_->active().feedback_status_label.data();
    };
    // The workspace comes first whenever it exists, even while hidden. With neither window built
    // the parent is null.
    feedback_ctx.dialog_parent = [this]() -> QWidget* {
        return expanded_panel ? expanded_panel.data() : panel.data();
    };
    feedback_ctx.font_size = [this] { return font_size_setting(); };
    feedback_ctx.accent = [this] { return accent_color; };
    feedback_ctx.show_toast = [this](const std::string& text) {
        _show_toast(QString::fromStdString(text));
    };
    feedback_ctx.api = [] { return default_api_context(); };
    feedback_ = std::make_unique<AnswerFeedback>(std::move(feedback_ctx));
    VoiceControllerContext voice_ctx;
    voice_ctx.settings = [this]() -> json& { return settings; };
    voice_ctx.answer_in_flight = [this] { return conversation._answer_in_flight; };
    voice_ctx.interrupt_answer = [this] { pipeline_->interrupt_answer(); };
    // True when either view exists and is visible. The existence test stands before isVisible()
    // because the pointers are null until a window is built and again after it is deleted.
    voice_ctx.overlay_visible = [this] {
        return (_safe_winfo_exists(panel) && panel->isVisible()) ||
               (_safe_winfo_exists(expanded_panel) && expanded_panel->isVisible());
    };
    voice_ctx.show_overlay = [this](bool hidden) { show_overlay(false, hidden); };
    // Makes a new list at each call, one entry per registered chat surface, so surfaces built
    // later are included. A widget that is already gone appears as a null pointer, and its place
    // in the entry is kept.
    voice_ctx.surfaces = [this] {
        std::vector<VoiceSurfaceWidgets> widgets;
        for (const auto& [name, record] : surfaces_->_chat_surfaces())
            widgets.push_back({record.voice_status_frame.data(), record.voice_status_label.data(),
                               record.voice_input_btn.data()});
        return widgets;
    };
    voice_ctx.question_entry = [this]() -> QWidget* {
        return surfaces_->active().question_entry.data();
    };
    voice_ctx.submit_question = [this] { pipeline_->submit_question(); };
    voice_ctx.show_toast = [this](const QString& text) { _show_toast(text); };
    voice_ctx.set_interrupt_available = [this](bool flag) { _set_interrupt_available(flag); };
    voice_ctx.launcher = [this] { return pill_.data(); };
    voice_ctx.main_loop = parts_.main_loop;
    // Voice input and speech control handed in through parts_ win; otherwise the installed ones
    // are used. ask_actions() and the pill make the same choice for speech, so all of them ask the
    // same control whether it is speaking.
    voice_ = std::make_unique<VoiceController>(
        std::move(voice_ctx), parts_.voice_input ? parts_.voice_input : installed_voice_input(),
        parts_.speech ? *parts_.speech : program_speech_control());
    artwork_ = std::make_unique<GameArtwork>();
    // Detection works with both names: show_overlay() copies _last_known_game into detected_game,
    // the game a question is about. The other callbacks clear the conversation and refresh the
    // labels of whichever views exist at that moment.
    game_detection_ = std::make_unique<GameDetection>(
        GameDetectionContext{
            settings,
            detected_game,
            _last_known_game,
            *artwork_,
            [this] { pipeline_->_clear_conversation(); },
            [this] {
                if (CompactPanel* p = compact_panel())
                    p->refresh_game_button();
            },
            [this](const std::string& game) {
                if (ExpandedWorkspace* ws = expanded_workspace())
                    ws->set_game_label(game);
            },
            [this] {
                if (ExpandedWorkspace* ws = expanded_workspace())
                    ws->refresh_capture_hint();
            },
        },
        parts_.foreground ? *parts_.foreground : platform_foreground_probe(), parts_.main_loop);
    // The last callback tells the loop whether a compact panel exists. build_panel() starts the
    // loop once the panel is there, since the strip it fills belongs to that panel's chat tab.
    stats_loop_ = std::make_unique<SystemStatsLoop>(
        settings, [this] { save_settings(settings); },
        [this] { return compact_panel() != nullptr; });
    // An open context card follows the readout's refreshes.
    stats_loop_->set_footprint_observer([this](const QString& line) {
        if (compact_context_card_)
            compact_context_card_->set_footprint(line);
        if (ExpandedWorkspace* ws = expanded_workspace(); ws != nullptr && ws->context_card())
            ws->context_card()->set_footprint(line);
    });
    PanelProbe::start_if_requested(
        this, [this]() -> QWidget* { return panel.data(); }, *surfaces_,
        [this]() -> QWidget* { return expanded_panel.data(); });
    // Created now but started only in run(). build_panel() and _show_expanded_panel() register
    // their windows with it without a test, so it must exist before either can run.
    watchdog_ = std::make_unique<FreezeWatchdogLoop>();

    UpdateContext update_ctx;
    update_ctx.website_url = config().WEBSITE_URL;
    update_ctx.check = [] { return check_for_update(); };
    update_ctx.font_size = [this] { return font_size_setting(); };
    update_ctx.accent = [this] { return accent_color; };
    update_ctx.owner_window = [this]() -> QWidget* {
        if (_safe_winfo_exists(expanded_panel))
            return expanded_panel.data();
        return _safe_winfo_exists(panel) ? panel.data() : nullptr;
    };
    // The release installer ships the installed-build marker beside the program.
    update_ctx.is_installed_build = [] {
        return platform::is_installed_build(platform::executable_path());
    };
    update_ctx.open_url = [this](const std::string& url) { _open_url(url); };
    std::error_code temp_error;
    // The overload with an error code does not throw. When no temporary folder can be found the
    // path is empty, and construction of the app goes on.
    update_ctx.download_folder = std::filesystem::temp_directory_path(temp_error);
    update_ctx.start_installer = platform::start_detached_process;
    update_ctx.shutdown_for_update = [this] { _shutdown_for_update(); };
    update_ctx.main_loop = parts_.main_loop;
    update_flow_ = std::make_unique<UpdateFlow>(std::move(update_ctx));
    onboarding_ = std::make_unique<OnboardingOffer>(OnboardingOfferContext{
        [this]() -> json& { return settings; },
        [this] { save_settings(settings); },
        [this]() -> json& { return entitlements; },
        [] {
            // Seconds as a double, so parts of a second are kept: 1500 ms after the clock's epoch
            // gives 1.5.
            return std::chrono::duration<double>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        },
        [this](int delay_ms, std::function<void()> on_saved, std::function<void()> on_skip) {
            // The window is chosen when the delay has passed, not when the offer is scheduled, so
            // a panel closed in between is not used. A visible workspace wins over a visible
            // compact panel, and over stays null when neither shows. The two callbacks are
            // captured by value because the call that supplied them has returned by then.
            self_.post_after(delay_ms, [on_saved, on_skip](CompanionApp& app) {
                QWidget* over = nullptr;
                if (_safe_winfo_exists(app.expanded_panel) && app.expanded_panel->isVisible())
                    over = app.expanded_panel.data();
                else if (_safe_winfo_exists(app.panel) && app.panel->isVisible())
                    over = app.panel.data();
                ondrel_onboarding::show(
                    over, app.accent_color,
                    [](const std::vector<std::string>& games, const std::string& playstyle,
                       const std::string& style) {
                        return auth_client::complete_memory_onboarding(games, playstyle, style);
                    },
                    on_saved, on_skip);
            });
        },
    });
    SquadScreensContext squad;
    squad.state = &squad_feed_state;
    squad.api = default_api_context();
    squad.detected_game = [this] { return detected_game; };
    squad.display_name = [this] { return string_setting(entitlements, "display_name", ""); };
    squad.accent = [this] { return accent_color; };
    // Gives the newest turn. The empty case is handled first, since back() on an empty array is
    // undefined, and a conversation that is not an array also counts as having no turn.
    squad.last_turn = [this]() -> std::optional<json> {
        const json& turns = conversation.conversation_history;
        if (!turns.is_array() || turns.empty())
            return std::nullopt;
        return turns.back();
    };
    // The monitor setting is read here, on the main thread; the worker gets a copy.
    squad.screenshot_capture = [this]() -> SquadScreenshotCapture {
        const json monitor = capture_monitor_setting();
        return [monitor] { return capture_screenshot_b64(monitor); };
    };
    squad.show_toast = [this](const QString& text) { _show_toast(text); };
    squad.ask_confirmation = [this](const QString& title, const QString& message, QWidget* parent) {
        PromptStyle style;
        style.accent = accent_color;
        // contains() comes first because operator[] on a mutable JSON object would insert a null
        // font_size, which the next save would then store. Without the key, the prompt keeps its
        // own default size.
        if (settings.contains("font_size"))
            style.font_size = settings["font_size"];
        return _ask_confirmation(title, message, parent != nullptr ? parent : root.data(), style);
    };
    squad.workspace = [this] { return expanded_workspace(); };
    squad.show_expanded = [this] { _show_expanded_panel(); };
    squad.root = [this]() -> QWidget* { return root.data(); };
    squad.open_saved_build = [this](const json& entry) { _open_saved_build(entry, false); };
    squad.reader.speech = codex_speech_.get();
    squad.reader.open_url = [this](const QUrl& url) { _open_url(url.toString().toStdString()); };
    squad_screens_ = std::make_unique<SquadScreens>(std::move(squad));

    // What the settings screen changed about the launcher, applied to the running one: shown or
    // gone, its style, and a corner picked there (which places it on the primary monitor).
    apply_launcher_settings = [this] {
        // Compares the wanted state with whether a pill exists. With the setting false and a pill
        // on screen, false != true, so the toggle removes it. When they agree, only the style and
        // corner of an existing pill are left to apply.
        const bool enabled = bool_setting(settings, "floating_pill_enabled", true);
        if (enabled != (floating_pill() != nullptr)) {
            _toggle_floating_pill(enabled);
            return;
        }
        FloatingPill* pill = floating_pill();
        if (pill == nullptr)
            return;
        pill->apply_style(string_setting(settings, "pill_style", ""));
        const std::string corner = string_setting(settings, "pill_anchor", "");
        // Moves the pill only for a known corner that differs from its present one. Without the
        // second test any other launcher change would go through _set_pill_corner(), which also
        // resets the stored monitor to the fallback.
        if (launcher::anchor_from_value(corner) && corner != launcher::anchor_value(pill->anchor()))
            _set_pill_corner(corner);
    };
    // Kept in a member like apply_launcher_settings. settings_context() tests both before calling
    // them, so a settings screen works whether or not they are set.
    set_wake_listening = [this](bool on) { voice().apply_wake_enabled(on); };
}

// The order follows who uses whom. The key listener stops first so that no hotkey arrives during
// teardown. Voice goes before the pill it looks up as its launcher, and detection before the
// artwork object it was given. The windows go last. Deleting through data() is harmless for a
// window that was never built, since deleting null does nothing.
CompanionApp::~CompanionApp() {
    if (keyboard_listener_)
        keyboard_listener_->stop();
    voice_.reset();
    delete pill_.data();
    stats_loop_.reset();
    screenshot_preview_.reset();
    game_detection_.reset();
    artwork_.reset();
    pipeline_.reset();
    delete expanded_panel.data();
    delete panel.data();
    delete root.data();
}

// The matchers call this from the key listener's thread, where widgets must not be touched, so the
// work is posted to the main loop. If the app is gone by then, the link has no app to hand to the
// task.
void CompanionApp::on_hotkey() {
    self_.post([](CompanionApp& app) { app._show_from_hotkey(); });
}

void CompanionApp::_show_from_hotkey() {
    // Read while the game still has the foreground; the panel shows either way.
    const bool exclusive = fullscreen_hint_->foreground_exclusive();
    show_overlay();
    // Comes after show_overlay() because that call may change detected_game to the last known
    // game, and the hint has to be given for that name.
    if (exclusive)
        fullscreen_hint_->hint_once(detected_game);
}

// rebuild() returns the combination really in use, which differs from the request when the text
// cannot be parsed. Writing it back means the hint in the panel and the saved setting show the key
// that works.
void CompanionApp::_rebuild_hotkey() {
    hotkey_combo = matchers_.rebuild(hotkey_combo);
}

// The hotkey and accent live in members of their own and are copied into the document here. Other
// settings are changed in the document directly and only need saving.
void CompanionApp::_save_current_settings() {
    settings["hotkey"] = hotkey_combo;
    settings["accent"] = accent_color;
    save_settings(settings);
}

// Entry point for showing the program. A plain call returns to the workspace if it was the current
// view, then to an existing compact panel, then to the workspace if it exists or is the default,
// and only then builds a compact panel. prefer_compact passes over both workspace steps. hidden
// builds the compact panel without showing it and does nothing if there already is one.
void CompanionApp::show_overlay(bool prefer_compact, bool hidden) {
    // Taken before any work so that the reported paint time covers the whole request. The steady
    // clock keeps a change of the system time from distorting it.
    const long long started_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
    // 1. The game the next question is about.
    if (bool_setting(settings, "auto_detect_game_enabled", true))
        detected_game = _last_known_game;
    else if (detected_game.empty())
        detected_game = "General";

    // While the workspace is the current view, it is the one shown again.
    if (!prefer_compact && !hidden && expanded_current_ && expanded_workspace() != nullptr) {
        _show_expanded_panel();
        return;
    }
    // Leaving the workspace on purpose clears the flag. Otherwise the next plain hotkey press
    // would go back to the workspace instead of to this panel.
    if (prefer_compact)
        expanded_current_ = false;

    // 2. An existing panel is only shown again, never rebuilt.
    if (CompactPanel* existing = compact_panel()) {
        if (hidden)
            return;
        report_panel_paint_if_requested(existing->shell(), started_ns, "shown again");
        existing->show();
        existing->raise();
        game_detection_->_refresh_detect_hint();
        _focus_panel();
        // A page builder runs once per panel, so a Squad page that was left open still has its old
        // contents when the panel returns. The refresh callback may be unset, hence the test
        // before the call.
        if (existing->selected_page() == "Squad" && existing->squad_refresh())
            existing->squad_refresh()();
        // The reply is not used; like every fetch, a 401 ends the sign-in.
        spawn_worker("corvale-account-refresh", [] { (void)auth_client::fetch_entitlements(); });
        return;
    }

    // 3. The workspace when it exists or is the default view.
    if (!hidden && !prefer_compact &&
        (expanded_workspace() != nullptr ||
         string_setting(settings, "default_panel_view", "compact") == "expanded")) {
        _show_expanded_panel();
        return;
    }

    // 4. One build at a time.
    if (building_panel_) {
        // The panel member is set only after the CompactPanel constructor returns, so during a
        // build compact_panel() still gives null. A second request arriving in that time would
        // pass step 2 and build another panel; the flag turns it away here and leaves a log entry.
        _log_freeze_diagnostic(std::string(PANEL_REENTRY_DIAGNOSTIC));
        return;
    }
    building_panel_ = true;
    try {
        build_panel(hidden);
        if (CompactPanel* built = compact_panel(); built != nullptr && !hidden)
            report_panel_paint_if_requested(built->shell(), started_ns, "first build");
    } catch (...) {
        // The flag must be cleared on failure too. If it stayed set, later requests reaching step
        // 4 would be turned away and no compact panel could be built again in this run.
        building_panel_ = false;
        throw;
    }
    building_panel_ = false;
}

// Fills the panel's callbacks, constructs it, then registers and shows it. Called only from
// show_overlay(), which holds building_panel_ meanwhile and has made sure that no compact panel
// exists.
void CompanionApp::build_panel(bool hidden) {
    // Read once and copied into build_chat, so the chat tab starts with the profile of the game
    // detected when the build began.
    const json profile = get_profile(detected_game);
    CompactPanelContext ctx;
    ctx.settings = [this]() -> json& { return settings; };
    ctx.save_settings = [this] { save_settings(settings); };
    ctx.accent = [this] { return accent_color; };
    ctx.hotkey_display = [this] { return format_hotkey_display(hotkey_combo); };
    ctx.detected_game = [this] { return detected_game; };
    ctx.hide_overlay = [this] { hide_overlay(); };
    ctx.open_expanded = [this] { _show_expanded_panel(); };
    ctx.toggle_context_card = [this] {
        if (CompactPanel* p = compact_panel())
            toggle_context_card(compact_context_card_, p->shell(), 52, detected_game,
                                surfaces_->screen_capture_enabled());
        // The toggle may just have opened or closed the card, so the pointer is tested again. A
        // new card gets the present footprint line at once and does not wait for the observer's
        // next refresh.
        if (compact_context_card_)
            compact_context_card_->set_footprint(stats_loop_->footprint_line());
    };
    ctx.build_chat = [this, profile](QWidget* host) {
        _build_ask_tab(host, profile, *surfaces_, ask_actions(), PANEL_WIDTH);
        // Has to follow _build_ask_tab(): the last answer's diagrams need the new surface to be
        // there before they can be put into it.
        ask_context_->panel_diagrams().surface_built(conversation._last_qa);
    };
    ctx.layout_width_changed = [this](int width) { surfaces_->set_compact_width(width); };
    ctx.start_product_tour = [this] { _start_product_tour(); };
    ctx.build_settings_pane = [this](QWidget* pane) {
        new SettingsScreens(pane, settings_context(), [this] { _toggle_compact_settings(); });
    };
    ctx.resize_finished = [this] { surfaces_->_update_compact_chat_scrollbar(); };
    // The returned function is empty, so this page has nothing to run when it is visited again.
    // History and Bookmarks below return one that renders their list anew.
    ctx.page_builders["Codex"] = [this](QWidget* page) {
        _build_codex_tab(page, false);
        return std::function<void()>();
    };
    ctx.page_builders["Builds"] = [this](QWidget* page) -> std::function<void()> {
        saved_builds_->_build_saved_builds_tab(page, true);
        return {};
    };
    // Built once per panel: each later visit reads the store again.
    ctx.page_builders["History"] = [this](QWidget* page) -> std::function<void()> {
        QPointer<HistoryBrowser> browser = build_history_page(page, [this] {
            if (CompactPanel* p = compact_panel())
                p->select_page("Chat");
        });
        // Held by QPointer because the panel may keep this refresh function longer than the
        // browser lives; after the browser is deleted the call does nothing.
        return [browser] {
            if (browser)
                browser->render_list();
        };
    };
    ctx.page_builders["Bookmarks"] = [this](QWidget* page) -> std::function<void()> {
        QPointer<BookmarksBrowser> browser = build_bookmarks_page(page, [this] {
            if (CompactPanel* p = compact_panel())
                p->select_page("Chat");
        });
        return [browser] {
            if (browser)
                browser->render_list();
        };
    };
    ctx.page_builders["Squad"] = squad_screens_->compact_page_builder();
    // Callbacks that run inside this constructor still get null from compact_panel(), as the
    // member is assigned on the next line. That is one reason why they test the pointer.
    auto* built = new CompactPanel(std::move(ctx), hidden);
    panel = built;
    watchdog_->watch_window("panel", built);
    // The strip was attached while the panel was being built; now the loop may fill it.
    stats_loop_->_start_stats_loop();
    // A hidden build ends here, registered with the watchdog and with the stats loop started but
    // without taking focus. A later show_overlay() finds the panel and only has to show it.
    if (hidden)
        return;
    built->show();
    if (QWidget* entry = surfaces_->active().question_entry)
        entry->setFocus(Qt::OtherFocusReason);
    _focus_panel();
}

// Builds the Codex page for either view. Both share the codex speech output and the link opener.
// They differ in the reader height, set only for the workspace, and in the last argument, which is
// true for the compact panel.
QWidget* CompanionApp::_build_codex_tab(QWidget* host, bool expanded) {
    codex::CodexWorkspaceContext c;
    c.reader.speech = codex_speech_.get();
    c.reader.open_url = [this](const QUrl& url) { _open_url(url.toString().toStdString()); };
    c.detected_game = [this] { return detected_game; };
    c.accent = [this] { return accent_color; };
    c.font_size = [this] { return font_size_setting(); };
    c.show_toast = [this](const QString& text) { _show_toast(text); };
    c.dialog_owner = [this]() -> QWidget* {
        return expanded_panel ? expanded_panel.data() : root.data();
    };
    if (expanded)
        c.reader_height = [this] {
            QWidget* content =
                expanded_panel ? expanded_panel->findChild<QWidget*>("expanded_content") : nullptr;
            // Takes the content height less a margin, but not below a minimum. If scaled() leaves
            // numbers as they are, a content height of 900 gives max(480, 864) = 864, and 500
            // gives max(480, 464) = 480. Without the content widget, as before expanded_panel is
            // assigned, the fixed 620 is used.
            return content != nullptr ? std::max(scaled(480), content->height() - scaled(36))
                                      : scaled(620);
        };
    return codex::_build_codex_tab(host, std::move(c), !expanded);
}

ScreenshotPreviewContext CompanionApp::screenshot_preview_context() {
    ScreenshotPreviewContext c;
    c.screen_on = [this] { return surfaces_->screen_capture_enabled(); };
    c.capture_monitor = [this] { return capture_monitor_setting(); };
    c.always_preview = [this] {
        const json profile = get_profile(detected_game);
        const auto found = profile.find(ALWAYS_PREVIEW_KEY);
        // Previewing every time must have been chosen for this game: a missing key or a value that
        // is not a boolean counts as off.
        return found != profile.end() && found->is_boolean() && found->get<bool>();
    };
    c.set_always_preview = [this](bool on) {
        save_profile(detected_game, json{{ALWAYS_PREVIEW_KEY, on}});
    };
    // The preview belongs to the view the user is looking at. The compact panel is the fallback,
    // and the result is null if that was never built.
    c.anchor = [this]() -> QWidget* {
        if (ExpandedWorkspace* ws = expanded_workspace(); ws != nullptr && ws->isVisible())
            return ws;
        return panel.data();
    };
    // Looks at the named surface, or at the active one when no name is given. An answer in flight,
    // an unknown surface or a deleted entry box all count as no question.
    c.has_question = [this](const std::optional<std::string>& name) {
        if (conversation._answer_in_flight)
            return false;
        std::optional<SurfaceRecord> record =
            name ? surfaces_->surface(*name) : std::optional<SurfaceRecord>(surfaces_->active());
        if (!record || record->question_entry.isNull())
            return false;
        // Trimmed before the test, so a box holding only spaces or line breaks counts as empty.
        return !QString::fromStdString(_composer_text(record->question_entry.data()))
                    .trimmed()
                    .isEmpty();
    };
    c.send_question = [this] { pipeline_->submit_question(std::nullopt); };
    c.accent = [this] { return accent_color; };
    return c;
}

// The same actions serve the compact panel and the workspace. They hold only the app pointer and
// look services up when used, so each surface can keep its own copy.
AskTabActions CompanionApp::ask_actions() {
    AskTabActions a;
    a.accent = [this] { return accent_color; };
    // Interrupting makes sense while an answer is on its way and also afterwards, while it is
    // still being read aloud. Both have to be over before it becomes unavailable.
    a.interrupt_available = [this] {
        return conversation._answer_in_flight ||
               (parts_.speech ? *parts_.speech : program_speech_control()).is_speaking();
    };
    a.last_qa = [this]() -> const std::optional<json>& { return conversation._last_qa; };
    // The surface name is captured by value because the question may be sent long after this call,
    // once the preview is dealt with, and it must still go out from the surface it was typed in.
    a.submit_question = [this](std::optional<std::string> surface) {
        // With the screen toggle on, the question may wait for its screenshot's preview.
        screenshot_preview_->submit(surface,
                                    [this, surface] { pipeline_->submit_question(surface); });
    };
    a.screenshot_thumbnail = [this](QWidget* card) {
        return screenshot_preview_->make_thumbnail(card);
    };
    a.new_conversation = [this] { pipeline_->_clear_conversation_and_notify(); };
    a.interrupt = [this] { (void)voice_->_interrupt_ondrel(); };
    a.voice_question = [this] { voice_->_capture_voice_question(); };
    a.bookmark = [this](const std::string& question, const std::string& answer) {
        return _toggle_message_bookmark(
            question, answer, conversation, detected_game,
            [this](const std::string& text) { _show_toast(QString::fromStdString(text)); },
            config().BOOKMARKS_FILE);
    };
    a.copy_last_answer = [this] { _copy_last_answer(); };
    a.feedback = [this](const std::string& rating) { feedback_->_submit_feedback(rating); };
    a.save_build = [this] { saved_builds_->_save_last_build(); };
    a.attach_stats_strip = [this](StatsStrip* strip, QWidget* composer_row) {
        stats_loop_->attach_strip(strip, composer_row);
    };
    // Only web addresses open (the platform refuses the rest): a source from the server must
    // not start a local program.
    a.open_url = [this](const std::string& url) { _open_url(url); };
    return a;
}

void CompanionApp::_open_url(const std::string& url) {
    platform::open_url(url, string_setting(settings, "preferred_browser", "System default"));
}

void CompanionApp::_focus_panel() {
    CompactPanel* p = compact_panel();
    if (p == nullptr)
        return;
    // Wherever the keyboard was left last time, the next thing typed is a question. An open
    // settings pane covers the question box and keeps the keyboard itself; given to the hidden
    // box, it would land on the pane's first button and light its focus ring.
    if (p->settings_open() && p->settings_pane() != nullptr)
        p->settings_pane()->setFocus(Qt::ActiveWindowFocusReason);
    else if (const auto compact = surfaces_->surface("compact"); compact && compact->question_entry)
        compact->question_entry->setFocus(Qt::ActiveWindowFocusReason);
    // The native part takes the foreground from a game; if it fails the toolkit's own
    // activation below still applies.
    platform::force_foreground_and_free_mouse(static_cast<std::uintptr_t>(p->winId()));
    // Done after the native call, so that focus given to a widget inside the panel takes effect
    // once the window is active.
    activate_window(p);
    p->raise();
}

void CompanionApp::_resize_panel(bool expanded) {
    if (CompactPanel* p = compact_panel())
        p->_resize_panel(expanded);
}

bool CompanionApp::_panel_expanded() const {
    const CompactPanel* p = compact_panel();
    return p != nullptr && p->_panel_expanded();
}

// Hands the present accent_color to whatever is built, so the member has to be set before the
// call, as set_accent in settings_context() does. surfaces_ exists from the constructor on and
// needs no test.
void CompanionApp::apply_theme() {
    // The floating launcher and the expanded workspace take the accent once they exist.
    if (CompactPanel* p = compact_panel())
        p->apply_theme();
    if (ExpandedWorkspace* ws = expanded_workspace())
        ws->apply_theme();
    surfaces_->apply_accent(accent_color);
    if (FloatingPill* pill = floating_pill())
        pill->update_accent(accent_color);
}

void CompanionApp::_toggle_system_overlay(bool enabled) {
    stats_loop_->_toggle_system_overlay(enabled);
}

void CompanionApp::_copy_last_answer() {
    surfaces_->_copy_last_answer();
}

void CompanionApp::_show_toast(const QString& text) {
    toasts_->_show_toast(text);
}

void CompanionApp::_set_interrupt_available(bool flag) {
    surfaces_->_set_interrupt_available(flag);
}

// Null while no workspace has been built, after it was deleted, or if the member holds another
// kind of widget. Callers test the result at each use and do not store it.
ExpandedWorkspace* CompanionApp::expanded_workspace() const {
    return dynamic_cast<ExpandedWorkspace*>(expanded_panel.data());
}

// Switches to the workspace, building it on first use and reusing it afterwards. The compact panel
// is hidden and not deleted, so going back is quick and keeps its contents.
void CompanionApp::_show_expanded_panel() {
    ExpandedWorkspace* existing = expanded_workspace();
    // Two states need blocking. building_expanded_ covers the constructor, when
    // expanded_workspace() is still null, and building() covers a workspace that exists but is not
    // finished.
    if (building_expanded_ || (existing != nullptr && existing->building())) {
        _log_freeze_diagnostic(
            "_show_expanded_panel() re-entered while the expanded panel was only partially "
            "constructed - deferred duplicate blocked");
        return;
    }
    // show_overlay() reads this to decide which view a plain request brings back. It stays set
    // after the workspace is hidden, until the compact panel is asked for.
    expanded_current_ = true;
    // The panel's card belongs to the view being left.
    if (compact_context_card_)
        delete compact_context_card_.data();
    // The compact panel's hide reaches the system first.
    if (_safe_winfo_exists(panel) && panel->isVisible()) {
        panel->hide();
        QApplication::processEvents();
    }
    if (existing != nullptr) {
        existing->show_workspace();
        return;
    }
    ExpandedWorkspaceContext ctx;
    ctx.settings = [this]() -> json& { return settings; };
    ctx.save_settings = [this] { save_settings(settings); };
    ctx.accent = [this] { return accent_color; };
    ctx.detected_game = [this] { return detected_game; };
    ctx.display_name = [this] { return string_setting(entitlements, "display_name", ""); };
    ctx.capture_status = [this] {
        // Left empty when no chat surface is registered, so that the status text can tell "no live
        // toggle yet" from a toggle that is off. The settings are passed along in both cases.
        std::optional<bool> live;
        if (surfaces_->surface("expanded") || surfaces_->surface("compact"))
            live = surfaces_->screen_capture_enabled();
        return _capture_status_text(live, settings);
    };
    ctx.screen_capture_on = [this] { return surfaces_->screen_capture_enabled(); };
    ctx.footprint_line = [this] { return stats_loop_->footprint_line(); };
    ctx.show_compact = [this] {
        expanded_current_ = false;
        // Comes before the activation because it may have to build the compact panel, and with it
        // the "compact" surface that the next line activates. The diagrams move only if the
        // activation reports success.
        show_overlay(true);
        if (surfaces_->_activate_chat_surface("compact"))
            ask_context_->panel_diagrams().surface_built(conversation._last_qa);
    };
    // Unlike the compact panel's build_chat, this reads the profile when the chat is built, so it
    // follows the game detected at that moment.
    ctx.build_chat = [this](QWidget* content, int ask_width) {
        _build_ask_tab(content, get_profile(detected_game), *surfaces_, ask_actions(), ask_width);
    };
    ctx.activate_chat = [this] {
        if (surfaces_->_activate_chat_surface("expanded")) {
            // The last answer's diagrams move with the conversation into this surface's frames.
            ask_context_->panel_diagrams().surface_built(conversation._last_qa);
            if (QWidget* entry = surfaces_->active().question_entry)
                entry->setFocus(Qt::OtherFocusReason);
        }
    };
    ctx.set_chat_wrap = [this](int wrap) {
        // The wrap width can arrive before the chat is built or after its thread is gone, so both
        // the surface and the thread are tested.
        if (const auto s = surfaces_->surface("expanded"); s && s->chat_thread)
            s->chat_thread->set_wrap(wrap);
    };
    ctx.refresh_game = [this] { game_detection_->_refresh_detect_hint(); };
    ctx.open_url = [this](const std::string& url) { _open_url(url); };
    ctx.logo_source = [] { return _build_icon_image(); };
    ctx.aux_builders[AuxView::settings] = [this](QWidget* frame, std::function<void()> done) {
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, scaled(18), 0, scaled(12));
        new SettingsScreens(frame, settings_context(), std::move(done));
    };
    ctx.page_error_log = config().EXPANDED_PAGE_ERROR_LOG;
    ctx.support_url = config().WEBSITE_URL + "/support.html";
    ctx.ticket_url = config().SUPPORT_TICKET_URL;
    ctx.page_builders["codex"] = [this](QWidget* content) {
        _build_codex_tab(content, true);
        return std::function<void()>();
    };
    ctx.page_builders["builds"] = [this](QWidget* content) -> std::function<void()> {
        saved_builds_->_build_saved_builds_tab(content, false);
        return {};
    };
    ctx.aux_builders[AuxView::history] = [this](QWidget* frame, std::function<void()> done) {
        // Looks unused, but a layout constructed with a widget installs itself on that widget and
        // is owned by it.
        new QVBoxLayout(frame);
        build_history_page(frame, std::move(done));
    };
    ctx.aux_builders[AuxView::bookmarks] = [this](QWidget* frame, std::function<void()> done) {
        new QVBoxLayout(frame);
        build_bookmarks_page(frame, std::move(done));
    };
    ctx.page_builders["squad"] = squad_screens_->workspace_page_builder();
    ctx.aux_builders[AuxView::squad_info] = squad_screens_->squad_info_builder();
    building_expanded_ = true;
    ExpandedWorkspace* built = nullptr;
    try {
        built = new ExpandedWorkspace(std::move(ctx));
    } catch (...) {
        // Cleared before passing the exception on. Otherwise the test at the top of the method
        // would block each later attempt to open the workspace.
        building_expanded_ = false;
        throw;
    }
    building_expanded_ = false;
    // Assigned before show_workspace(), so callbacks that run while it is being shown can find it
    // through expanded_workspace(). The building flag is already down, so those callbacks are not
    // blocked as re-entry.
    expanded_panel = built;
    watchdog_->watch_window("expanded_panel", built);
    built->show_workspace();
}

void CompanionApp::_open_saved_build(const json& entry, bool editing) {
    saved_builds_->_open_saved_build(entry, editing);
}

void CompanionApp::_toggle_expanded_history() {
    if (ExpandedWorkspace* ws = expanded_workspace())
        ws->toggle_aux(AuxView::history);
}

void CompanionApp::_toggle_expanded_bookmarks() {
    if (ExpandedWorkspace* ws = expanded_workspace())
        ws->toggle_aux(AuxView::bookmarks);
}

// Made anew for each reopened conversation or bookmark. It points at the app's own conversation,
// so reopening changes the one that both views show. The active surface is looked up inside each
// callback, because the view may change in between.
ReopenContext CompanionApp::reopen_context() {
    ReopenContext r;
    r.conversation = &conversation;
    r.clear_conversation = [this] { pipeline_->_clear_conversation(); };
    r.detected_game = [this] { return detected_game; };
    r.select_game = [this](const std::string& game) {
        game_detection_->_on_manual_game_selected(game);
    };
    r.rebuild_thread = [this] {
        // Activates the surface that is already active. The second argument sets this call apart
        // from an ordinary switch between views and makes it redraw the thread for the replaced
        // conversation.
        surfaces_->_activate_chat_surface(surfaces_->_active_chat_surface(), true);
    };
    r.set_status = [this](const std::string& text) {
        if (AskSurface* s = ask_context_->active_surface()) {
            s->set_conversation_status(text);
            s->show_conversation_controls(true);
        }
    };
    r.set_composer_text = [this](const std::string& text) {
        if (QWidget* entry = surfaces_->active().question_entry)
            _set_composer_text(entry, text);
    };
    r.focus_composer = [this] {
        if (QWidget* entry = surfaces_->active().question_entry)
            entry->setFocus(Qt::OtherFocusReason);
    };
    return r;
}

// Used by both views. The raw pointer returned is not owned by the caller: build_panel() keeps it
// in a QPointer, and the workspace builder ignores it.
HistoryBrowser* CompanionApp::build_history_page(QWidget* parent, std::function<void()> on_done) {
    HistoryBrowserContext h;
    h.history_file = config().HISTORY_FILE;
    h.bookmarks_file = config().BOOKMARKS_FILE;
    h.on_done = std::move(on_done);
    h.open_conversation = [this](const json& entry) {
        reopen_conversation(entry, reopen_context());
    };
    h.show_toast = [this](const std::string& text) { _show_toast(QString::fromStdString(text)); };
    h.confirm_clear = [this, parent] {
        PromptStyle style;
        style.accent = accent_color;
        if (settings.contains("font_size"))
            style.font_size = settings["font_size"];
        // parent->window() is asked for when the question is shown, so the prompt belongs to the
        // window that holds the page at that time.
        return _ask_confirmation(QStringLiteral("Clear All History"),
                                 QStringLiteral("Remove every stored conversation?\n\nThis cannot "
                                                "be undone."),
                                 parent->window(), style);
    };
    // A plain copy of the colour: unlike the accent callbacks elsewhere, this page does not learn
    // of a later change through its context.
    h.accent = accent_color;
    return new HistoryBrowser(parent, std::move(h));
}

BookmarksBrowser* CompanionApp::build_bookmarks_page(QWidget* parent,
                                                     std::function<void()> on_done) {
    BookmarksBrowserContext b;
    b.bookmarks_file = config().BOOKMARKS_FILE;
    b.on_done = std::move(on_done);
    // The reopen context is built when the user asks again, not when the page is built.
    b.ask_again = [this](const json& bookmark) { ask_bookmark_again(bookmark, reopen_context()); };
    b.accent = accent_color;
    return new BookmarksBrowser(parent, std::move(b));
}

// Null until build_panel() has assigned the finished panel. show_overlay() uses this to tell
// showing again from building.
CompactPanel* CompanionApp::compact_panel() const {
    return dynamic_cast<CompactPanel*>(panel.data());
}

// Only hides the compact panel. Its pages and typed text survive for the next show_overlay(), and
// the workspace is left alone.
void CompanionApp::hide_overlay() {
    if (_safe_winfo_exists(panel))
        panel->hide();
}

// Each run schedules the next, so run() must start the chain only once. Calling this from
// elsewhere would add a second chain and double the requests, which is why the settings screen's
// refresh_account does its own fetch.
void CompanionApp::_refresh_account() {
    // The next refresh is due whatever this one brings.
    self_.post_after(ACCOUNT_REFRESH_INTERVAL_MS,
                     [](CompanionApp& app) { app._refresh_account(); });
    // The first function does the network call on a worker. The second receives the app through
    // self_ and replaces the document, so entitlements changes only on the main loop.
    run_then(
        self_, "corvale-account-refresh", [] { return auth_client::fetch_entitlements(); },
        [](CompanionApp& app, std::optional<json> document) {
            // A failed refresh leaves the previous document in place.
            if (document)
                app.entitlements = std::move(*document);
        });
}

void CompanionApp::_shutdown_for_update() {
    // Every window goes first, so nothing of the old program is left on screen while the
    // installer works; the loop then ends as after "Quit Corvale".
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != root.data())
            window->hide();
    }
    if (root)
        root->hide();
    request_quit();
}

// Serves the compact settings pane and the workspace's settings view alike. settings and account
// return references, so what a screen changes there is changed in the app's own documents; writing
// the settings to the store still takes a save call.
SettingsContext CompanionApp::settings_context() {
    SettingsContext c;
    c.settings = [this]() -> json& { return settings; };
    c.save_settings = [this] { save_settings(settings); };
    c.accent = [this] { return accent_color; };
    c.set_accent = [this](const std::string& color) {
        // The member is set first because apply_theme() and _save_current_settings() both read it.
        accent_color = color;
        apply_theme();
        _save_current_settings();
    };
    // Applies to windows that exist now and stores nothing itself.
    c.set_window_alpha = [this](double alpha) {
        if (_safe_winfo_exists(panel))
            panel->setWindowOpacity(alpha);
        if (_safe_winfo_exists(expanded_panel))
            expanded_panel->setWindowOpacity(alpha);
    };
    c.set_text_size = [this](int size) { _set_text_size(size); };
    c.hotkey = [this] { return hotkey_combo; };
    c.set_hotkey = [this](const std::string& combo) {
        hotkey_combo = combo;
        // Rebuilding comes before saving, since it may replace a combination that cannot be
        // parsed. The settings then store the one in use.
        _rebuild_hotkey();
        _save_current_settings();
    };
    c.apply_launcher_settings = [this] {
        if (apply_launcher_settings)
            apply_launcher_settings();
    };
    c.set_wake_listening = [this](bool on) {
        if (set_wake_listening)
            set_wake_listening(on);
    };
    c.toggle_system_overlay = [this](bool on) { _toggle_system_overlay(on); };
    c.list_monitors = [] { return list_monitors(); };
    c.capture_preview = [](const json& monitor) {
        CapturePreview preview;
        preview.thumbnail = capture_preview_thumbnail(monitor);
        preview.label = monitor_label_for(monitor);
        return preview;
    };
    c.refresh_capture_hint = [this] {
        if (ExpandedWorkspace* ws = expanded_workspace())
            ws->refresh_capture_hint();
    };
    c.detected_game = [this] { return detected_game; };
    c.set_detected_game = [this](const std::string& game) { _set_detected_game(game); };
    c.last_known_game = [this] { return _last_known_game; };
    c.list_known_games = [] { return list_known_games(); };
    c.forget_profile = [](const std::string& game) { forget_profile(game); };
    c.account = [this]() -> json& { return entitlements; };
    c.refresh_account = [this] {
        run_then(
            self_, "corvale-account-refresh", [] { return auth_client::fetch_entitlements(); },
            [](CompanionApp& app, std::optional<json> document) {
                if (document)
                    app.entitlements = std::move(*document);
            });
    };
    c.update_display_name = [](const std::string& name) {
        return auth_client::update_display_name(name);
    };
    c.randomize_display_name = [] { return auth_client::randomize_display_name(); };
    c.log_out = [this] { _log_out(); };
    c.api = [] { return default_api_context(); };
    c.open_url = [this](const std::string& url) { _open_url(url); };
    return c;
}

void CompanionApp::_set_detected_game(const std::string& game) {
    detected_game = game;
    if (CompactPanel* p = compact_panel())
        p->refresh_game_button();
    if (ExpandedWorkspace* ws = expanded_workspace())
        ws->set_game_label(game);
}

// Both windows are rescaled with the new factor and set_ui_scale() makes it the global one, so
// windows built later use it too. Saving the size is left to the caller.
void CompanionApp::_set_text_size(int size) {
    const double scale = _ui_scale_for_text_size(static_cast<double>(size));
    // Each widget keeps what it was built with, so the windows follow the new scale at once.
    if (_safe_winfo_exists(panel))
        rescale_widget_tree(panel.data(), scale);
    if (_safe_winfo_exists(expanded_panel))
        rescale_widget_tree(expanded_panel.data(), scale);
    set_ui_scale(scale);
    // Texts cut to fit their room are cut again at the new size.
    if (CompactPanel* p = compact_panel()) {
        // Uses the panel's present width, so the layout is worked out anew although the window was
        // not resized by the user.
        p->_refresh_compact_resize_layout(p->width());
        p->refresh_game_button();
    }
    if (ExpandedWorkspace* ws = expanded_workspace())
        ws->set_game_label(detected_game);
}

void CompanionApp::_toggle_compact_settings() {
    if (CompactPanel* p = compact_panel())
        p->toggle_settings_pane();
}

void CompanionApp::_toggle_expanded_settings() {
    if (ExpandedWorkspace* ws = expanded_workspace())
        ws->toggle_aux(AuxView::settings);
}

bool CompanionApp::_compact_settings_open() const {
    const CompactPanel* p = compact_panel();
    return p != nullptr && p->settings_open();
}

bool CompanionApp::_expanded_settings_open() const {
    const ExpandedWorkspace* ws = expanded_workspace();
    return ws != nullptr && ws->open_aux() == AuxView::settings;
}

// Drops the saved token first, then closes the settings pane and hides both views, so nothing of
// the old account is on screen while the sign-in dialog is up. The program keeps running, and the
// windows keep their contents.
void CompanionApp::_log_out() {
    auth_client::clear_saved_token();
    if (_compact_settings_open())
        _toggle_compact_settings();
    hide_overlay();
    if (_safe_winfo_exists(expanded_panel))
        expanded_panel->hide();
    std::printf("Signed out.\n");
    std::fflush(stdout);
    // The sign-in dialog again: signing in goes on with the new account, cancelling quits.
    if (sign_in_dialog_)
        return;
    auto* dialog = new LoginDialog(root.data(), default_api_context());
    sign_in_dialog_ = dialog;
    // The callback runs after this method has returned. Cancelling ends the program through
    // request_quit(); success loads the account document again, from the cache if there is one and
    // otherwise by a fetch.
    dialog->set_on_finished([this](bool ok) {
        if (!ok) {
            std::printf("Login canceled - exiting.\n");
            std::fflush(stdout);
            request_quit();
            return;
        }
        entitlements = initial_entitlements();
    });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    dialog->email_entry()->setFocus(Qt::OtherFocusReason);
}

// Only one tour at a time: tour_ is tested first because both run() and the compact panel can
// start it.
void CompanionApp::_start_product_tour() {
    if (tour_)
        return;
    ProductTourHost host;
    host.settings = [this]() -> json& { return settings; };
    host.save_settings = [this] { save_settings(settings); };
    host.accent = [this] { return accent_color; };
    host.show_workspace = [this]() -> QWidget* {
        _show_expanded_panel();
        // Looked up after showing, because _show_expanded_panel() can return without a workspace
        // when one is still being built. The tour then gets null.
        ExpandedWorkspace* ws = expanded_workspace();
        return ws != nullptr ? ws->findChild<QWidget*>("expanded_main") : nullptr;
    };
    host.switch_page = [this](const std::string& page) {
        if (ExpandedWorkspace* ws = expanded_workspace())
            ws->_switch_expanded_nav(page);
    };
    host.settings_open = [this] { return _expanded_settings_open(); };
    host.toggle_settings = [this] { _toggle_expanded_settings(); };
    host.offer_onboarding = [this] { _schedule_ondrel_onboarding(); };
    // The qualified name is needed. Inside this method the plain name would find the member
    // function itself and not the free function that creates the tour.
    tour_ = corvale::_start_product_tour(host);
}

void CompanionApp::_schedule_ondrel_onboarding() {
    onboarding_->_schedule_ondrel_onboarding();
}

// Stops key input at once but posts the exit, so callers such as the tray and the signal handlers
// need not be on the main loop. The listener is stopped again after the loop ends and in the
// destructor, so stop() has to accept being repeated.
void CompanionApp::request_quit() {
    if (keyboard_listener_)
        keyboard_listener_->stop();
    self_.post([] { QApplication::exit(0); });
}

// Does nothing if there is a pill already, which keeps it to one. Callers decide whether the
// setting allows it; this method does not look.
void CompanionApp::_create_floating_pill() {
    if (pill_)
        return;
    FloatingPillContext ctx;
    // Posted to the main loop and not called directly, so building a panel does not happen inside
    // the pill's own click handling.
    ctx.on_click = [this] { self_.post([](CompanionApp& app) { app.show_overlay(); }); };
    ctx.on_voice_start = [this] { voice_->_capture_launcher_voice(); };
    ctx.on_voice_cancel = [this] { voice_->_cancel_launcher_voice(); };
    ctx.on_voice_confirm = [this] { voice_->_confirm_launcher_voice(); };
    ctx.settings = [this]() -> json& { return settings; };
    ctx.save_settings = [this] { save_settings(settings); };
    ctx.work_area_for_point = parts_.work_area_for_point;
    auto* pill = new FloatingPill(accent_color, std::move(ctx));
    pill_ = pill;
    // Speech may already be playing when the pill is created, for example after it was switched on
    // in the settings, so it starts in the matching state.
    pill->set_voice_active(
        (parts_.speech ? *parts_.speech : program_speech_control()).is_speaking());
    pill->show();
}

FloatingPill* CompanionApp::floating_pill() const {
    return pill_.data();
}

// Stores the choice before acting on it. Deleting the pill also empties pill_, so floating_pill()
// gives null afterwards and a later enable creates a new one.
void CompanionApp::_toggle_floating_pill(bool enabled) {
    settings["floating_pill_enabled"] = enabled;
    save_settings(settings);
    if (enabled)
        _create_floating_pill();
    else
        delete pill_.data();
}

void CompanionApp::_set_pill_corner(const std::string& corner) {
    const auto anchor = launcher::anchor_from_value(corner);
    if (!anchor)
        return;  // a corner the launcher does not know would be stored for nothing
    settings["pill_anchor"] = corner;
    // A corner picked in the settings does not say which screen it means, so any monitor
    // remembered from an earlier position is replaced together with the corner.
    settings["pill_monitor"] = launcher::FALLBACK_MONITOR_ID;
    save_settings(settings);
    if (FloatingPill* pill = floating_pill())
        pill->move_to_anchor(*anchor);
}

void CompanionApp::_set_pill_listening(bool active) {
    voice_->_set_pill_listening(active);
}

void CompanionApp::_set_pill_response_pending(bool active) {
    voice_->_set_pill_response_pending(active);
}

// Starts the services in the order below, blocks in the Qt loop until the program quits, then
// stops them and returns the loop's exit code. Steps that use post_after() only queue work here;
// it runs once the loop is turning.
int CompanionApp::run() {
    // 1. Hotkey matchers.
    _rebuild_hotkey();

    // 2. The global keyboard listener on its own thread, feeding the matchers.
    keyboard_listener_ = parts_.keyboard_listener ? parts_.keyboard_listener()
                                                  : platform::make_global_keyboard_listener();
    // The matchers were built just above, so the first key event already finds them. A listener
    // that cannot start is only a warning, as the tray icon and the pill still open the panel.
    if (!keyboard_listener_->start([this](const platform::KeyEvent& e) { matchers_.feed(e); })) {
        std::printf("[WARNING] Global keyboard listener could not start; the hotkey is off.\n");
    }

    // Ctrl+C and SIGTERM quit through the main loop from here on: a terminal or a test that has
    // seen the line below may end the program at once.
    install_quit_signal_handlers([this] { request_quit(); });

    // 3. How to open the panel.
    std::printf("Press %s over your game to open it (Ctrl+Alt+G always works too).\n",
                format_hotkey_display(hotkey_combo).c_str());
    // Output to a pipe or file is buffered, so without the flush a waiting program would not see
    // the line above until much later.
    std::fflush(stdout);
    // Test seam, off unless set: open the Codex reader on the stored wiki of a game.
    if (const char* game = std::getenv("CORVALE_TEST_OPEN_CODEX"); game != nullptr && *game)
        if (std::optional<json> wiki = codex::load_wiki(game))
            codex::open_reader(nullptr, std::move(*wiki), [this] {
                // The lambda is called on the spot, because one nested field has to be set before
                // the options are passed on.
                codex::ReaderOptions options;
                options.context.speech = codex_speech_.get();
                return options;
            }());

    // 4. The tray icon. Its callbacks only hand their work to the main loop.
    tray_icon_ =
        start_tray_icon([this] { self_.post([](CompanionApp& app) { app.show_overlay(); }); },
                        [this] { request_quit(); });
    // Without a tray nothing else shows that the program runs; this notice takes no focus.
    if (!tray_icon_) {
        _show_toast(QString::fromStdString("Corvale is running \u2014 press " +
                                           format_hotkey_display(hotkey_combo)));
    }

    // 5. The wake listener, 1200 ms after the loop starts, when enabled.
    if (bool_setting(settings, "voice_wake_enabled", false)) {
        self_.post_after(WAKE_LISTENER_START_DELAY_MS,
                         [](CompanionApp& app) { app.voice()._start_voice_wake_listener(); });
    }

    // 6. The update check: now and every 300000 ms.
    update_flow_->_check_for_app_update();

    // 7. Game detection: now and every 1500 ms.
    game_detection_->_poll_game_detection();

    // 8. The account document is refreshed every 120000 ms.
    self_.post_after(ACCOUNT_REFRESH_INTERVAL_MS,
                     [](CompanionApp& app) { app._refresh_account(); });

    // 9. The responsiveness watchdog.
    // The root is never shown; it gets its native window here so the OS can be asked about it.
    (void)root->winId();
    // Registered before the watchdog starts, so it has a window to check from its first round even
    // when no panel has been built.
    watchdog_->watch_window("root", root.data());
    watchdog_->_start_freeze_watchdog();

    // 10. The desktop shortcut, once per installation (an installed build only).
    ensure_desktop_shortcut(
        settings, [] { return create_desktop_shortcut(); }, [this] { save_settings(settings); });

    // 11. The floating launcher, when enabled.
    if (bool_setting(settings, "floating_pill_enabled", true))
        _create_floating_pill();

    // 12. First run: the welcome panel after 800 ms. The product tour that follows otherwise
    // is started here once it exists.
    if (!bool_setting(settings, "has_seen_welcome", false)) {
        // Exactly one of the two is queued: a first run shows the welcome panel, any other goes to
        // the tour after 1200 ms.
        self_.post_after(800, [](CompanionApp& app) { app.show_overlay(); });
    } else {
        self_.post_after(1200, [](CompanionApp& app) { app._start_product_tour(); });
    }

    // 13. The main loop.
    const int code = QApplication::exec();

    // 14. Stop the services started above, and write the saves still waiting for the store
    // writer (bounded, so a stuck disk cannot hold the exit).
    if (keyboard_listener_)
        keyboard_listener_->stop();
    voice_->stop();
    if (tray_icon_)
        tray_icon_->stop();
    // Placed after the stops, so a save they cause is waited for as well. After 5 seconds the
    // program exits whether or not the writes are finished.
    flush_store_writes(std::chrono::seconds(5));
    return code;
}

}  // namespace corvale
