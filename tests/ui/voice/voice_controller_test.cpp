/*
 * Checks how VoiceController turns listener events into status text, launcher states and submitted
 * questions. Rig builds it over a scripted listener and a scripted speech object, with callbacks
 * that record into plain fields. Events enter through hear() on a thread of their own and are
 * handled on the main loop, so a test waits for the loop before it looks at results. Session
 * numbers tie a manual transcript to the capture that asked for it, and delayed work waits on a
 * StepClock that tests move by hand.
 */
#include "ui/voice/voice_controller.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "../../support/step_clock.h"
#include "ui/app/qt_dispatcher.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/focused_widgets.h"
#include "ui/launcher/floating_pill.h"

namespace corvale {
namespace {

using voice::VoiceEvent;

using testing::StepClock;

// Stands in for the microphone listener: it hears nothing, counts the calls and keeps the event
// callback so a test can fire it. Starting, capturing and stopping each raise the session number,
// so a number taken before such a call is out of date after it.
struct ScriptedListener final : VoiceInput {
    voice::VoiceEventHandler on_event;
    std::string wake_phrase;
    long long session = 0;
    int wake_starts = 0;
    int captures = 0;
    int stops = 0;
    int confirms = 0;
    long long start_wake_listener() override {
        ++wake_starts;
        return ++session;
    }
    long long capture_once() override {
        ++captures;
        return ++session;
    }
    void stop() override {
        ++stops;
        // Stopping takes a new number too: a capture with session 1 that is stopped leaves the
        // listener at 2.
        ++session;
    }
    void confirm() override { ++confirms; }
};

// Holds a single activity listener under the fixed id 7, and removed becomes true only when that
// same id is handed back. Stopping the speech does not notify the listener, so tests report
// activity by calling it themselves.
struct ScriptedSpeech final : SpeechControl {
    std::atomic<bool> speaking{false};
    int stops = 0;
    std::function<void(bool)> listener;
    bool removed = false;
    bool is_speaking() override { return speaking; }
    void stop_speaking() override {
        ++stops;
        speaking = false;
    }
    long long add_activity_listener(std::function<void(bool)> callback) override {
        listener = std::move(callback);
        return 7;
    }
    void remove_activity_listener(long long id) override { removed = id == 7; }
};

// Gives the same area for any point, so the launcher's place does not depend on the real screens.
launcher::MonitorArea one_monitor(int, int) {
    return {{0, 0, 1920, 1040}, "1"};
}

// The controller with every part it talks to as something the test can read.
struct Rig {
    // Both switches start off. The controller gets a reference to this object through its
    // callback, so a test can change a setting after the rig is built.
    json settings = {{"tts_enabled", false}, {"voice_wake_enabled", false}};
    bool in_flight = false;
    bool visible = true;
    int interrupts = 0;
    int submits = 0;
    std::vector<bool> overlay_calls;  // the hidden flag of each show_overlay
    std::vector<QString> toasts;
    std::vector<bool> interrupt_available;
    std::string submitted;
    bool has_entry = true;

    std::shared_ptr<StepClock> clock = std::make_shared<StepClock>();
    ScriptedSpeech speech;
    // Points into the object handed to the controller, so it must not be used once voice has been
    // reset.
    ScriptedListener* listener = nullptr;
    // Parent of the entry, frame and buttons below, which it deletes with itself. It has to be
    // declared before them, because their initialisers call host.get().
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    QLineEdit* entry = new QLineEdit(host.get());
    FocusedFrame* frame = new FocusedFrame(host.get(), QColor("#10131B"), 8, 1, QColor("#242735"));
    QLabel* label = new QLabel(frame);
    FocusedButton* text_mic = new FocusedButton(host.get(), QString::fromUtf8("\U0001F399"));
    FocusedButton* icon_mic = new FocusedButton(host.get(), QString());
    json pill_settings = json::object();
    std::unique_ptr<FloatingPill> pill;
    // Declared last and so destroyed first, while the launcher, widgets and speech object it
    // refers to still exist.
    std::unique_ptr<VoiceController> voice;

