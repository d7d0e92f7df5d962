#pragma once
// The one controller of the running program: owns the hidden root window, the settings record
// and the shared state, starts the background services, runs the main loop and stops them.
// Screens and flows are their own classes; this class wires them together.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

#include "core/app/config.h"
#include "core/app/hotkey.h"
#include "platform/keyboard_listener.h"
#include "ui/app/qt_dispatcher.h"

namespace corvale {

class CompanionApp : public QObject {
    Q_OBJECT

  public:
    CompanionApp();
    ~CompanionApp() override;

    // Starts the services, runs the main loop, stops the services. Returns the loop's code.
    int run();

    // Called on the keyboard listener's thread when a matcher fires.
    void on_hotkey();
    void _rebuild_hotkey();
    void _save_current_settings();

    void show_overlay();
    void hide_overlay();

    // Ends the main loop (tray "Quit Corvale", signing out, a quit signal).
    void request_quit();

    Dispatcher& dispatcher() { return dispatcher_; }
    const HotkeyMatchers& hotkey_matchers() const { return matchers_; }

    json settings;
    json entitlements;
    std::string hotkey_combo;
    std::string accent_color;

    QPointer<QWidget> root;
    QPointer<QWidget> panel;

    std::string detected_game;
    std::string _last_known_game;

  private:
    QtDispatcher dispatcher_;
    HotkeyMatchers matchers_;
    std::unique_ptr<platform::GlobalKeyboardListener> keyboard_listener_;
};

}  // namespace corvale
