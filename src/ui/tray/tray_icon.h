#pragma once
// The tray icon, in a small façade of its own: the product's logo in the system tray, titled
// "Corvale", with two menu items in this order: "Open Corvale" (the default item, also what a
// click on the icon does) and "Quit Corvale" (removes the icon first, then quits).
//
// Qt's tray icon belongs to the GUI thread, so the menu runs on the main loop; the callbacks still
// only hand their work to it, exactly as they would from a thread of the tray's own.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace corvale {

// The logo as base64 text of a PNG (logo_png.cpp).
extern const char* const LOGO_PNG_BASE64;

// The logo, decoded on each call, as a 64 x 64 RGBA image.
QImage _build_icon_image();

class TrayIcon : public QObject {
    Q_OBJECT

  public:
    TrayIcon(std::function<void()> on_open, std::function<void()> on_quit);
    ~TrayIcon() override;

    // Removes the icon from the tray. Idempotent.
    void stop();

    QSystemTrayIcon* icon() const { return icon_; }
    QMenu* menu() const { return menu_.get(); }
    QAction* open_action() const { return open_; }
    QAction* quit_action() const { return quit_; }

  private:
    std::function<void()> on_open_;
    std::function<void()> on_quit_;
    std::unique_ptr<QMenu> menu_;
    QAction* open_ = nullptr;
    QAction* quit_ = nullptr;
    QSystemTrayIcon* icon_ = nullptr;
};

// Starts the tray icon. Null, after a warning line, when the desktop has no system tray or the
// icon could not be started; the program then runs without one.
std::unique_ptr<TrayIcon> start_tray_icon(std::function<void()> on_open,
                                          std::function<void()> on_quit);

}  // namespace corvale