    explicit Rig(bool with_pill = true) {
        frame->hide();
        if (with_pill) {
            FloatingPillContext pc;
            pc.settings = [this]() -> json& { return pill_settings; };
            pc.work_area_for_point = one_monitor;
            pc.desktop_composites = [] { return true; };
            pill = std::make_unique<FloatingPill>("#A78BFA", std::move(pc));
        }
        VoiceControllerContext ctx;
        ctx.settings = [this]() -> json& { return settings; };
        ctx.answer_in_flight = [this] { return in_flight; };
        ctx.interrupt_answer = [this] {
            ++interrupts;
            // Ends the answer as a real interruption would, so a second stop command finds nothing
            // left to interrupt.
            in_flight = false;
        };
        ctx.overlay_visible = [this] { return visible; };
        ctx.show_overlay = [this](bool hidden) { overlay_calls.push_back(hidden); };
        // Two surfaces: one with a status frame, label and text button, and one with only an icon
        // button. The null pointers make the controller cope with a surface that has no place for
        // status text.
        ctx.surfaces = [this] {
            return std::vector<VoiceSurfaceWidgets>{{frame, label, text_mic},
                                                    {nullptr, nullptr, icon_mic}};
        };
        ctx.question_entry = [this]() -> QWidget* { return has_entry ? entry : nullptr; };
        ctx.submit_question = [this] {
            ++submits;
            // Reads the entry at the moment of submitting, so the tests also show that the
            // question was put there beforehand.
            submitted = entry->text().toStdString();
        };
        ctx.show_toast = [this](const QString& t) { toasts.push_back(t); };
        ctx.set_interrupt_available = [this](bool f) { interrupt_available.push_back(f); };
        ctx.launcher = [this] { return pill.get(); };
        ctx.main_loop = clock;
        // The tests use listener straight after building the rig, so the controller has to call
        // this factory from its constructor.
        voice = std::make_unique<VoiceController>(
            std::move(ctx),
            [this](voice::VoiceEventHandler on_event, std::string phrase) {
                auto made = std::make_unique<ScriptedListener>();
                made->on_event = std::move(on_event);
                made->wake_phrase = std::move(phrase);
                listener = made.get();
                return std::unique_ptr<VoiceInput>(std::move(made));
            },
            speech);
    }

