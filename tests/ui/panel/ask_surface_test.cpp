/*
 * Drives the ask surfaces through real Qt widgets with simulated clicks, keys and wheel turns, and
 * checks what the widgets and the registry show afterwards. SurfaceFixture stands in for the
 * application: its callbacks let AskSurfaces read plain fields that a test sets, and they record
 * what the registry or a composer sends back. A test sets the state first, then builds the compact
 * surface, the wide page or both, since building fills the transcript from the archive and takes
 * the profile's screen default. Layout and focus settle in the event loop, so checks that depend
 * on them first process events or poll with wait_until().
 */
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "../../support/wheel.h"
#include "core/app/config.h"
#include "core/panel/panel_geometry.h"
#include "core/voice/voice_rules.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/window_activation.h"
#include "ui/conversation/chat_thread.h"
#include "ui/panel/active_surface.h"
#include "ui/panel/ask_surfaces.h"
#include "ui/panel/ask_tab.h"
#include "ui/panel/composer.h"

namespace corvale {
namespace {

// Polls the condition about every 5 ms until it holds or the time is up. The condition is tested
// before the clock, so one that already holds costs no wait, and one that comes true during the
// last pause still counts.
template <typename Condition>
bool wait_until(Condition condition, int timeout_ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeout_ms)
            return false;
        // Runs the event loop while waiting; a plain sleep would also stop the timers and layout
        // passes that the condition depends on.
        QTest::qWait(5);
    }
    return true;
}

// Two surfaces over one registry, with the conversation state the registry reads.
struct SurfaceFixture {
    // Handed to the registry by reference, so a test can change the conversation at any time and
    // the next read sees it.
    json archive = json::array();
    json history = json::array();
    bool in_flight = false;
    std::optional<json> last_qa;
    std::string game = "Hollow Peak";
    // One entry per call that stores a screen choice: the game and the new flag, in call order.
    std::vector<std::pair<std::string, bool>> stored;
    std::vector<std::string> submitted_texts;
    std::vector<std::optional<std::string>> submitted_surfaces;
    std::vector<QString> toasts;
    // When set, the fake clipboard refuses the text and reports this message.
    std::optional<std::string> clipboard_error;
    std::string clipboard;
    // Members are destroyed in reverse order: the window and its compact widgets go first, then
    // the registry, then the fields its callbacks read. Moving this above those fields would let
    // the callbacks outlive them.
    std::unique_ptr<AskSurfaces> surfaces;
    QWidget window;
    QWidget* compact_host = nullptr;
    // Null until build_wide_page(). It has no parent, so the window does not own it; deleting it
    // is how a test takes the wide page away.
    QWidget* page_host = nullptr;

    // The callbacks capture this, so the fixture must stay where it was built. Its QWidget member
    // already rules out copying.
    SurfaceFixture() {
        AskSurfacesContext ctx;
        // The trailing return type matters: without it the lambda would return a copy instead of a
        // reference to the field.
        ctx.conversation_archive = [this]() -> const json& { return archive; };
        ctx.conversation_history = [this]() -> const json& { return history; };
        ctx.answer_in_flight = [this] { return in_flight; };
        ctx.last_qa = [this]() -> const std::optional<json>& { return last_qa; };
        ctx.detected_game = [this] { return game; };
        ctx.accent = [] { return std::string(ACCENT); };
        ctx.store_screen_choice = [this](const std::string& g, bool f) {
            stored.push_back({g, f});
        };
        ctx.show_toast = [this](const QString& t) { toasts.push_back(t); };
        // An empty optional means success. On an error the old clipboard text is kept, so a test
        // can tell the two outcomes apart.
        ctx.set_clipboard = [this](const std::string& t) -> std::optional<std::string> {
            if (clipboard_error)
                return clipboard_error;
            clipboard = t;
            return std::nullopt;
        };
        surfaces = std::make_unique<AskSurfaces>(std::move(ctx));
        window.resize(PANEL_WIDTH, 480);
        compact_host = new QWidget(&window);
        compact_host->setGeometry(0, 0, PANEL_WIDTH, 480);
        // Neither build method names the surface it wants. The compact host carries this mark,
        // while the page host goes without it and passes its width of 900.
        mark_compact_chat_host(compact_host);
    }

