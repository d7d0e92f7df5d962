// The controller as the program runs it: run() with its main loop, against a private backend,
// with a scripted desktop, keyboard and timer clock in place of the platform's.
//
// The program's backend address and data folder are fixed on first use, so this program points
// the environment at its own server and folder before anything reads them; each test starts
// from an empty folder, a reset server and a new account.

#include "ui/app/companion_app.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../support/step_clock.h"
#include "core/app/dispatch.h"
#include "core/services/auth_session.h"
#include "devserver_fixture.h"
#include "temp_dir.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/launcher/floating_pill.h"
#include "ui/panel/ask_surfaces.h"
#include "ui/panel/compact_panel.h"
#include "ui/voice/voice_controller.h"

namespace corvale {
namespace {

using corvale::testing::DevServer;
using corvale::testing::TempDir;

// What happened, in order, across the scripted parts.
struct Journal {
    void add(std::string line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(std::move(line));
    }
    std::vector<std::string> snapshot() {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

// Every timed callback the program schedules goes into the journal.
std::shared_ptr<testing::StepClock> journaled_clock(std::shared_ptr<Journal> journal) {
    return std::make_shared<testing::StepClock>(
        [journal](int ms) { journal->add("timer " + std::to_string(ms)); });
}

class ScriptedKeyboard final : public platform::GlobalKeyboardListener {
  public:
    ScriptedKeyboard(std::shared_ptr<Journal> journal, std::function<std::string()> hotkey,
                     std::function<void(const platform::KeyEvent&)>* feed)
        : journal_(std::move(journal)), hotkey_(std::move(hotkey)), feed_(feed) {}
    bool start(std::function<void(const platform::KeyEvent&)> on_event) override {
        journal_->add("listener started with " + hotkey_());
        *feed_ = std::move(on_event);
        return true;
    }
    void stop() override {
        if (!stopped_)
            journal_->add("listener stopped");
        stopped_ = true;
        *feed_ = nullptr;
    }

  private:
    std::shared_ptr<Journal> journal_;
    std::function<std::string()> hotkey_;
    std::function<void(const platform::KeyEvent&)>* feed_;
    bool stopped_ = false;
};

// The game in front, as the detection worker reads it.
struct ScriptedDesktop {
    void set_title(std::string title) {
        std::lock_guard<std::mutex> lock(mutex);
        this->title = std::move(title);
    }
    std::mutex mutex;
    std::string title;
    std::atomic<int> reads{0};
};

struct Process {
    TempDir appdata;
    TempDir runtime;
    DevServer server;
};

Process* process = nullptr;

class CompanionAppTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (process != nullptr)
            return;
        process = new Process();
        ASSERT_TRUE(process->server.start()) << process->server.last_error();
        ::setenv("COMPANION_API_URL", process->server.base_url().c_str(), 1);
        ::setenv("COMPANION_WEBSITE_URL", process->server.base_url().c_str(), 1);
        ::setenv("APPDATA", process->appdata.path().c_str(), 1);
        // The sign-in stays in memory: no session bus, so no keyring of the desktop's user.
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::setenv("XDG_RUNTIME_DIR", process->runtime.path().c_str(), 1);
    }

    void SetUp() override {
        ASSERT_NE(process, nullptr);
        ASSERT_TRUE(server().reset());
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(config().DATA_DIR, ec))
            std::filesystem::remove_all(entry.path(), ec);
        std::filesystem::create_directories(config().CODEX_DIR, ec);
        const std::string token = server().create_account(EMAIL, "correct horse battery");
        ASSERT_FALSE(token.empty());
        default_api_context().session->store_token(token);
        account_token = token;
    }