    // Emits from a thread of its own, as the listener's worker does, and waits until the main
    // loop has handled it.
    void hear(const VoiceEvent& event) {
        // Once the worker has been joined, whatever it posted is already queued. The marker is
        // posted behind it, so when the marker has run, the event has been handled. A time-out
        // fails the test but returns only from this helper.
        bool handled = false;
        std::thread worker([&] { listener->on_event(event); });
        worker.join();
        clock->post([&handled] { handled = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return handled; }, 5000));
    }
    // The event's fields in order are kind, text, session, level and mode.
    void transcript(const std::string& text, const std::string& mode, long long session) {
        hear({"transcript", text, session, 0.0, mode});
    }
    std::string status() const { return voice->voice_status_text(); }
};

TEST(VoiceController, StopCommands) {
    struct Case {
        const char* said;
        bool stop;
    };
    // Case, outer spaces, closing punctuation and the assistant's name after the command make no
    // difference. The rest must be the command alone, so "stop playing music" and "stopp" are not
    // commands.
    for (const Case c : {Case{"stop", true}, Case{"Stop!", true}, Case{"  CANCEL. ", true},
                         Case{"stop, Ondrel", true}, Case{"cancel ondrel", true},
                         Case{"stop playing music", false}, Case{"stopp", false},
                         Case{"don't stop", false}, Case{"", false}})
        EXPECT_EQ(is_voice_stop_command(c.said), c.stop) << c.said;
}

TEST(VoiceController, SayingStopWhileAnAnswerStreamsStopsItAndTheSpeech) {
    Rig r;
    r.in_flight = true;
    r.speech.speaking = true;
    // The rig has started no capture, so session 3 belongs to none. A transcript that follows the
    // wake phrase is taken all the same.
    r.transcript("stop", "after_wake", 3);
    EXPECT_EQ(r.interrupts, 1);
    EXPECT_EQ(r.speech.stops, 1);
    EXPECT_EQ(r.status(), "Stopped.");
    EXPECT_EQ(r.label->text(), "Stopped.");
    EXPECT_FALSE(r.frame->isHidden());
    ASSERT_FALSE(r.interrupt_available.empty());
    EXPECT_FALSE(r.interrupt_available.back()) << "the Stop button is hidden";
    EXPECT_EQ(r.submits, 0);

    // "Stop!" with nothing running still answers.
    r.voice->_set_voice_status("");
    // The status was emptied just before, so "Stopped." must have been set anew. The first stop
    // cleared in_flight, which is why interrupts stays at 1.
    r.transcript("Stop!", "after_wake", 4);
    EXPECT_EQ(r.interrupts, 1);
    EXPECT_EQ(r.status(), "Stopped.");
}

TEST(VoiceController, StopPlayingMusicIsAQuestion) {
    Rig r;
    r.transcript("stop playing music", "after_wake", 2);
    EXPECT_EQ(r.submits, 1);
    EXPECT_EQ(r.submitted, "stop playing music");
    EXPECT_EQ(r.status(), "Heard: \u201Cstop playing music\u201D");
    EXPECT_EQ(r.pill->state(), "transcribing") << "the launcher waits for the answer";
}

TEST(VoiceController, WakeQuestionWithNoWindowOpen) {
    struct Case {
        const char* what;
        bool tts;
        bool hidden;
    };
    for (const Case c : {Case{"speech on: answered aloud, nothing opens", true, true},
                         Case{"speech off: the panel opens", false, false}}) {
        Rig r;
        r.settings["tts_enabled"] = c.tts;
        r.visible = false;
        r.hear({"wake_detected", "Ondrel is listening…", 1, 0.0, "wake"});
        EXPECT_EQ(r.pill->state(), "recording") << c.what;
        EXPECT_EQ(r.toasts.size(), c.tts ? 0u : 1u) << c.what;
        if (!c.tts) {
            EXPECT_EQ(r.toasts[0], QString::fromUtf8("\U0001F399  Ondrel is listening…"));
        }
        r.transcript("what is the best build for a tank", "after_wake", 1);
        // Both cases ask for the overlay once. With speech on it is asked to stay hidden and the
        // answer is spoken, and with speech off it opens.
        ASSERT_EQ(r.overlay_calls.size(), 1u) << c.what;
        EXPECT_EQ(r.overlay_calls[0], c.hidden) << c.what;
        EXPECT_EQ(r.submitted, "what is the best build for a tank") << c.what;
    }
    // A window already on screen is used as it is.
    Rig shown;
    shown.transcript("what is the best build", "wake", 1);
    EXPECT_TRUE(shown.overlay_calls.empty());
    EXPECT_EQ(shown.submits, 1);
}

TEST(VoiceController, WakePhraseWhileSpeakingStopsTheSpeechAtOnce) {
    Rig r;
    r.speech.speaking = true;
    r.hear({"wake_detected", "Ondrel is listening…", 1, 0.0, "wake"});
    // The wake event alone does this, before a transcript has arrived.
    EXPECT_EQ(r.speech.stops, 1);
    EXPECT_EQ(r.status(), "Ondrel is listening…");
}

TEST(VoiceController, LauncherMicrophoneTwiceIgnoresTheFirstCapture) {
    Rig r;
    r.voice->_capture_launcher_voice();
    // The first capture has session 1 and the second 2, so a manual transcript marked 1 is now
    // stale and must not be submitted.
    const long long first = r.listener->session;
    r.voice->_capture_launcher_voice();
    const long long second = r.listener->session;
    EXPECT_EQ(r.status(), "Listening — speak your question, then pause.");
    EXPECT_EQ(r.pill->state(), "recording");
    r.transcript("first question", "manual", first);
    EXPECT_EQ(r.submits, 0);
    r.transcript("second question", "manual", second);
    EXPECT_EQ(r.submits, 1);
    EXPECT_EQ(r.submitted, "second question");
    // A duplicate of a delivered transcript is dropped.
    r.transcript("second question", "manual", second);
    EXPECT_EQ(r.submits, 1);
    EXPECT_FALSE(r.voice->launcher_voice_session().has_value());
}

TEST(VoiceController, CancellingResumesWakeListeningOnlyWhenEnabled) {
    for (const bool wake : {true, false}) {
        Rig r;
        r.settings["voice_wake_enabled"] = wake;
        r.voice->_capture_launcher_voice();
        const long long session = r.listener->session;
        r.voice->_cancel_launcher_voice();
        EXPECT_EQ(r.listener->stops, 1);
        EXPECT_EQ(r.pill->state(), "rest");
        // The restart waits for WAKE_LISTENER_RESUME_DELAY_MS on the step clock. With the setting
        // off nothing is scheduled, so moving the clock by that time runs 0 callbacks instead of
        // 1.
        EXPECT_EQ(r.listener->wake_starts, 0) << "not at once";
        EXPECT_EQ(r.clock->elapse(WAKE_LISTENER_RESUME_DELAY_MS), wake ? 1 : 0);
        EXPECT_EQ(r.listener->wake_starts, wake ? 1 : 0);
        // The cancelled capture's late transcript and its stopped event change nothing.
        r.transcript("too late", "manual", session);
        // session + 1 is the number that the listener's stop() moved on to. The cancel has already
        // scheduled its one restart, so this event must not schedule a second.
        r.hear({"stopped", "", session + 1, 0.0, "stopped"});
        EXPECT_EQ(r.submits, 0);
        EXPECT_EQ(r.clock->elapse(WAKE_LISTENER_RESUME_DELAY_MS), 0);
    }
}

TEST(VoiceController, StoppedWithTheLauncherSessionStillRecordedResumesWake) {
    Rig r;
    r.settings["voice_wake_enabled"] = true;
    r.voice->_capture_launcher_voice();
    // Here nobody cancelled, so the controller still holds the launcher session when the event
    // comes. The event itself has to clear the session and schedule the restart.
    r.hear({"stopped", "", r.listener->session, 0.0, "stopped"});
    EXPECT_FALSE(r.voice->launcher_voice_session().has_value());
    EXPECT_EQ(r.clock->elapse(WAKE_LISTENER_RESUME_DELAY_MS), 1);
    EXPECT_EQ(r.listener->wake_starts, 1);
    EXPECT_EQ(r.status(), "Starting local wake-word listener…");
}

TEST(VoiceController, RefusedWhileAnAnswerIsInFlight) {
    Rig r;
    r.in_flight = true;
    r.voice->_capture_voice_question();
    r.voice->_capture_launcher_voice();
    // Both microphones are refused before the listener is asked, so no session number is used up.
    EXPECT_EQ(r.listener->captures, 0);
    EXPECT_EQ(r.status(), "Wait for Ondrel to finish the current answer first.");
    EXPECT_TRUE(r.voice->voice_status_is_error());
    EXPECT_EQ(r.frame->fill(), QColor("#25151B"));

    r.transcript("what now", "wake", 5);
    EXPECT_EQ(r.status(), "Heard your question, but Ondrel is still answering.");
    EXPECT_EQ(r.submits, 0);
    EXPECT_EQ(r.pill->state(), "rest");
}

TEST(VoiceController, NoQuestionEntry) {
    Rig r;
    r.has_entry = false;
    r.transcript("what now", "wake", 5);
    EXPECT_EQ(r.status(), "Open Chat before using voice input.");
    EXPECT_TRUE(r.voice->voice_status_is_error());
    EXPECT_EQ(r.submits, 0);
}

TEST(VoiceController, ComposerMicrophoneBusyUntilTheCaptureEnds) {
    Rig r;
    r.voice->_capture_voice_question();
    EXPECT_EQ(r.listener->captures, 1);
    EXPECT_FALSE(r.text_mic->isEnabled());
    EXPECT_EQ(r.text_mic->text(), "…");
    EXPECT_FALSE(r.icon_mic->isEnabled());
    EXPECT_TRUE(r.icon_mic->text().isEmpty()) << "the icon button keeps its icon";
    EXPECT_EQ(r.pill->state(), "recording");
    EXPECT_FALSE(r.voice->launcher_voice_session().has_value()) << "not recorded";
    // The capture was given session 1, but the event carries 9: the buttons are released whatever
    // number a stopped event has.
    r.hear({"stopped", "", 9, 0.0, "stopped"});
    EXPECT_TRUE(r.text_mic->isEnabled());
    EXPECT_EQ(r.text_mic->text(), QString::fromUtf8("\U0001F399"));
    EXPECT_TRUE(r.icon_mic->isEnabled());
    EXPECT_EQ(r.pill->state(), "rest");

    // An error resets them too, shown in the error look.
    r.voice->_capture_voice_question();
    r.hear({"error", "Corvale could not open your microphone.", 10, 0.0, "manual"});
    EXPECT_TRUE(r.text_mic->isEnabled());
    EXPECT_TRUE(r.voice->voice_status_is_error());
    EXPECT_EQ(r.label->text(), "Corvale could not open your microphone.");
}

TEST(VoiceController, LevelsStatusAndEmptyTranscripts) {
    Rig r;
    r.voice->_capture_launcher_voice();
    r.hear({"level", "", r.listener->session, 0.8, "manual"});
    EXPECT_DOUBLE_EQ(r.pill->level(), 0.8);
    // A level above 1 is cut to 1, so 42.0 shows as 1.0 while 0.8 passes unchanged.
    r.hear({"level", "", r.listener->session, 42.0, "manual"});
    EXPECT_DOUBLE_EQ(r.pill->level(), 1.0);
    r.hear({"status", "  Listening for your question…  ", 1, 0.0, "manual"});
    EXPECT_EQ(r.status(), "Listening for your question…");
    EXPECT_FALSE(r.voice->voice_status_is_error());
    // An event of an unknown kind is ignored and the last status stays, already trimmed of its
    // outer spaces.
    r.hear({"something_new", "x", 1, 0.0, "manual"});
    EXPECT_EQ(r.status(), "Listening for your question…");
    // Only spaces were heard in the current session, so the launcher returns to rest and nothing
    // is submitted.
    r.transcript("   ", "manual", r.listener->session);
    EXPECT_EQ(r.pill->state(), "rest");
    EXPECT_EQ(r.submits, 0);
}

TEST(VoiceController, SpeechActivityDrivesStopButtonAndLauncher) {
    Rig r;
    r.pill->set_response_pending(true);
    // Speech activity is reported from another thread. The join shows only that the call returned,
    // and its effect arrives through the main loop, hence the wait.
    std::thread([&] { r.speech.listener(true); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !r.interrupt_available.empty(); }, 5000));
    EXPECT_TRUE(r.interrupt_available.back());
    EXPECT_EQ(r.pill->state(), "transcribing");
    std::thread([&] { r.speech.listener(false); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.interrupt_available.size() == 2; }, 5000));
    EXPECT_FALSE(r.interrupt_available.back());
    EXPECT_EQ(r.pill->state(), "rest") << "speech ended: no longer waiting";
    // While an answer is still in flight the Stop button stays.
    r.in_flight = true;
    // Called directly on the main thread, so no wait is needed. The end of speech does not hide
    // the button while in_flight is true.
    r.voice->_apply_tts_activity(false);
    EXPECT_TRUE(r.interrupt_available.back());
}

