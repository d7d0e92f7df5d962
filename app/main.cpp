// Entry point: the start-up sequence, in its fixed order, then the controller's main loop.

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/app/config.h"
#include "core/app/json_store.h"
#include "core/app/store_writer.h"
#include "core/app/unhandled_error.h"
#include "core/services/http.h"
#include "platform/console.h"
#include "platform/own_usage.h"
#include "platform/process_info.h"
#include "platform/single_instance.h"
#include "platform/startup.h"
#include "platform/time_zone.h"
#include "ui/app/companion_app.h"
#include "ui/app/guarded_application.h"
#include "ui/components/fonts.h"
#include "ui/dialogs/login_dialog.h"
#include "ui/dialogs/splash_screen.h"

namespace {

using namespace corvale;

// How long after the main loop starts the program counts as settled.
constexpr int kSettledAfterStartMs = 3000;

// Measurement seam, off unless CORVALE_HEARTBEAT_FILE names a file: a 4 ms precise timer notes
// every gap over 8 ms between its runs ("<epoch ms> <gap ms>" per line), so a benchmark can read
// the longest main-loop stall from outside.
void start_heartbeat_if_asked(QObject* owner) {
    const char* path = std::getenv("CORVALE_HEARTBEAT_FILE");
    if (path == nullptr || *path == '\0')
        return;
    std::FILE* out = std::fopen(path, "a");
    if (out == nullptr)
        return;
    auto* timer = new QTimer(owner);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(4);
    auto last =
        std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    QObject::connect(timer, &QTimer::timeout, owner, [out, last] {
        const auto now = std::chrono::steady_clock::now();
        const double gap = std::chrono::duration<double, std::milli>(now - *last).count();
        *last = now;
        if (gap > 8.0) {
            const auto epoch = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch());
            std::fprintf(out, "%lld %.1f\n", static_cast<long long>(epoch.count()), gap);
            std::fflush(out);
        }
    });
    timer->start();
}

// Local date and time in ISO 8601 with a "T", microseconds only when not zero.
std::string iso_timestamp_now() {
    const auto now = std::chrono::system_clock::now();
    const platform::LocalTime local =
        platform::local_time(std::chrono::system_clock::to_time_t(now));
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
        1000000;
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local.fields);
    std::string out = text;
    if (micros != 0) {
        char fraction[16];
        std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(micros));
        out += fraction;
    }
    return out;
}

// 2. Without a console, standard output and error go to companion.log in the data folder.
std::optional<std::filesystem::path> redirect_log_when_headless() {
    if (platform::standard_streams_available())
        return std::nullopt;
    const std::filesystem::path log = data_dir_from_environment() / "companion.log";
    // An unwritable data folder leaves the output where it was: there is nowhere better.
    if (const auto error = platform::redirect_standard_streams(log)) {
        std::fprintf(stderr, "[WARNING] Not writing the log to %s: %s\n", path_to_utf8(log).c_str(),
                     error->c_str());
        return std::nullopt;
    }
    std::printf("\n=== Corvale started %s ===\n", iso_timestamp_now().c_str());
    std::fflush(stdout);
    return log;
}

// 4. One copy per signed-in user. Returns false when this launch is a duplicate.
bool ensure_single_instance() {
    const platform::SingleInstanceResult result =
        platform::acquire_single_instance(config().DATA_DIR);
    switch (result.status) {
        case platform::SingleInstanceStatus::acquired:
            return true;
        case platform::SingleInstanceStatus::already_running:
            std::printf("Corvale is already running; exiting this duplicate launch.\n");
            return false;
        case platform::SingleInstanceStatus::not_created:
            std::printf(
                "[WARNING] Could not create the single-instance mutex; continuing "
                "normally.\n");
            return true;
        case platform::SingleInstanceStatus::check_failed:
            std::printf("[WARNING] Single-instance check failed; continuing normally: %s\n",
                        result.error.c_str());
            return true;
    }
    return true;
}