    // The workers use the program's session and the server until they end.
    void TearDown() override {
        app.reset();
        EXPECT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 20000));
    }

    static DevServer& server() { return process->server; }

    void start_app(const json& stored_settings) {
        std::ofstream(config().SETTINGS_FILE) << stored_settings.dump();
        CompanionAppParts parts;
        parts.foreground = ForegroundProbe{[] { return platform::ForegroundOwner::other_process; },
                                           [desktop = desktop] {
                                               ++desktop->reads;
                                               std::lock_guard<std::mutex> lock(desktop->mutex);
                                               return desktop->title;
                                           }};
        parts.keyboard_listener = [this]() -> std::unique_ptr<platform::GlobalKeyboardListener> {
            return std::make_unique<ScriptedKeyboard>(
                journal, [this] { return app->hotkey_combo; }, &keys);
        };
        parts.main_loop = clock;
        app = std::make_unique<CompanionApp>(std::move(parts));
    }

    // Runs the main loop with `scenario` as its first callback, then quits as the tray does, or
    // only ends the loop (as signing out does); returns run()'s code.
    int run(std::function<void()> scenario, bool quit = true) {
        app->dispatcher().post([this, scenario = std::move(scenario), quit] {
            // The loop must end whatever the scenario does.
            try {
                scenario();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the scenario threw: " << e.what();
            }
            if (quit)
                app->request_quit();
            else
                QApplication::exit(0);
        });
        return app->run();
    }

    void press_default_hotkey() {
        if (!keys) {
            ADD_FAILURE() << "the keyboard listener is not running";
            return;
        }
        for (const char* key : {"ctrl_l", "alt_l", "g"})
            keys(platform::KeyEvent{key, true});
        for (const char* key : {"g", "alt_l", "ctrl_l"})
            keys(platform::KeyEvent{key, false});
    }

    bool game_seen(const std::string& title) {
        return QTest::qWaitFor([&] { return app->_last_known_game == title; }, 20000);
    }

    // Asks through the compact panel's composer and waits for the answer to finish; returns
    // the body the backend received.
    json ask(const std::string& question) {
        const size_t before = server().request_log("/ai/ask/stream").size();
        server().queue({{"method", "POST"},
                        {"path", "/ai/ask/stream"},
                        {"pieces", {"Dodge ", "left."}},
                        {"done", {{"answer", "Dodge left."}, {"sources", json::array()}}}});
        auto* composer = qobject_cast<QPlainTextEdit*>(app->surfaces().active().question_entry);
        if (composer == nullptr)
            return json();
        composer->setPlainText(QString::fromStdString(question));
        QTest::keyClick(composer, Qt::Key_Return);
        const bool finished = QTest::qWaitFor(
            [&] {
                return !app->conversation._answer_in_flight &&
                       server().request_log("/ai/ask/stream").size() > before;
            },
            20000);
        if (!finished)
            return json();
        return server().request_log("/ai/ask/stream").back()["body"];
    }

    static constexpr const char* EMAIL = "mira@example.com";
    std::string account_token;
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::shared_ptr<testing::StepClock> clock = journaled_clock(journal);
    std::shared_ptr<ScriptedDesktop> desktop = std::make_shared<ScriptedDesktop>();
    std::function<void(const platform::KeyEvent&)> keys;
    std::unique_ptr<CompanionApp> app;
};

