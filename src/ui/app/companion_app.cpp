#include "ui/app/companion_app.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QUrl>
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
#include "platform/window_utils.h"
#include "ui/app/freeze_watchdog_loop.h"
#include "ui/app/quit_signals.h"
#include "ui/app/widget_guard.h"
#include "ui/codex/codex_reader.h"
#include "ui/components/compact_shell.h"
#include "ui/components/ui_scale.h"
#include "ui/conversation/ask_pipeline.h"
#include "ui/conversation/message_bookmark.h"
#include "ui/dialogs/toasts.h"
#include "ui/game/game_artwork.h"
#include "ui/game/game_detection.h"
#include "ui/game/screenshot.h"
#include "ui/game/system_stats_loop.h"
#include "ui/launcher/floating_pill.h"
#include "ui/panel/active_surface.h"
#include "ui/panel/ask_surfaces.h"
#include "ui/panel/ask_tab.h"
#include "ui/panel/compact_panel.h"
#include "ui/panel/panel_probe.h"
#include "ui/tray/tray_icon.h"
#include "ui/voice/speech_outputs.h"
#include "ui/voice/voice_controller.h"
#include "ui/workspace/context_card.h"
#include "ui/workspace/expanded_workspace.h"

namespace corvale {

namespace {

std::string string_setting(const json& settings, const char* key, std::string_view fallback) {
    const auto found = settings.find(key);
    if (found != settings.end() && found->is_string())
        return found->get<std::string>();
    return std::string(fallback);
}

bool bool_setting(const json& settings, const char* key, bool fallback) {
    const auto found = settings.find(key);
    if (found != settings.end() && found->is_boolean())
        return found->get<bool>();
    return fallback;
}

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
    return json::object();
}

constexpr int ACCOUNT_REFRESH_INTERVAL_MS = 120000;

// The pipeline's view of the launcher's waiting state.
class AppLauncherState final : public LauncherState {
  public:
    explicit AppLauncherState(CompanionApp& app) : app_(app) {}
    void _set_pill_response_pending(bool pending) override {
        app_._set_pill_response_pending(pending);
    }

  private:
    CompanionApp& app_;
};

OwnerLink<CompanionApp> link_on(std::shared_ptr<const Dispatcher> main_loop, CompanionApp* owner) {
    return OwnerLink<CompanionApp>(
        main_loop ? std::move(main_loop) : qt_main_loop(),
        [guard = QPointer<CompanionApp>(owner)]() -> std::shared_ptr<CompanionApp> {
            if (guard.isNull())
                return {};
            return std::shared_ptr<CompanionApp>(guard.data(), [](CompanionApp*) {});
        });
}

}  // namespace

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
    set_ui_scale(_ui_scale_for_text_size(settings.contains("font_size") ? settings["font_size"]
                                                                        : json(BASE_UI_TEXT_SIZE)));
    auto* hidden_root = new QWidget();
    hidden_root->setObjectName("companion_root");
    hidden_root->setWindowTitle("Corvale");
    root = hidden_root;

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
    surfaces_ctx.refresh_expanded_capture = [this] {
        if (ExpandedWorkspace* ws = expanded_workspace())
            ws->_refresh_expanded_session_summary();
        if (compact_context_card_)
            compact_context_card_->refresh_session(surfaces_->screen_capture_enabled());
    };
    surfaces_ctx.show_toast = [this](const QString& text) { _show_toast(text); };
    surfaces_ctx.set_clipboard = set_clipboard_text;
    surfaces_ = std::make_unique<AskSurfaces>(std::move(surfaces_ctx));
    toasts_ = std::make_unique<ToastPresenter>(
        [this]() -> QWidget* { return choose_toast_host(expanded_panel.data(), panel.data()); },
        [this] { return accent_color; });
    answer_speech_ = std::make_unique<AnswerSpeechOutput>();
    codex_speech_ = std::make_unique<CodexSpeechOutput>();
    launcher_state_ = std::make_unique<AppLauncherState>(*this);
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
            const json monitor =
                settings.contains("capture_monitor") ? settings["capture_monitor"] : json("auto");
            return [monitor] { return capture_screenshot_b64(monitor); };
        },
        default_api_context(),
        config().HISTORY_FILE,
        config().BOOKMARKS_FILE,
        [this] { return accent_color; },
        answer_speech_.get(),
        launcher_state_.get(),
    });
    pipeline_ = std::make_unique<AskPipeline>(*ask_context_);
    VoiceControllerContext voice_ctx;
    voice_ctx.settings = [this]() -> json& { return settings; };
    voice_ctx.answer_in_flight = [this] { return conversation._answer_in_flight; };
    voice_ctx.interrupt_answer = [this] { pipeline_->interrupt_answer(); };
    voice_ctx.overlay_visible = [this] {
        return (_safe_winfo_exists(panel) && panel->isVisible()) ||
               (_safe_winfo_exists(expanded_panel) && expanded_panel->isVisible());
    };
    voice_ctx.show_overlay = [this](bool hidden) { show_overlay(false, hidden); };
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
    voice_ = std::make_unique<VoiceController>(
        std::move(voice_ctx), parts_.voice_input ? parts_.voice_input : installed_voice_input(),
        parts_.speech ? *parts_.speech : program_speech_control());
    artwork_ = std::make_unique<GameArtwork>();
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
    stats_loop_ = std::make_unique<SystemStatsLoop>(
        settings, [this] { save_settings(settings); },
        [this] { return compact_panel() != nullptr; });
    PanelProbe::start_if_requested(
        this, [this]() -> QWidget* { return panel.data(); }, *surfaces_,
        [this]() -> QWidget* { return expanded_panel.data(); });
    watchdog_ = std::make_unique<FreezeWatchdogLoop>();
}

