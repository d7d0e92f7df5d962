// Shows the sign-in dialog or the splash over a plain backdrop window, for screenshots on a
// private X desktop. Usage: ui_desktop_demo login|splash
// The session points at a closed port, so nothing is sent anywhere.

#include <QApplication>
#include <QPalette>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <filesystem>

#include "core/services/auth_session.h"
#include "ui/components/fonts.h"
#include "ui/dialogs/login_dialog.h"
#include "ui/dialogs/splash_screen.h"

int main(int argc, char** argv) {
    using namespace corvale;
    QApplication app(argc, argv);
    register_font_substitutes();
    const bool splash = argc > 1 && std::strcmp(argv[1], "splash") == 0;

    QWidget backdrop;
    backdrop.setWindowTitle("backdrop");
    QPalette pal = backdrop.palette();
    pal.setColor(QPalette::Window, QColor("#FF00FF"));
    backdrop.setPalette(pal);
    backdrop.setAutoFillBackground(true);
    backdrop.showFullScreen();

    const auto token_file = std::filesystem::temp_directory_path() / "corvale-desktop-demo.json";
    AuthSession session(token_file);
    ApiContext ctx{"http://127.0.0.1:9", &session};
    QTimer::singleShot(300, [&] {
        if (splash) {
            auto* s = new SplashScreen(nullptr, json{{"email", "ana@example.com"}}, 600000);
            s->show();
        } else {
            auto* d = new LoginDialog(nullptr, ctx);
            d->show();
            d->raise();
        }
    });
    return QApplication::exec();
}