TEST_F(CompanionAppTest, RunStartsItsServicesInOrderAndStopsThemWhenTheLoopEnds) {
    struct Case {
        bool seen_welcome;
        bool quit;
        std::vector<std::string> started;
    };
    const Case cases[] = {
        // A stored hotkey that does not parse is replaced before the listener starts.
        {false,
         true,
         {"listener started with <ctrl>+<alt>+g", "timer 300000", "timer 1500", "timer 120000",
          "timer 800"}},
        // Once the welcome was seen, the product tour is considered after 1200 ms.
        {true,
         false,
         {"listener started with <ctrl>+<alt>+g", "timer 300000", "timer 1500", "timer 120000",
          "timer 1200"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seen_welcome ? "welcome seen" : "first run");
        journal = std::make_shared<Journal>();
        clock = journaled_clock(journal);
        desktop = std::make_shared<ScriptedDesktop>();
        desktop->set_title("Hades II");
        start_app({{"hotkey", "not a hotkey"}, {"has_seen_welcome", c.seen_welcome}});
        // What run() printed before its loop; failures inside the loop print as usual.
        std::string printed;
        ::testing::internal::CaptureStdout();
        const int code = run(
            [&] {
                printed = ::testing::internal::GetCapturedStdout();
                EXPECT_EQ(journal->snapshot(), c.started);
                // The first check runs at once, the next one when its 1500 ms have passed.
                ASSERT_TRUE(game_seen("Hades II"));
                EXPECT_EQ(desktop->reads.load(), 1);
                EXPECT_EQ(clock->elapse(1500), 1);
                EXPECT_TRUE(QTest::qWaitFor([&] { return desktop->reads.load() == 2; }, 20000));
                EXPECT_EQ(app->compact_panel(), nullptr);
                if (c.seen_welcome) {
                    // The listener feeds the matchers: the hotkey opens the panel.
                    press_default_hotkey();
                    EXPECT_TRUE(
                        QTest::qWaitFor([&] { return app->compact_panel() != nullptr; }, 20000));
                } else {
                    EXPECT_EQ(clock->elapse(800), 1);
                    EXPECT_NE(app->compact_panel(), nullptr);
                }
            },
            c.quit);
        EXPECT_EQ(code, 0);
        EXPECT_NE(printed.find("Press Ctrl+Alt+G over your game to open it (Ctrl+Alt+G always "
                               "works too).\n"),
                  std::string::npos)
            << printed;
        EXPECT_EQ(journal->snapshot().back(), "listener stopped");
        app.reset();
        ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 20000));
    }
}

TEST_F(CompanionAppTest, TheLauncherAndTheWakeListenerStartWithTheRunAsTheSettingsSay) {
    // Disabled: no launcher, and no wake listener unless asked for.
    start_app({{"has_seen_welcome", true},
               {"product_tour_version", 3},
               {"ondrel_onboarding_deferred_until", 4102444800.0},
               {"floating_pill_enabled", false}});
    run([&] {
        EXPECT_EQ(app->floating_pill(), nullptr);
        EXPECT_EQ(journal->snapshot(),
                  (std::vector<std::string>{"listener started with <ctrl>+<alt>+g", "timer 300000",
                                            "timer 1500", "timer 120000", "timer 1200"}));
    });
    app.reset();

    journal = std::make_shared<Journal>();
    clock = journaled_clock(journal);
    start_app({{"has_seen_welcome", true},
               {"product_tour_version", 3},
               {"ondrel_onboarding_deferred_until", 4102444800.0},
               {"voice_wake_enabled", true}});
    run([&] {
        // The wake listener 1200 ms after the loop starts, before the update check and game
        // detection; the tour is considered at the same time (and, seen, not shown).
        EXPECT_EQ(
            journal->snapshot(),
            (std::vector<std::string>{"listener started with <ctrl>+<alt>+g", "timer 1200",
                                      "timer 300000", "timer 1500", "timer 120000", "timer 1200"}));
        EXPECT_EQ(clock->elapse(1200), 2);
        EXPECT_EQ(app->voice().voice_status_text(), "Starting local wake-word listener…");
        FloatingPill* pill = app->floating_pill();
        ASSERT_NE(pill, nullptr);
        EXPECT_TRUE(pill->isVisible());
        EXPECT_EQ(pill->anchor(), launcher::LauncherAnchor::BOTTOM_RIGHT);

        // The settings screen's corner buttons: stored with "primary", applied at once.
        app->_set_pill_corner("top");
        EXPECT_EQ(app->settings["pill_anchor"], "top");
        EXPECT_EQ(app->settings["pill_monitor"], "primary");
        EXPECT_EQ(pill->anchor(), launcher::LauncherAnchor::TOP);
        app->_set_pill_corner("bogus");
        EXPECT_EQ(app->settings["pill_anchor"], "top");
        EXPECT_EQ(pill->anchor(), launcher::LauncherAnchor::TOP);

        // The switch destroys it and a later one builds it again at the stored anchor.
        app->_toggle_floating_pill(false);
        EXPECT_EQ(app->floating_pill(), nullptr);
        EXPECT_EQ(app->settings["floating_pill_enabled"], false);
        app->_toggle_floating_pill(true);
        ASSERT_NE(app->floating_pill(), nullptr);
        EXPECT_EQ(app->floating_pill()->anchor(), launcher::LauncherAnchor::TOP);
        // A click on the launcher opens the panel through the main loop.
        QWidget* again = app->floating_pill();
        QTest::mouseClick(again, Qt::LeftButton, {}, QPoint(17, 17));
        EXPECT_TRUE(QTest::qWaitFor([&] { return app->compact_panel() != nullptr; }, 20000));
        app->voice().apply_wake_enabled(false);
        EXPECT_EQ(app->voice().voice_status_text(), "");
    });
}