    AskTabActions actions() {
        AskTabActions a;
        // Reads the text at the moment of sending, from whichever surface is active then. The
        // composer is not emptied here, so a test can still look at what is left in it.
        a.submit_question = [this](std::optional<std::string> name) {
            submitted_surfaces.push_back(name);
            submitted_texts.push_back(_composer_text(surfaces->active().question_entry));
        };
        return a;
    }

    // The window is shown because a widget counts as visible only when all its ancestors are, and
    // it can take the keyboard only in an active window.
    void build_compact(const json& profile = json::object()) {
        _build_ask_tab(compact_host, profile, *surfaces, actions());
        window.show();
        QApplication::processEvents();
    }

    // Builds the page without showing it; tests that measure its layout call show() themselves.
    // Building also makes it the active surface, even after a compact one.
    void build_wide_page() {
        page_host = new QWidget();
        page_host->resize(900, 700);
        _build_ask_tab(page_host, json::object(), *surfaces, actions(), 900);
    }

    ComposerEdit* composer() { return compact_footer_of(compact_host).composer.data(); }
};

// A click on any button of the surface (the transcript's own included) leaves the keyboard in
// the question box; Tab still reaches every button.
TEST(AskSurfaceFocus, ClicksLeaveTheKeyboardInTheQuestionBox) {
    SurfaceFixture f;
    // Set before the build, so that the transcript starts with an answer in it and the bubbles'
    // buttons are among those found below.
    f.archive = json::array({{{"question", "old q"}, {"answer", "old a"}, {"mode", "general"}}});
    f.build_compact();
    f.window.activateWindow();
    // Without an active window focusWidget() returns null, and every click would seem to lose the
    // focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    ComposerEdit* composer = f.composer();
    ASSERT_NE(composer, nullptr);
    const auto buttons = f.compact_host->findChildren<QAbstractButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    for (QAbstractButton* b : buttons) {
        SCOPED_TRACE(b->objectName().toStdString());
        // Checked for hidden and disabled buttons too, as they may appear later; only the click
        // below needs a button that can be pressed now.
        EXPECT_EQ(b->focusPolicy(), Qt::TabFocus);
        if (!b->isVisible() || !b->isEnabled())
            continue;
        // Puts the focus back before each click, so one button that takes it does not fail the
        // ones after it.
        composer->setFocus(Qt::OtherFocusReason);
        QTest::mouseClick(b, Qt::LeftButton);
        const QWidget* now = QApplication::focusWidget();
        EXPECT_EQ(now, composer) << "focus went to "
                                 << (now ? now->metaObject()->className() : "nothing") << " "
                                 << (now ? now->objectName().toStdString() : "");
    }
}

// While an answer streams the question box is disabled; the keyboard waits in the transcript
// instead of passing to the microphone (its ring lit, Space starting a capture), and is back in
// the box when the answer ends, also when the panel was hidden meanwhile.
TEST(AskSurfaceFocus, WhileAnAnswerStreamsTheTranscriptHoldsTheKeyboard) {
    for (const bool hidden_meanwhile : {false, true}) {
        SCOPED_TRACE(hidden_meanwhile ? "hidden while it streams" : "shown");
        SurfaceFixture f;
        f.build_compact();
        f.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
        ComposerEdit* composer = f.composer();
        ASSERT_NE(composer, nullptr);
        composer->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), composer);
        ActiveAskSurface surface(*f.surfaces);
        // Hidden before the composer is disabled, so the focus has to change hands while the
        // window is not active.
        if (hidden_meanwhile)
            f.window.hide();
        surface.set_composer_enabled(false);
        EXPECT_FALSE(composer->isEnabled());
        if (hidden_meanwhile) {
            f.window.show();
            // Showing a window again does not by itself make it the active one, and the focus
            // check below needs that.
            activate_window(&f.window);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
        }
        const QWidget* waiting = QApplication::focusWidget();
        EXPECT_EQ(waiting, surface.chat_thread())
            << "focus went to " << (waiting ? waiting->objectName().toStdString() : "nothing");
        surface.set_composer_enabled(true);
        // No events are processed after enabling, so the focus must return within the call itself.
        EXPECT_EQ(QApplication::focusWidget(), composer);
    }
}