CompanionApp::~CompanionApp() {
    if (keyboard_listener_)
        keyboard_listener_->stop();
    voice_.reset();
    delete pill_.data();
    stats_loop_.reset();
    game_detection_.reset();
    artwork_.reset();
    pipeline_.reset();
    delete expanded_panel.data();
    delete panel.data();
    delete root.data();
}

void CompanionApp::on_hotkey() {
    self_.post([](CompanionApp& app) { app.show_overlay(); });
}

void CompanionApp::_rebuild_hotkey() {
    hotkey_combo = matchers_.rebuild(hotkey_combo);
}

void CompanionApp::_save_current_settings() {
    settings["hotkey"] = hotkey_combo;
    settings["accent"] = accent_color;
    save_settings(settings);
}

void CompanionApp::show_overlay(bool prefer_compact, bool hidden) {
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
        _log_freeze_diagnostic(std::string(PANEL_REENTRY_DIAGNOSTIC));
        return;
    }
    building_panel_ = true;
    try {
        build_panel(hidden);
        if (CompactPanel* built = compact_panel(); built != nullptr && !hidden)
            report_panel_paint_if_requested(built->shell(), started_ns, "first build");
    } catch (...) {
        building_panel_ = false;
        throw;
    }
    building_panel_ = false;
}

void CompanionApp::build_panel(bool hidden) {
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
    };
    ctx.build_chat = [this, profile](QWidget* host) {
        _build_ask_tab(host, profile, *surfaces_, ask_actions(), PANEL_WIDTH);
        ask_context_->panel_diagrams().surface_built(conversation._last_qa);
    };
    ctx.layout_width_changed = [this](int width) { surfaces_->set_compact_width(width); };
    ctx.resize_finished = [this] { surfaces_->_update_compact_chat_scrollbar(); };
    auto* built = new CompactPanel(std::move(ctx), hidden);
    panel = built;
    watchdog_->watch_window("panel", built);
    // The strip was attached while the panel was being built; now the loop may fill it.
    stats_loop_->_start_stats_loop();
    if (hidden)
        return;
    built->show();
    if (QWidget* entry = surfaces_->active().question_entry)
        entry->setFocus(Qt::OtherFocusReason);
    _focus_panel();
}

AskTabActions CompanionApp::ask_actions() {
    AskTabActions a;
    a.accent = [this] { return accent_color; };
    a.interrupt_available = [this] {
        return conversation._answer_in_flight ||
               (parts_.speech ? *parts_.speech : program_speech_control()).is_speaking();
    };
    a.last_qa = [this]() -> const std::optional<json>& { return conversation._last_qa; };
    a.submit_question = [this](std::optional<std::string> surface) {
        pipeline_->submit_question(surface);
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
    a.attach_stats_strip = [this](StatsStrip* strip, QWidget* composer_row) {
        stats_loop_->attach_strip(strip, composer_row);
    };
    a.open_url = [](const std::string& url) {
        // Only web addresses: a source from the server must not start a local program.
        const QUrl target(QString::fromStdString(url));
        if (target.scheme() == "http" || target.scheme() == "https")
            QDesktopServices::openUrl(target);
    };
    return a;
}

void CompanionApp::_focus_panel() {
    CompactPanel* p = compact_panel();
    if (p == nullptr)
        return;
    // Wherever the keyboard was left last time, the next thing typed is a question.
    if (const auto compact = surfaces_->surface("compact"); compact && compact->question_entry)
        compact->question_entry->setFocus(Qt::ActiveWindowFocusReason);
    // The native part takes the foreground from a game; if it fails the toolkit's own
    // activation below still applies.
    platform::force_foreground_and_free_mouse(static_cast<std::uintptr_t>(p->winId()));
    p->activateWindow();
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

ExpandedWorkspace* CompanionApp::expanded_workspace() const {
    return dynamic_cast<ExpandedWorkspace*>(expanded_panel.data());
}

void CompanionApp::_show_expanded_panel() {
    ExpandedWorkspace* existing = expanded_workspace();
    if (building_expanded_ || (existing != nullptr && existing->building())) {
        _log_freeze_diagnostic(
            "_show_expanded_panel() re-entered while the expanded panel was only partially "
            "constructed - deferred duplicate blocked");
        return;
    }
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
        std::optional<bool> live;
        if (surfaces_->surface("expanded") || surfaces_->surface("compact"))
            live = surfaces_->screen_capture_enabled();
        return _capture_status_text(live, settings);
    };
    ctx.screen_capture_on = [this] { return surfaces_->screen_capture_enabled(); };
    ctx.show_compact = [this] {
        expanded_current_ = false;
        show_overlay(true);
        if (surfaces_->_activate_chat_surface("compact"))
            ask_context_->panel_diagrams().surface_built(conversation._last_qa);
    };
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
        if (const auto s = surfaces_->surface("expanded"); s && s->chat_thread)
            s->chat_thread->set_wrap(wrap);
    };
    ctx.refresh_game = [this] { game_detection_->_refresh_detect_hint(); };
    ctx.open_url = [](const std::string& url) {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    };
    ctx.logo_source = [] { return _build_icon_image(); };
    ctx.page_error_log = config().EXPANDED_PAGE_ERROR_LOG;
    ctx.support_url = config().WEBSITE_URL + "/support.html";
    ctx.ticket_url = config().SUPPORT_TICKET_URL;
    building_expanded_ = true;
    ExpandedWorkspace* built = nullptr;
    try {
        built = new ExpandedWorkspace(std::move(ctx));
    } catch (...) {
        building_expanded_ = false;
        throw;
    }
    building_expanded_ = false;
    expanded_panel = built;
    watchdog_->watch_window("expanded_panel", built);
    built->show_workspace();
}