TEST_F(CompanionAppTest, WhatTheSettingsScreenChangesReachesTheRunningLauncher) {
    start_app({{"has_seen_welcome", true},
               {"product_tour_version", 3},
               {"ondrel_onboarding_deferred_until", 4102444800.0}});
    run([&] {
        ASSERT_NE(app->floating_pill(), nullptr);
        ASSERT_TRUE(app->apply_launcher_settings);
        ASSERT_TRUE(app->set_wake_listening);
        // The screen stores a key, then asks for it to be applied.
        app->settings["pill_style"] = "ondra_chat";
        app->apply_launcher_settings();
        EXPECT_EQ(app->floating_pill()->style().key, "ondra_chat");
        app->settings["pill_anchor"] = "left";
        app->apply_launcher_settings();
        EXPECT_EQ(app->floating_pill()->anchor(), launcher::LauncherAnchor::LEFT);
        EXPECT_EQ(app->settings["pill_monitor"], "primary");
        app->settings["pill_anchor"] = "bogus";
        app->apply_launcher_settings();
        EXPECT_EQ(app->floating_pill()->anchor(), launcher::LauncherAnchor::LEFT);
        app->settings["floating_pill_enabled"] = false;
        app->apply_launcher_settings();
        EXPECT_EQ(app->floating_pill(), nullptr);
        app->settings["floating_pill_enabled"] = true;
        app->apply_launcher_settings();
        ASSERT_NE(app->floating_pill(), nullptr);
        EXPECT_EQ(app->floating_pill()->style().key, "ondra_chat");
        // The wake switch off clears the status line even when nothing was listening.
        app->set_wake_listening(false);
        EXPECT_EQ(app->voice().voice_status_text(), "");
    });
}

TEST_F(CompanionAppTest, QuestionsAreAboutTheGameThePanelAdopted) {
    struct Case {
        const char* name;
        bool auto_detect;
        std::string in_front;
        std::string sent;
    };
    const Case cases[] = {
        {"the game in front", true, "Hades II", "Hades II"},
        {"no game in front", true, "", ""},
        // With auto-detect off the detection still runs, but the panel never takes its game.
        {"auto-detect off", false, "Hades II", "General"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop->set_title(c.in_front);
        start_app({{"has_seen_welcome", true}, {"auto_detect_game_enabled", c.auto_detect}});
        run([&] {
            ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->reads.load() > 0; }, 20000));
            ASSERT_TRUE(game_seen(c.in_front));
            press_default_hotkey();
            ASSERT_TRUE(QTest::qWaitFor([&] { return app->compact_panel() != nullptr; }, 20000));
            const json body = ask("Where is the next boss?");
            ASSERT_TRUE(body.is_object());
            EXPECT_EQ(body["game_name"], c.sent);
            EXPECT_EQ(app->detected_game, c.sent);
        });
        app.reset();
        ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 20000));
        desktop = std::make_shared<ScriptedDesktop>();
    }
}