// In the smallest panel the empty transcript is taller than its view: the wheel reaches both its
// first and its last line, instead of the view snapping back to the top with the text cut.
TEST(AskSurfaceScroll, TheWheelReachesAllOfAShortEmptyTranscript) {
    SurfaceFixture f;
    f.build_compact();
    ChatThread* thread = f.surfaces->active().chat_thread;
    ASSERT_NE(thread, nullptr);
    // The host has a fixed geometry rather than a layout, so the window, the host and the
    // registry's width are each set by hand.
    f.window.resize(MIN_COMPACT_PANEL_WIDTH, 215);
    f.compact_host->setGeometry(0, 0, MIN_COMPACT_PANEL_WIDTH - 6, 215);
    f.surfaces->set_compact_width(MIN_COMPACT_PANEL_WIDTH);
    QWidget* view = thread->viewport();
    const QWidget* tile = thread->empty_state()->findChild<QWidget*>("chat_empty_tile");
    const QWidget* body = thread->empty_body_label();
    ASSERT_TRUE(tile != nullptr && body != nullptr);
    // Guards the case itself: if the empty state fitted the view, both wheel checks would pass
    // without any scrolling.
    ASSERT_TRUE(wait_until([&] { return thread->widget()->height() > view->height() + 2; }))
        << "the empty state fits: the case is not shown";
    // Five separate notches with a pause after each, so a view that snaps back between notches is
    // caught. A negative delta moves towards the last line, a positive one towards the first.
    auto turn = [&](int delta) {
        for (int i = 0; i < 5; ++i) {
            testing::send_wheel(view, delta);
            QTest::qWait(5);  // the scrollbar rule runs once the toolkit is idle
        }
    };
    // Measured from the top of the view: 0 is its upper edge, and a negative value means the
    // widget has been scrolled out above it.
    const auto top_of = [&](const QWidget* w) { return w->mapTo(view, QPoint(0, 0)).y(); };
    turn(-120);
    EXPECT_LE(top_of(body) + body->height(), view->height()) << "the last line is out of reach";
    turn(120);
    EXPECT_GE(top_of(tile), 0) << "the first line is out of reach";
}

// The workspace's Chat page in a short window (a 1024 x 600 screen opens the workspace 520 high):
// the question box stays inside the page, the transcript giving way; at the usual size the
// transcript keeps its 240 pixels.
TEST(AskSurfaceLayout, TheWidePageKeepsItsQuestionBoxInAShortWindow) {
    SurfaceFixture f;
    f.build_wide_page();
    f.page_host->show();
    QWidget* entry = f.surfaces->surface("expanded")->question_entry;
    ChatThread* thread = f.surfaces->surface("expanded")->chat_thread;
    ASSERT_TRUE(entry != nullptr && thread != nullptr);
    for (const int height : {700, 420, 330}) {
        SCOPED_TRACE(::testing::Message() << height << " px");
        f.page_host->resize(900, height);
        QApplication::processEvents();
        // The box's lower edge in page coordinates. In a page 420 high a value of 420 is flush
        // with the bottom and still passes; 421 does not.
        const int bottom = entry->mapTo(f.page_host, QPoint(0, entry->height())).y();
        EXPECT_LE(bottom, height) << "the question box is below the page";
        // The transcript gives up height first, but not all of it: at 420 and 330 it must still
        // keep 120 pixels.
        EXPECT_GE(thread->height(), height >= 700 ? 240 : 120);
    }
}