TEST(VoiceController, WakeSwitchAndStartingWakeListening) {
    Rig r;
    // Starts listening although the rig's wake setting is off, so the caller has to decide whether
    // it is wanted.
    r.voice->_start_voice_wake_listener();
    EXPECT_EQ(r.listener->wake_starts, 1);
    EXPECT_EQ(r.status(), "Starting local wake-word listener…");
    r.voice->apply_wake_enabled(false);
    EXPECT_EQ(r.listener->stops, 1);
    EXPECT_EQ(r.status(), "");
    EXPECT_TRUE(r.frame->isHidden());
    r.voice->apply_wake_enabled(true);
    EXPECT_EQ(r.listener->wake_starts, 2);
    // The phrase was passed to the factory when the listener was made, not at this start.
    EXPECT_EQ(r.listener->wake_phrase, "hey ondrel");

    r.voice->_confirm_launcher_voice();
    EXPECT_EQ(r.listener->confirms, 1);
    EXPECT_EQ(r.pill->state(), "transcribing");

    // Hands back the id that add_activity_listener() gave, so the speech object no longer holds a
    // callback into the controller.
    r.voice->stop();
    EXPECT_TRUE(r.speech.removed);
}

TEST(VoiceController, EventsAfterTheControllerIsGoneAreDropped) {
    Rig r(false);
    // Copied first, because r.listener must not be used after the controller is gone.
    auto handler = r.listener->on_event;
    r.voice.reset();
    // The listener's thread may still hold the callback: it must not reach a destroyed object.
    std::thread([&] { handler({"transcript", "late", 1, 0.0, "wake"}); }).join();
    // Posted behind anything the late event may have queued, so once it has run, a question that
    // slipped through would have been counted.
    bool drained = false;
    r.clock->post([&] { drained = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return drained; }, 5000));
    EXPECT_EQ(r.submits, 0);
}

TEST(VoiceController, WithoutALauncherNothingBreaks) {
    Rig r(false);
    r.voice->_capture_launcher_voice();
    r.hear({"level", "", 1, 0.5, "manual"});
    // The capture is recorded even with a null launcher, so the manual transcript matches its
    // session and is submitted.
    r.transcript("hello", "manual", r.listener->session);
    EXPECT_EQ(r.submits, 1);
}

}  // namespace
}  // namespace corvale