TEST_F(CompanionAppTest, AGameThatIsGoneStartsANewConversation) {
    desktop->set_title("Hades II");
    start_app({{"has_seen_welcome", true}});
    run([&] {
        ASSERT_TRUE(game_seen("Hades II"));
        app->show_overlay();
        ASSERT_NE(app->compact_panel(), nullptr);
        ASSERT_TRUE(ask("Which weapon first?").is_object());
        // Within one game the conversation goes on.
        const json second = ask("And after that?");
        ASSERT_TRUE(second.is_object());
        ASSERT_EQ(second["history"].size(), 1u);
        EXPECT_EQ(second["history"][0]["question"], "Which weapon first?");

        desktop->set_title("");
        const int reads = desktop->reads.load();
        ASSERT_EQ(clock->elapse(1500), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->reads.load() > reads; }, 20000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->detected_game.empty(); }, 20000));
        EXPECT_TRUE(app->conversation._conversation_archive.empty());
        const json third = ask("What now?");
        ASSERT_TRUE(third.is_object());
        EXPECT_EQ(third["game_name"], "");
        EXPECT_EQ(third["history"], json::array());
    });
}

// A player who hides the panel with Escape and presses the hotkey at once types into the
// question box: the toolkit still takes the hidden panel for the focused window, so the window
// system's focus coming back is no change to it, and the widgets must be activated all the same.
TEST_F(CompanionAppTest, TheHotkeyRightAfterEscapeGivesTheKeyboardBack) {
    start_app({{"has_seen_welcome", true},
               {"product_tour_version", 3},
               {"ondrel_onboarding_deferred_until", 4102444800.0}});
    run([&] {
        press_default_hotkey();
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->compact_panel() != nullptr; }, 20000));
        CompactPanel* panel = app->compact_panel();
        QWidget* entry = app->surfaces().active().question_entry;
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(::testing::Message() << "round " << round);
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return QApplication::focusWidget() == entry; }, 5000));
            QTest::keyClick(entry, Qt::Key_Escape);
            ASSERT_FALSE(panel->isVisible());
            press_default_hotkey();
            ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, 5000));
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return QApplication::activeWindow() == panel; }, 5000));
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return QApplication::focusWidget() == entry; }, 5000));
        }
    });
}

TEST_F(CompanionAppTest, TheAccountRefreshKeepsThePreviousDocumentWhenItFails) {
    struct Failure {
        const char* name;
        json script;
    };
    const Failure failures[] = {
        {"server error", {{"status", 500}, {"body", {{"detail", "down"}}}}},
        {"not JSON", {{"status", 200}, {"body", "<html>maintenance</html>"}}},
        {"not a document", {{"status", 200}, {"body", json::array({1, 2})}}},
        {"cut reply", {{"status", 200}, {"body", {{"email", "x@y.z"}}}, {"drop_after_bytes", 4}}},
    };
    start_app({{"has_seen_welcome", true}});
    EXPECT_EQ(app->entitlements.value("email", ""), EMAIL);
    run([&] {
        size_t fetches = server().request_log("/entitlements/me").size();
        const json before = app->entitlements;
        for (const Failure& f : failures) {
            SCOPED_TRACE(f.name);
            json script = f.script;
            script["method"] = "GET";
            script["path"] = "/entitlements/me";
            ASSERT_TRUE(server().queue(script));
            ASSERT_EQ(clock->elapse(120000), 1);
            // Settled once the fetch has reached the server and its result is back.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return workers_settled() &&
                           server().request_log("/entitlements/me").size() > fetches;
                },
                20000));
            fetches = server().request_log("/entitlements/me").size();
            EXPECT_EQ(app->entitlements, before);
        }
        // The next refresh was scheduled each time, whatever it brought; a good one is taken.
        ASSERT_EQ(server()
                      .request("PATCH", "/auth/display-name",
                               json{{"display_name", "Night Owl"}}.dump(), account_token)
                      .status,
                  200);
        ASSERT_EQ(clock->elapse(120000), 1);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return app->entitlements.value("display_name", "") == "Night Owl"; }, 20000));
        EXPECT_EQ(app->entitlements.value("email", ""), EMAIL);
    });
}

}  // namespace
}  // namespace corvale