// A composer of n lines is 24 + 18 * n high up to a cap of 108. One line gives 42, and 100
// characters wrapped into three lines give 78; ten lines would need 204 and stop at the cap. The
// card and footer add a constant each.
TEST(ComposerGrowth, HeightsOfComposerCardAndFooter) {
    struct Case {
        const char* what;
        QString text;
        int height;
    };
    QString ten_lines;
    // The break goes before every line but the first, so there are ten lines and no empty
    // eleventh.
    for (int i = 0; i < 10; ++i)
        ten_lines += i == 0 ? QStringLiteral("line") : QStringLiteral("\nline");
    const Case cases[] = {
        {"100 characters at 300 px", QString(100, 'a'), 78},
        {"ten short lines", ten_lines, 108},
        {"a short question", QStringLiteral("where is the boss"), 42},
    };
    for (const Case& c : cases) {
        SurfaceFixture f;
        f.build_compact();
        ComposerEdit* composer = f.composer();
        ASSERT_NE(composer, nullptr);
        // Pins the width, so where the text wraps does not depend on the panel's layout.
        composer->setFixedWidth(300);
        composer->setFocus();
        composer->setPlainText(c.text);
        // The rule runs after every key release.
        QTest::keyRelease(composer, Qt::Key_A);
        EXPECT_EQ(composer->height(), c.height) << c.what;
        const CompactFooter footer = compact_footer_of(f.compact_host);
        EXPECT_EQ(footer.card->height(), c.height + COMPOSER_CARD_EXTRA) << c.what;
        EXPECT_EQ(footer.footer->height(), c.height + COMPOSER_FOOTER_EXTRA) << c.what;
    }
}