CompactPanel* CompanionApp::compact_panel() const {
    return dynamic_cast<CompactPanel*>(panel.data());
}

void CompanionApp::hide_overlay() {
    if (_safe_winfo_exists(panel))
        panel->hide();
}

void CompanionApp::_refresh_account() {
    // The next refresh is due whatever this one brings.
    self_.post_after(ACCOUNT_REFRESH_INTERVAL_MS,
                     [](CompanionApp& app) { app._refresh_account(); });
    run_then(
        self_, "corvale-account-refresh", [] { return auth_client::fetch_entitlements(); },
        [](CompanionApp& app, std::optional<json> document) {
            // A failed refresh leaves the previous document in place.
            if (document)
                app.entitlements = std::move(*document);
        });
}

void CompanionApp::request_quit() {
    if (keyboard_listener_)
        keyboard_listener_->stop();
    self_.post([] { QApplication::exit(0); });
}

void CompanionApp::_create_floating_pill() {
    if (pill_)
        return;
    FloatingPillContext ctx;
    ctx.on_click = [this] { self_.post([](CompanionApp& app) { app.show_overlay(); }); };
    ctx.on_voice_start = [this] { voice_->_capture_launcher_voice(); };
    ctx.on_voice_cancel = [this] { voice_->_cancel_launcher_voice(); };
    ctx.on_voice_confirm = [this] { voice_->_confirm_launcher_voice(); };
    ctx.settings = [this]() -> json& { return settings; };
    ctx.save_settings = [this] { save_settings(settings); };
    ctx.work_area_for_point = parts_.work_area_for_point;
    auto* pill = new FloatingPill(accent_color, std::move(ctx));
    pill_ = pill;
    pill->set_voice_active(
        (parts_.speech ? *parts_.speech : program_speech_control()).is_speaking());
    pill->show();
}

FloatingPill* CompanionApp::floating_pill() const {
    return pill_.data();
}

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

int CompanionApp::run() {
    // 1. Hotkey matchers.
    _rebuild_hotkey();

    // 2. The global keyboard listener on its own thread, feeding the matchers.
    keyboard_listener_ = parts_.keyboard_listener ? parts_.keyboard_listener()
                                                  : platform::make_global_keyboard_listener();
    if (!keyboard_listener_->start([this](const platform::KeyEvent& e) { matchers_.feed(e); })) {
        std::printf("[WARNING] Global keyboard listener could not start; the hotkey is off.\n");
    }

    // Ctrl+C and SIGTERM quit through the main loop from here on: a terminal or a test that has
    // seen the line below may end the program at once.
    install_quit_signal_handlers([this] { request_quit(); });

    // 3. How to open the panel.
    std::printf("Press %s over your game to open it (Ctrl+Alt+G always works too).\n",
                format_hotkey_display(hotkey_combo).c_str());
    std::fflush(stdout);
    // Test seam, off unless set: open the Codex reader on the stored wiki of a game.
    if (const char* game = std::getenv("CORVALE_TEST_OPEN_CODEX"); game != nullptr && *game)
        if (std::optional<json> wiki = codex::load_wiki(game))
            codex::open_reader(nullptr, std::move(*wiki), [this] {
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

    // Step 6 (update check) starts here once it lands.

    // 7. Game detection: now and every 1500 ms.
    game_detection_->_poll_game_detection();

    // 8. The account document is refreshed every 120000 ms.
    self_.post_after(ACCOUNT_REFRESH_INTERVAL_MS,
                     [](CompanionApp& app) { app._refresh_account(); });

    // 9. The responsiveness watchdog.
    // The root is never shown; it gets its native window here so the OS can be asked about it.
    (void)root->winId();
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
        self_.post_after(800, [](CompanionApp& app) { app.show_overlay(); });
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
    flush_store_writes(std::chrono::seconds(5));
    return code;
}

}  // namespace corvale
