#include "ui/app/companion_app.h"

#include <QApplication>
#include <QKeyEvent>
#include <cstdio>

#include "core/app/settings_store.h"
#include "ui/app/quit_signals.h"
#include "ui/app/widget_guard.h"
#include "ui/windows/overlay_placeholder.h"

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

}  // namespace

CompanionApp::CompanionApp()
    : settings(load_settings()),
      entitlements(json::object()),
      dispatcher_(this),
      matchers_([this] { on_hotkey(); }) {
    // A hotkey that is not a string cannot parse, so it falls back to the default.
    hotkey_combo = string_setting(settings, "hotkey", "");
    accent_color = string_setting(settings, "accent", ACCENT);
    auto* hidden_root = new QWidget();
    hidden_root->setObjectName("companion_root");
    hidden_root->setWindowTitle("Corvale");
    root = hidden_root;
}

CompanionApp::~CompanionApp() {
    if (keyboard_listener_)
        keyboard_listener_->stop();
    delete panel.data();
    delete root.data();
}

void CompanionApp::on_hotkey() {
    dispatcher_.post([this] { show_overlay(); });
}

void CompanionApp::_rebuild_hotkey() {
    hotkey_combo = matchers_.rebuild(hotkey_combo);
}

void CompanionApp::_save_current_settings() {
    settings["hotkey"] = hotkey_combo;
    settings["accent"] = accent_color;
    save_settings(settings);
}

void CompanionApp::show_overlay() {
    // Until the compact panel exists this is a plain window titled "Corvale", so the hotkey path
    // can be exercised end to end. The panel replaces it.
    if (!_safe_winfo_exists(panel)) {
        panel = new OverlayPlaceholder([this] { hide_overlay(); });
    }
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void CompanionApp::hide_overlay() {
    if (_safe_winfo_exists(panel))
        panel->hide();
}

void CompanionApp::request_quit() {
    if (keyboard_listener_)
        keyboard_listener_->stop();
    dispatcher_.post([] { QApplication::exit(0); });
}

int CompanionApp::run() {
    // 1. Hotkey matchers.
    _rebuild_hotkey();

    // 2. The global keyboard listener on its own thread, feeding the matchers.
    keyboard_listener_ = platform::make_global_keyboard_listener();
    if (!keyboard_listener_->start([this](const platform::KeyEvent& e) { matchers_.feed(e); })) {
        std::printf("[WARNING] Global keyboard listener could not start; the hotkey is off.\n");
    }

    // 3. How to open the panel.
    std::printf("Press %s over your game to open it (Ctrl+Alt+G always works too).\n",
                format_hotkey_display(hotkey_combo).c_str());
    std::fflush(stdout);

    // Steps 4 to 11 (tray icon, wake listener, update check, game detection, account refresh,
    // watchdog, desktop shortcut, floating launcher) are started here as their parts land.

    // 12. First run: the welcome panel after 800 ms. The product tour that follows otherwise
    // is started here once it exists.
    if (!bool_setting(settings, "has_seen_welcome", false)) {
        dispatcher_.post_after(800, [this] { show_overlay(); });
    }

    install_quit_signal_handlers([this] { request_quit(); });

    // 13. The main loop.
    const int code = QApplication::exec();

    // 14. Stop the services started above.
    if (keyboard_listener_)
        keyboard_listener_->stop();
    return code;
}

}  // namespace corvale