TEST(ComposerKeys, ShiftEnterBreaksTheLineAndNeverSends) {
    SurfaceFixture f;
    f.build_compact();
    ComposerEdit* composer = f.composer();
    composer->setFocus();
    QTest::keyClicks(composer, "first");
    QTest::keyClick(composer, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(composer, "second");
    EXPECT_TRUE(f.submitted_texts.empty());
    EXPECT_EQ(_composer_text(composer), "first\nsecond");
    // Two lines: 60 pixels. The box has already grown for the line that Shift+Enter opened.
    EXPECT_EQ(composer->height(), 24 + 18 * 2);

    QTest::keyClick(composer, Qt::Key_Return);
    // Must stop the test on failure, because the next lines index the first element.
    ASSERT_EQ(f.submitted_texts.size(), 1u);
    EXPECT_EQ(f.submitted_texts[0], "first\nsecond");
    EXPECT_EQ(f.submitted_surfaces[0], std::optional<std::string>("compact"));
    // Enter's own line break is suppressed.
    EXPECT_EQ(_composer_text(composer), "first\nsecond");
}

TEST(ComposerKeys, PlaceholderOnlyComposerYieldsNoText) {
    SurfaceFixture f;
    f.build_compact();
    ComposerEdit* composer = f.composer();
    EXPECT_TRUE(composer->placeholder_shown());
    EXPECT_EQ(composer->placeholderText(), QString::fromUtf8("Ask about your game\u2026"));
    EXPECT_EQ(_composer_text(composer), "");
    // Blanks typed and left behind: the placeholder comes back on losing focus.
    composer->setFocus();
    // Blanks are real text to the editor, so the placeholder gives way to them until the focus
    // leaves.
    QTest::keyClicks(composer, "   ");
    composer->clearFocus();
    QApplication::processEvents();
    EXPECT_TRUE(composer->placeholder_shown());
    EXPECT_EQ(_composer_text(composer), "");
    QTest::keyClick(composer, Qt::Key_Return);
    // Both outcomes are accepted: Enter may send nothing, in which case the loop does not run, or
    // send an empty text. The placeholder's words must not be sent as a question.
    for (const std::string& text : f.submitted_texts)
        EXPECT_EQ(text, "");
}

TEST(ComposerBadInput, HugePasteStaysCappedAndWhole) {
    SurfaceFixture f;
    f.build_compact();
    ComposerEdit* composer = f.composer();
    composer->setFocus();
    composer->insertPlainText(QString(100000, 'x'));
    // Inserting the text sends no key event, so the release of Ctrl+V is added to trigger the
    // height rule.
    QTest::keyRelease(composer, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(composer->height(), 108);
    // The cap limits only the height; no character of the paste may be dropped.
    EXPECT_EQ(_composer_text(composer).size(), 100000u);
}

TEST(ScreenFlag, SharedBetweenSurfacesAndStoredForTheGame) {
    SurfaceFixture f;
    f.build_compact(json{{"default_include_screen", false}});
    f.build_wide_page();
    // Stops here if a surface is missing, since the lines below dereference the optionals.
    ASSERT_TRUE(f.surfaces->surface("compact").has_value());
    ASSERT_TRUE(f.surfaces->surface("expanded").has_value());
    FocusedButton* compact_switch = f.surfaces->surface("compact")->screen_switch;
    FocusedButton* page_switch = f.surfaces->surface("expanded")->screen_switch;
    EXPECT_FALSE(compact_switch->property("screen_on").toBool());
    EXPECT_EQ(page_switch->fill(), qcolor(CARD_BG));

    // Clicked on one surface and checked on both: the flag belongs to the registry, and each
    // switch has to repaint from it.
    QTest::mouseClick(compact_switch, Qt::LeftButton);
    EXPECT_TRUE(f.surfaces->screen_capture_enabled());
    EXPECT_TRUE(page_switch->property("screen_on").toBool());
    EXPECT_EQ(page_switch->fill(), qcolor("#352568"));
    EXPECT_EQ(page_switch->hover_fill(), qcolor(ACCENT));
    EXPECT_EQ(compact_switch->text_color(), qcolor(TEXT_MAIN));
    // Two switches changed their look, but the choice is stored only once.
    ASSERT_EQ(f.stored.size(), 1u);
    EXPECT_EQ(f.stored[0], (std::pair<std::string, bool>{"Hollow Peak", true}));

    // The other direction: the page's switch turns the flag off for the compact surface as well.
    QTest::mouseClick(page_switch, Qt::LeftButton);
    EXPECT_FALSE(compact_switch->property("screen_on").toBool());
    EXPECT_EQ(compact_switch->fill(), qcolor(CARD_BG));
    delete f.page_host;
}

TEST(ScreenFlag, FirstProfileDecidesAndNoGameStoresNothing) {
    SurfaceFixture f;
    // An empty name means no game was detected. The flag still changes in memory, but there is
    // nothing to store it under.
    f.game = "";
    f.build_compact(json{{"default_include_screen", true}});
    EXPECT_TRUE(f.surfaces->screen_capture_enabled());
    f.surfaces->_set_screen_capture_enabled(false);
    EXPECT_TRUE(f.stored.empty());
    // Later profiles do not reset the flag.
    EXPECT_FALSE(f.surfaces->_shared_screen_capture_var(json{{"default_include_screen", true}}));
}

TEST(SurfaceRegistry, SwitchingDuringAStreamKeepsTheOldTranscript) {
    SurfaceFixture f;
    f.archive = json::array({{{"question", "old q"}, {"answer", "old a"}, {"mode", "general"}}});
    f.build_compact();
    ChatThread* compact_thread = f.surfaces->surface("compact")->chat_thread;
    EXPECT_EQ(compact_thread->bubbles().size(), 2u);  // filled from the archive
    f.build_wide_page();
    // The surface built last becomes the active one, so the compact one must be activated again
    // before its stream starts.
    EXPECT_EQ(f.surfaces->_active_chat_surface(), "expanded");
    EXPECT_TRUE(f.surfaces->_ask_is_expanded());

    // A question streams on the compact thread.
    ASSERT_TRUE(f.surfaces->_activate_chat_surface("compact"));
    compact_thread->add_user_message("new q");
    ChatBubble* streaming = compact_thread->start_answer("general");
    compact_thread->update_answer(streaming, "partial");
    // From here on activation must leave the thread alone: a re-fill would delete the bubble that
    // is still being written.
    f.in_flight = true;

    ASSERT_TRUE(f.surfaces->_activate_chat_surface("expanded"));
    ASSERT_TRUE(f.surfaces->_activate_chat_surface("compact"));
    EXPECT_TRUE(f.surfaces->_compact_chat_layout());
    // Two bubbles from the archive plus the new question and its partial answer.
    EXPECT_EQ(compact_thread->bubbles().size(), 4u);
    EXPECT_TRUE(compact_thread->owns(streaming));

    // With nothing in flight the next activation re-fills the thread from the archive.
    f.in_flight = false;
    // The surface is already active, yet the thread is still re-filled. The new question was never
    // added to the archive, so four bubbles become two.
    ASSERT_TRUE(f.surfaces->_activate_chat_surface("compact"));
    EXPECT_EQ(compact_thread->bubbles().size(), 2u);
    EXPECT_FALSE(f.surfaces->_activate_chat_surface("nowhere"));
    delete f.page_host;
    // A surface whose widgets are gone can no longer be activated, and the failed call leaves the
    // active one unchanged.
    EXPECT_FALSE(f.surfaces->_activate_chat_surface("expanded"));
    EXPECT_EQ(f.surfaces->_active_chat_surface(), "compact");
}

TEST(CopyLastAnswer, CopiesWithToastAndDoesNothingWithoutAnswer) {
    SurfaceFixture f;
    // No surface has been built: copying needs only the last answer and the callbacks.
    f.surfaces->_copy_last_answer();
    EXPECT_TRUE(f.toasts.empty());
    EXPECT_EQ(f.clipboard, "");

    f.last_qa = json{{"question", "q"}, {"answer", "the answer"}};
    f.surfaces->_copy_last_answer();
    EXPECT_EQ(f.clipboard, "the answer");
    ASSERT_EQ(f.toasts.size(), 1u);
    EXPECT_EQ(f.toasts[0], "Copied to clipboard.");

    f.clipboard_error = "clipboard locked";
    ::testing::internal::CaptureStdout();
    f.surfaces->_copy_last_answer();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[WARNING] Could not copy answer to clipboard: clipboard locked\n");
    // Still the one toast from the successful copy; a failure goes to the log instead of telling
    // the user that it worked.
    EXPECT_EQ(f.toasts.size(), 1u);
}

TEST(CompactScrollbar, ShownOnlyWhileTheTranscriptOverflows) {
    SurfaceFixture f;
    f.build_compact();
    ChatThread* thread = f.surfaces->surface("compact")->chat_thread;
    EXPECT_EQ(thread->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Twelve questions with long answers are far more than the 480 pixel panel can show.
    for (int i = 0; i < 12; ++i) {
        thread->add_user_message("question number " + std::to_string(i));
        thread->finish_answer(thread->start_answer(), std::string(300, 'w'), json::array());
    }
    f.surfaces->_update_compact_chat_scrollbar();
    // Polled because the policy need not have changed yet when the update call returns.
    EXPECT_TRUE(
        wait_until([&] { return thread->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn; }));
    thread->clear();
    f.surfaces->_update_compact_chat_scrollbar();
    EXPECT_TRUE(
        wait_until([&] { return thread->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff; }));
    // Once emptied, the transcript must also be back at its start, not at an offset left from the
    // long conversation.
    EXPECT_EQ(thread->verticalScrollBar()->value(), 0);
}

TEST(StopButton, FollowsInterruptAvailability) {
    SurfaceFixture f;
    f.build_compact();
    FocusedButton* stop = f.surfaces->surface("compact")->stop_response_btn;
    // The panel is already shown, so this means that the button itself is hidden, not merely its
    // window.
    EXPECT_FALSE(stop->isVisible());
    f.surfaces->_set_interrupt_available(true);
    EXPECT_TRUE(stop->isVisible());
    f.surfaces->_set_interrupt_available(false);
    EXPECT_FALSE(stop->isVisible());
}

// The voice status box holds every line of its text and sits above the transcript, never over
// it: short statuses, the three-line microphone error and longer ones, on both surfaces.
TEST(VoiceStatusBox, HoldsItsWrappedTextAboveTheTranscript) {
    using namespace voice;
    const std::string long_error = std::string(ERROR_START_PREFIX) + ERROR_MICROPHONE + " " +
                                   ERROR_INTERNET + " " + ERROR_MISSING;
    for (const bool wide : {false, true}) {
        SurfaceFixture f;
        if (wide) {
            f.build_wide_page();
            f.page_host->show();
        } else {
            f.build_compact();
        }
        const SurfaceRecord& r = f.surfaces->active();
        QWidget* host = wide ? f.page_host : f.compact_host;
        ASSERT_FALSE(r.voice_status_label.isNull());
        for (const std::string& text :
             {std::string(TEXT_ONDREL_LISTENING), std::string(ERROR_MICROPHONE), long_error}) {
            SCOPED_TRACE((wide ? "wide: " : "compact: ") + text);
            r.voice_status_label->setText(QString::fromStdString(text));
            // The row is shown as well as the frame, because a child stays invisible inside a
            // hidden parent.
            r.voice_status_frame->parentWidget()->show();
            r.voice_status_frame->show();
            QLabel* label = r.voice_status_label;
            // Measures the text wrapped to the width of the room. The height of 100000 is only a
            // generous limit, so the result is the full height needed, even when the label is too
            // small.
            const auto needed_for = [label](const QRect& room) {
                return QFontMetrics(label->font())
                    .boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap,
                                  label->text());
            };
            // The nested layouts settle over a few passes of the event loop.
            wait_until(
                [&] {
                    return needed_for(label->contentsRect()).height() <=
                           label->contentsRect().height();
                },
                2000);
            // Measured again after the wait, whose result is ignored on purpose: if the layout
            // never settles, the expectations below fail and print the actual sizes.
            const QRect room = label->contentsRect();
            const QRect needed = needed_for(room);
            EXPECT_LE(needed.height(), room.height()) << "the text is cut";
            if (text == TEXT_ONDREL_LISTENING) {
                EXPECT_EQ(needed.height(), label->fontMetrics().height()) << "a short status wraps";
            }
            // Wrapping breaks only between words, so a single word that is too wide would show up
            // here and not in the height.
            EXPECT_LE(needed.width(), room.width());
            // All positions are mapped to the host, since the label, frame, row and transcript may
            // have different parents and could not be compared otherwise.
            const QRect frame(r.voice_status_frame->mapTo(host, QPoint(0, 0)),
                              r.voice_status_frame->size());
            const QRect text_box(label->mapTo(host, QPoint(0, 0)), label->size());
            EXPECT_TRUE(frame.contains(text_box)) << "the text leaves its box";
            // A child is painted only inside its parent, so a frame of the right size can still be
            // cut off by a row that is too low.
            const QWidget* row = r.voice_status_frame->parentWidget();
            EXPECT_TRUE(QRect(row->mapTo(host, QPoint(0, 0)), row->size()).contains(frame))
                << "the row clips the box";
            const int transcript_top = r.chat_thread->mapTo(host, QPoint(0, 0)).y();
            EXPECT_LE(frame.bottom(), transcript_top) << "the box covers the transcript";
            EXPECT_LE(frame.width(), host->width());
        }
    }
}

}  // namespace
}  // namespace corvale