// 7. The toolkit's appearance is always dark.
void set_dark_appearance(QApplication& app) {
    app.setStyle(QStyleFactory::create("Fusion"));
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(QString::fromLatin1(BG_DARK.data(), 7)));
    palette.setColor(QPalette::WindowText, QColor(QString::fromLatin1(TEXT_MAIN.data(), 7)));
    palette.setColor(QPalette::Base, QColor(QString::fromLatin1(ANSWER_BG.data(), 7)));
    palette.setColor(QPalette::Text, QColor(QString::fromLatin1(TEXT_MAIN.data(), 7)));
    palette.setColor(QPalette::Button, QColor(QString::fromLatin1(SURFACE_RAISED.data(), 7)));
    palette.setColor(QPalette::ButtonText, QColor(QString::fromLatin1(TEXT_MAIN.data(), 7)));
    palette.setColor(QPalette::Highlight, QColor(QString::fromLatin1(ACCENT.data(), 7)));
    app.setPalette(palette);
}

[[noreturn]] void end_process(int code) {
    // Saves run on the store writer; write what is still waiting, but never hang the exit on a
    // stuck disk.
    flush_store_writes(std::chrono::seconds(5));
    // Workers are daemons: end without static destructors so none can touch a destroyed object.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

}  // namespace

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    // 1. A packaged build carries its own root certificates beside the executable.
    setup_certificate_trust(platform::executable_path());
    const std::optional<std::filesystem::path> log_path = redirect_log_when_headless();

    int code = 0;
    try {
        // 3. The toolkit and the configuration (which creates the data folder).
        GuardedApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication::setApplicationName("Corvale");
        config();

        if (!ensure_single_instance())
            end_process(0);
        // Saves cut short by a killed process leave their temporary files; this copy owns the
        // data folder now.
        remove_stale_temporary_files(config().DATA_DIR);
        remove_stale_temporary_files(config().CODEX_DIR);

        // 5. and 6. Restart registration and DPI awareness, before any window exists.
        if (auto error = platform::register_application_restart()) {
            std::printf("[WARNING] RegisterApplicationRestart failed (non-fatal): %s\n",
                        error->c_str());
        }
        if (auto error = platform::set_dpi_awareness()) {
            std::printf(
                "[WARNING] Could not set DPI awareness (non-fatal - UI may render "
                "blurry/mispositioned on a scaled display): %s\n",
                error->c_str());
        }
        std::fflush(stdout);

        set_dark_appearance(app);
        register_font_substitutes();  // before any widget exists

        // A start-up failure on request, so the exit code of one can be checked from outside.
        if (std::getenv("CORVALE_FAIL_AT_START") != nullptr)
            throw std::runtime_error("start-up failure requested by CORVALE_FAIL_AT_START");

        const auto sign_in_started = std::chrono::steady_clock::now();
        {
            // 8. The boot root parents the sign-in dialog and the splash.
            QWidget boot_root;
            boot_root.hide();
            // 9. Sign-in, only when there is no usable saved sign-in.
            if (!show_login_and_wait(&boot_root)) {
                std::printf("Login canceled - exiting.\n");
                end_process(0);
            }
            // 10. The splash closes on its own.
            show_splash_and_wait(&boot_root);
        }  // 11. The boot root is destroyed here.
        const auto sign_in_time = std::chrono::steady_clock::now() - sign_in_started;

        // 12. The controller runs the main loop until the program quits.
        CompanionApp companion;
        start_heartbeat_if_asked(&app);
        // The sign-in, the splash and the start leave free memory inside the heap; hand it back
        // once the program has settled, since most of its life is spent hidden.
        QTimer::singleShot(kSettledAfterStartMs, &app, [] { platform::return_free_memory(); });
        if (std::getenv("CORVALE_EXIT_WHEN_READY") != nullptr) {
            // Start-up measurement: report when the main loop is running, then quit.
            companion.dispatcher().post([started, sign_in_time, &companion] {
                using ms = std::chrono::duration<double, std::milli>;
                const auto total = std::chrono::steady_clock::now() - started;
                std::printf(
                    "[BENCH] main loop running after %.1f ms, %.1f ms without sign-in "
                    "and splash\n",
                    ms(total).count(), ms(total - sign_in_time).count());
                companion.request_quit();
            });
        }
        code = companion.run();
        // 13. Workers may still be running: end here, before any destructor runs.
        end_process(code);
    } catch (...) {
        report_unhandled_error(stderr, log_path);
        end_process(1);
    }
    end_process(code);
}
