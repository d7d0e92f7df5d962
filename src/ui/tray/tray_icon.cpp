/*
 * Puts an icon with a two-item menu into the system tray and passes the user's choice to two
 * callbacks. start_tray_icon is the way in: it tests for a tray, builds the object and turns a
 * failure into a null result. Clicks on the icon are routed through the menu's open action, so
 * both paths end in the same handler.
 */
#include "ui/tray/tray_icon.h"

#include <QAction>
#include <QByteArray>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

namespace corvale {

// Text that does not decode as a PNG yields a null image, which the conversion passes on
// unchanged.
QImage _build_icon_image() {
    const QImage decoded =
        QImage::fromData(QByteArray::fromBase64(QByteArray(LOGO_PNG_BASE64)), "PNG");
    return decoded.convertToFormat(QImage::Format_RGBA8888);
}

TrayIcon::TrayIcon(std::function<void()> on_open, std::function<void()> on_quit)
    : on_open_(std::move(on_open)), on_quit_(std::move(on_quit)), menu_(std::make_unique<QMenu>()) {
    menu_->setObjectName("tray_menu");
    open_ = menu_->addAction("Open Corvale");
    quit_ = menu_->addAction("Quit Corvale");
    menu_->setDefaultAction(open_);
    connect(open_, &QAction::triggered, this, [this] {
        if (on_open_)
            on_open_();
    });
    connect(quit_, &QAction::triggered, this, [this] {
        // The icon goes first, so it is gone before the program ends.
        stop();
        if (on_quit_)
            on_quit_();
    });

    icon_ = new QSystemTrayIcon(QIcon(QPixmap::fromImage(_build_icon_image())), this);
    icon_->setToolTip("Corvale");
    // The tray icon does not take ownership of the menu, so menu_ has to keep it alive while the
    // icon is in use.
    icon_->setContextMenu(menu_.get());
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // A click on the icon is the default item; the menu itself opens on the other button.
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
            open_->trigger();
    });
    icon_->show();
}

TrayIcon::~TrayIcon() {
    stop();
}

// The visibility test makes repeated calls harmless, which matters because Quit calls this and the
// destructor does so again.
void TrayIcon::stop() {
    if (icon_ != nullptr && icon_->isVisible())
        icon_->hide();
}

std::unique_ptr<TrayIcon> start_tray_icon(std::function<void()> on_open,
                                          std::function<void()> on_quit) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        std::printf(
            "[WARNING] System tray icon unavailable (no system tray on this desktop) - "
            "continuing without one.\n");
        // Flushed at once so the warning is not held back in the buffer when the output goes to a
        // file or pipe.
        std::fflush(stdout);
        return nullptr;
    }
    try {
        // The tray is optional, so a standard exception from the constructor is reported and
        // becomes null instead of stopping the start of the program.
        return std::make_unique<TrayIcon>(std::move(on_open), std::move(on_quit));
    } catch (const std::exception& e) {
        std::printf("[WARNING] Could not start system tray icon (%s) - continuing without one.\n",
                    e.what());
        std::fflush(stdout);
        return nullptr;
    }
}

}  // namespace corvale
