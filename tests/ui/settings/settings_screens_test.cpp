// The settings content on a stand-in program: what each control stores, saves and asks the
// program to apply, with the stored values the screens must cope with.

#include "ui/settings/settings_screens.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

#include "../../support/latch.h"
#include "core/app/dispatch.h"
#include "ui/components/focused_widgets.h"
#include "ui/components/ui_scale.h"

namespace corvale {
namespace {

// What the settings screens asked of the program.
struct Program {
    // Handed out by reference, so the screens write straight into it. last_saved is a copy made at
    // each save, which lets a test tell a value that was saved from one that was merely changed.
    json settings = DEFAULT_SETTINGS();
    json account = {{"display_name", "Ann"}, {"memory_onboarding_completed", false}};
    int saves = 0;
    json last_saved;
    std::string accent = "#8B6BFF";
    std::string hotkey = "<ctrl>+<alt>+g";
    // Each call is appended in order, so a test can check how many times the value was applied as
    // well as the last one.
    std::vector<double> alphas;
    std::vector<int> text_sizes;
    std::vector<bool> wake_calls;
    int launcher_applies = 0;
    std::string detected = "Hades II";
    std::string last_known = "Dota 2";
    std::vector<std::string> known = {"Dota 2", "Hades II"};
    // Together with the automatic entry these two give the capture menu its three entries.
    std::vector<MonitorEntry> monitors = {make_monitor_entry(1, 0, 0, 1920, 1080),
                                          make_monitor_entry(2, 1920, 0, 1280, 1024)};
    // Captures: the values they were asked for, and a gate that holds them.
    std::shared_ptr<std::vector<std::string>> captured =
        std::make_shared<std::vector<std::string>>();
    // Guards captured, which a worker thread appends to while the test reads it. Like the list, it
    // is shared so that it lasts as long as a running capture needs it.
    std::shared_ptr<std::mutex> captured_lock = std::make_shared<std::mutex>();
    std::shared_ptr<testing::Latch> gate;
    int hint_refreshes = 0;

    // Most callbacks point into this Program, so it must outlive the screens. The capture callback
    // holds its own shared pointers instead, because a worker may still be inside it after the
    // screens are gone. The gate is copied at this call, so a test must set it before open(); one
    // set later would hold nothing.
    SettingsContext context() {
        SettingsContext c;
        c.settings = [this]() -> json& { return settings; };
        c.save_settings = [this] {
            ++saves;
            last_saved = settings;
        };
        c.accent = [this] { return accent; };
        c.set_accent = [this](const std::string& color) {
            accent = color;
            settings["accent"] = color;
            // The program stores and saves the accent itself, so a changed accent counts in saves
            // without the screen calling save_settings.
            c_save();
        };
        c.set_window_alpha = [this](double a) { alphas.push_back(a); };
        c.set_text_size = [this](int s) { text_sizes.push_back(s); };
        c.hotkey = [this] { return hotkey; };
        c.set_hotkey = [this](const std::string& combo) { hotkey = combo; };
        c.apply_launcher_settings = [this] { ++launcher_applies; };
        c.set_wake_listening = [this](bool on) { wake_calls.push_back(on); };
        c.list_monitors = [this] { return monitors; };
        c.capture_preview = [captured = captured, lock = captured_lock,
                             gate = gate](const json& monitor) {
            {
                // The lock covers the append alone and is released before the gate. Held across
                // the wait, it would block captures() on the test's thread, and the test could not
                // get as far as opening the gate.
                std::lock_guard held(*lock);
                // A string is kept bare, as in auto or 2; dump() would put quotation marks around
                // it and the comparisons would fail.
                captured->push_back(monitor.is_string() ? monitor.get<std::string>()
                                                        : monitor.dump());
            }
            if (gate)
                gate->wait();
            return CapturePreview{QImage(20, 10, QImage::Format_RGB32), "Monitor 1 (1920x1080)"};
        };
        c.refresh_capture_hint = [this] { ++hint_refreshes; };
        c.detected_game = [this] { return detected; };
        c.set_detected_game = [this](const std::string& g) { detected = g; };
        c.last_known_game = [this] { return last_known; };
        c.list_known_games = [this] { return known; };
        c.forget_profile = [this](const std::string& g) {
            // std::remove moves the kept names forward and erase cuts off the tail. A name that is
            // not in the list leaves it unchanged.
            known.erase(std::remove(known.begin(), known.end(), g), known.end());
        };
        c.account = [this]() -> json& { return account; };
        // A loopback address, so requests made by the screens stay on this machine.
        c.api = [] { return ApiContext{"http://127.0.0.1:9", nullptr}; };
        // Much longer than the five-second waits, so the captures a test counts come from opening
        // the screen and changing the source, not from a repeat.
        c.preview_interval_ms = 60000;
        return c;
    }
    void c_save() {
        ++saves;
        last_saved = settings;
    }
    // Returns a copy made under the lock, so a test can index it while a worker appends to the
    // original.
    std::vector<std::string> captures() {
        std::lock_guard held(*captured_lock);
        return *captured;
    }
};

class SettingsScreensTest : public ::testing::Test {
  protected:
    // The order matters. The gate opens first so that a held capture can return. The screens go
    // before the host, whose widget tree they belong to; the host would otherwise delete them and
    // leave the unique_ptr with a dead object. The last wait keeps workers from running on into
    // the next test.
    void TearDown() override {
        if (program.gate)
            program.gate->open();
        screens.reset();
        host.reset();
        ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 20000));
    }

    // The screens read the settings while they are built, so stored values and the gate must be
    // set before this call. Calling it again replaces the host, so the previous screens must be
    // released first.
    SettingsScreens* open() {
        host = std::make_unique<QWidget>();
        host->resize(560, 720);
        new QVBoxLayout(host.get());
        screens.reset(new SettingsScreens(host.get(), program.context(), [this] { ++done; }));
        host->show();
        return screens.get();
    }

    template <typename T>
    T* find(const char* name) {
        // Searches the whole widget tree by object name. A missing widget is recorded as a failure
        // with its name, and the caller gets null.
        T* w = screens->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Declared before host and screens and so destroyed after them, since the context's callbacks
    // point into it.
    Program program;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<SettingsScreens> screens;
    int done = 0;
};

TEST_F(SettingsScreensTest, OutOfRangeStoredValuesOpenClampedWithoutBeingRewritten) {
    program.settings["alpha"] = 0.3;
    program.settings["font_size"] = 24;
    program.settings["capture_monitor"] = "3";  // no longer connected
    open();
    EXPECT_EQ(screens->alpha_value()->text(), "50%");
    EXPECT_EQ(screens->alpha_slider()->value(), screens->alpha_slider()->minimum());
    // The stored 24 comes down to 18, the largest size the control offers.
    EXPECT_EQ(screens->text_size_slider()->value(), 18);
    EXPECT_EQ(screens->text_size_value()->text(), "18");
    // Monitors 1 and 2 are connected, so the stored "3" matches no entry and the menu shows the
    // automatic one.
    EXPECT_EQ(screens->capture_menu()->currentText(), "Auto-detect (recommended)");
    EXPECT_EQ(screens->capture_menu()->count(), 3);
    // Clamping changes the display alone. If opening wrote the shown values back, the user's
    // choice of monitor 3 would be lost just by looking at the settings.
    EXPECT_EQ(program.settings["capture_monitor"], "3");
    EXPECT_EQ(program.settings["alpha"], 0.3);
    EXPECT_EQ(program.saves, 0);
}

TEST_F(SettingsScreensTest, WrongTypesEverywhereOpenWithTheDefaults) {
    for (auto& [key, value] : program.settings.items()) {
        (void)key;
        // An array is neither number, string nor boolean, so each setting now has a type its
        // control cannot use. The value is a reference into settings, so the assignment changes
        // the stored object.
        value = json::array({"x"});
    }
    open();
    EXPECT_EQ(screens->alpha_value()->text(), "93%");
    EXPECT_EQ(screens->text_size_slider()->value(), 13);
    EXPECT_EQ(screens->capture_menu()->currentText(), "Auto-detect (recommended)");
    EXPECT_EQ(screens->browser_menu()->currentText(), "System default");
    EXPECT_TRUE(find<QCheckBox>("floating_pill_switch")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("wake_switch")->isChecked());
}

TEST_F(SettingsScreensTest, EverySliderMoveAppliesAndSavesAndTheLastValueIsStored) {
    open();
    screens->select_tab("Appearance");
    QSlider* alpha = screens->alpha_slider();
    for (int v : {100, 400, 700, 1000})
        alpha->setValue(v);
    // Four moves give four calls and four saves, so moves are not merged.
    ASSERT_EQ(program.alphas.size(), 4u);
    EXPECT_DOUBLE_EQ(program.alphas.back(), 1.0);
    // Both ends fit 0.5 + v / 2000: position 100 gives 0.55 and position 1000 gives 1.0.
    EXPECT_DOUBLE_EQ(program.alphas.front(), 0.55);
    EXPECT_EQ(screens->alpha_value()->text(), "100%");
    EXPECT_EQ(program.saves, 4);
    EXPECT_DOUBLE_EQ(program.last_saved["alpha"].get<double>(), 1.0);

    QSlider* size = screens->text_size_slider();
    size->setFocus();
    // Each press moves one size up from the default 13, to 14 and then to 15.
    QTest::keyClick(size, Qt::Key_Right);
    QTest::keyClick(size, Qt::Key_Right);
    EXPECT_EQ(program.text_sizes, (std::vector<int>{14, 15}));
    EXPECT_EQ(program.last_saved["font_size"], 15);
    EXPECT_EQ(screens->text_size_value()->text(), "15");
    // Halves go to the even size.
    screens->_on_text_size_moved(16.5);
    // Ordinary rounding of 16.5 would give 17.
    EXPECT_EQ(program.last_saved["font_size"], 16);
}

TEST_F(SettingsScreensTest, AccentSwatchAndDefaultViewApplyAtOnce) {
    open();
    screens->select_tab("Appearance");
    auto* teal = find<FocusedButton>("accent_swatch_Teal");
    QTest::mouseClick(teal, Qt::LeftButton);
    EXPECT_EQ(program.accent, "#00D4C8");
    // The selected tab follows the new accent.
    EXPECT_EQ(screens->tab_button("Appearance")->fill(), QColor("#00D4C8"));
    QTest::mouseClick(find<FocusedButton>("default_view_expanded"), Qt::LeftButton);
    // There is no callback for this setting: the screen writes it into settings and saves.
    EXPECT_EQ(program.last_saved["default_panel_view"], "expanded");
}

TEST_F(SettingsScreensTest, LauncherAndWakeSwitchesSaveAndCallTheirOwners) {
    open();
    screens->select_tab("Features");
    find<QCheckBox>("floating_pill_switch")->setChecked(false);
    EXPECT_EQ(program.last_saved["floating_pill_enabled"], false);
    QTest::mouseClick(find<FocusedButton>("anchor_bottom-left"), Qt::LeftButton);
    EXPECT_EQ(program.last_saved["pill_anchor"], "bottom-left");
    // One call from the switch and one from the anchor button.
    EXPECT_EQ(program.launcher_applies, 2);

    program.settings["voice_wake_enabled"] = true;
    // Opening again makes the switch read the changed setting. The old screens go first because
    // open() replaces the host they sit in.
    screens.reset();
    open();
    QCheckBox* wake = find<QCheckBox>("wake_switch");
    ASSERT_TRUE(wake->isChecked());
    wake->setChecked(false);
    // Exactly one call: opening with the switch already on must not itself start or stop the
    // listening.
    EXPECT_EQ(program.wake_calls, std::vector<bool>{false});
    EXPECT_EQ(program.last_saved["voice_wake_enabled"], false);
}

TEST_F(SettingsScreensTest, TurningAutoDetectOnTakesTheLastDetectedGameAgain) {
    // The switch has to start off, because a check box signals a change only when its state really
    // changes.
    program.settings["auto_detect_game_enabled"] = false;
    program.detected = "Chess";
    open();
    find<QCheckBox>("auto_detect_switch")->setChecked(true);
    // The value comes from last_known, which differs from both the earlier "Chess" and the initial
    // "Hades II".
    EXPECT_EQ(program.detected, "Dota 2");
}

TEST_F(SettingsScreensTest, ForgettingTheDetectedGameSwitchesToGeneral) {
    open();
    // Looked up afresh on each call, because the list is redrawn after a removal and widgets found
    // earlier may be gone.
    auto rows = [&] {
        return screens->remembered_games()->findChildren<QWidget*>("remembered_game_row");
    };
    ASSERT_EQ(rows().size(), 2);
    // The rows are in list order: "Dota 2", then "Hades II" (the detected game).
    auto forget = rows()[1]->findChild<FocusedButton*>("forget_button");
    QTest::mouseClick(forget, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.known.size() == 1; }, 5000));
    EXPECT_EQ(program.detected, "General");
    // The name leaves the program's list before the rows are redrawn, so the rows need a wait of
    // their own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows().size() == 1; }, 5000));
    // Another game leaves the detected one alone.
    program.detected = "Chess";
    QTest::mouseClick(rows()[0]->findChild<FocusedButton*>("forget_button"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.known.empty(); }, 5000));
    EXPECT_EQ(program.detected, "Chess");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return screens->remembered_games()->findChild<QLabel*>("no_games_note") != nullptr; },
        5000));
}

TEST_F(SettingsScreensTest, ChangingTheSourceDuringACaptureDiscardsItAndCapturesTheNewSource) {
    program.gate = std::make_shared<testing::Latch>();
    open();
    // Once the capture has logged its source it is held at the gate, so the change below surely
    // falls within it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.captures().size() == 1; }, 5000));
    EXPECT_TRUE(screens->preview_in_flight());
    screens->capture_menu()->setCurrentIndex(2);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the test emits it.
    emit screens->capture_menu()->activated(2);
    EXPECT_EQ(program.last_saved["capture_monitor"], "2");
    EXPECT_EQ(program.hint_refreshes, 1);
    // Still one capture in flight.
    EXPECT_EQ(program.captures().size(), 1u);
    program.gate->open();
    // The second capture starts only after the first has returned, so opening the gate is what
    // lets it begin.
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.captures().size() == 2; }, 5000));
    EXPECT_EQ(program.captures()[0], "auto");
    EXPECT_EQ(program.captures()[1], "2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screens->preview_in_flight(); }, 5000));
    EXPECT_EQ(screens->preview_caption()->text(), "Seeing: Monitor 1 (1920x1080)");
    // The discarded capture counts too: one for "auto" and one for "2".
    EXPECT_EQ(screens->preview_captures_started(), 2);
}

TEST_F(SettingsScreensTest, APreviewArrivingAfterSettingsClosedIsDropped) {
    program.gate = std::make_shared<testing::Latch>();
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.captures().size() == 1; }, 5000));
    // The screens are destroyed while the worker is still held at the gate, so its result comes
    // back with no receiver left.
    screens.reset();
    program.gate->open();
    ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 20000));
    // Still the single capture from opening: the late result starts no new one.
    EXPECT_EQ(program.captures().size(), 1u);
}

TEST_F(SettingsScreensTest, HotkeyPresetsAndARecordedCombination) {
    open();
    screens->select_tab("Hotkey");
    EXPECT_EQ(screens->hotkey_line()->text(), "Current: Ctrl+Alt+G");
    QTest::mouseClick(find<FocusedButton>("hotkey_preset_1"), Qt::LeftButton);
    EXPECT_EQ(program.hotkey, "<ctrl>+<alt>+<f9>");
    EXPECT_EQ(screens->hotkey_line()->text(), "Current: Ctrl+Alt+F9");

    QTest::mouseClick(find<FocusedButton>("hotkey_record"), Qt::LeftButton);
    ASSERT_TRUE(screens->recording());
    // The keys arrive one by one, as from a keyboard. Control and then Shift leave the recording
    // open, and K completes it.
    QTest::keyPress(screens.get(), Qt::Key_Control, Qt::ControlModifier);
    QTest::keyPress(screens.get(), Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyPress(screens.get(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(screens->recording());
    // The stored form has the modifiers in angle brackets and the letter in lower case; the line
    // on screen shows the same combination as Ctrl+Shift+K.
    EXPECT_EQ(program.hotkey, "<ctrl>+<shift>+k");
    EXPECT_EQ(screens->hotkey_line()->text(), "Current: Ctrl+Shift+K");
}

TEST_F(SettingsScreensTest, AKeyWithoutModifierOrAnUnknownKeyChangesNothing) {
    open();
    screens->select_tab("Hotkey");
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // Three ways to fail: a letter without a modifier, a key that has no hotkey name, and a
    // modifier with no key after it.
    for (const Case& c :
         {Case{Qt::Key_K, Qt::NoModifier}, Case{Qt::Key_VolumeUp, Qt::ControlModifier},
          Case{Qt::Key_Shift, Qt::ShiftModifier}}) {
        screens->_start_recording();
        QTest::keyPress(screens.get(), c.key, c.modifiers);
        // A pressed Shift could still begin a combination, so the attempt is judged when it is
        // released.
        if (c.key == Qt::Key_Shift)
            QTest::keyRelease(screens.get(), c.key, Qt::NoModifier);
        EXPECT_FALSE(screens->recording());
        EXPECT_EQ(screens->hotkey_line()->text(), "Invalid hotkey - not applied.");
        EXPECT_EQ(program.hotkey, "<ctrl>+<alt>+g");
    }
    // The same rule holds when a combination is applied without recording: modifiers alone are
    // refused.
    screens->_apply_hotkey("<ctrl>+<shift>");
    EXPECT_EQ(program.hotkey, "<ctrl>+<alt>+g");
    // Escape leaves recording without a change.
    screens->_start_recording();
    QTest::keyPress(screens.get(), Qt::Key_Escape);
    EXPECT_FALSE(screens->recording());
    EXPECT_EQ(program.hotkey, "<ctrl>+<alt>+g");
}

TEST_F(SettingsScreensTest, BrowserChoiceIsStoredAndAStoredNameInCapitalsIsShown) {
    program.settings["preferred_browser"] = "  FIREFOX ";
    open();
    // The stored text is trimmed and compared without regard to case before it is matched with a
    // menu entry.
    EXPECT_EQ(screens->browser_menu()->currentText(), "Firefox");
    screens->browser_menu()->setCurrentIndex(3);
    emit screens->browser_menu()->activated(3);
    // The new choice is stored as the menu spells it.
    EXPECT_EQ(program.last_saved["preferred_browser"], "Edge");
}

TEST_F(SettingsScreensTest, TabsAndDone) {
    open();
    EXPECT_EQ(screens->selected_tab(), "Account");
    QTest::mouseClick(screens->tab_button("Linked Accounts"), Qt::LeftButton);
    EXPECT_EQ(screens->selected_tab(), "Linked Accounts");
    QTest::mouseClick(screens->done_button(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 1; }, 5000));
}

// Every tab name is drawn whole where it fits and otherwise ends in the ellipsis, never cut at
// both ends, down to the smallest panel.
TEST_F(SettingsScreensTest, TabNamesFitTheirButtons) {
    open();
    for (const int width : {560, 480, 420}) {
        SCOPED_TRACE(::testing::Message() << width << " px");
        // The host is 6 px narrower than the panel width being tried, so 420 gives a pane of 414.
        host->resize(width - 6, 720);
        QApplication::processEvents();
        // The bar gives way with the pane rather than holding it wider than the panel.
        EXPECT_LE(screens->width(), width - 6);
        const FocusedButton* last = screens->tab_button("Hotkey");
        // The right edge of the last tab, in the pane's coordinates, is the right end of the whole
        // bar.
        EXPECT_LE(last->mapTo(screens.get(), QPoint(last->width(), 0)).x(), screens->width());
        for (const char* name :
             {"Account", "Appearance", "Features", "Linked Accounts", "Hotkey"}) {
            FocusedButton* b = screens->tab_button(name);
            ASSERT_NE(b, nullptr) << name;
            const QString full = QString::fromUtf8(name);
            // The names are fitted after the resize has been handled, so the check waits. The text
            // must leave 8 px of the button free.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return QFontMetrics(b->font()).horizontalAdvance(b->text()) <= b->width() - 8;
                },
                2000))
                << name << ": '" << b->text().toStdString() << "' in " << b->width() << " px";
            if (b->text() != full) {
                ASSERT_TRUE(b->text().endsWith(QChar(0x2026))) << b->text().toStdString();
                // chopped(1) takes off the ellipsis, and what is left must be the start of the
                // name: "Linked Ac…" would pass, a piece from the middle would not.
                EXPECT_TRUE(full.startsWith(b->text().chopped(1))) << b->text().toStdString();
            } else {
                EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(full), b->width() - 8);
            }
        }
    }
    // The full names come back when there is room again.
    host->resize(900, 720);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return screens->tab_button("Linked Accounts")->text() == "Linked Accounts"; }, 2000));
}

TEST(LiveScale, WidgetsFollowTheScaleAndComeBackWithoutDrift) {
    // The scale is global to the process, so it is remembered here and put back at the end for the
    // tests that follow.
    const double before = ui_scale();
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    layout->setContentsMargins(10, 10, 10, 10);
    auto* label = new QLabel("x", &root);
    QFont f = label->font();
    f.setPointSizeF(11);
    label->setFont(f);
    label->setFixedSize(100, 20);
    layout->addWidget(label);
    set_ui_scale(1.0);
    // Rescaling goes from the current scale to the given one, so set_ui_scale() has to come after
    // it. From 1.0 to 1.2 the width 100 becomes 120, the font 11 becomes 13.2 and the margin 10
    // becomes 12.
    rescale_widget_tree(&root, 1.2);
    set_ui_scale(1.2);
    EXPECT_EQ(label->minimumWidth(), 120);
    EXPECT_NEAR(label->font().pointSizeF(), 13.2, 0.01);
    EXPECT_EQ(layout->contentsMargins().left(), 12);
    // At 1.13 a margin of 10 would be 11.3, which whole pixels cannot hold. If each step started
    // from the rounded result of the one before, the errors could add up and the sizes at 1.0
    // would differ from the first ones.
    for (double s : {0.9, 1.13, 1.05, 1.0}) {
        rescale_widget_tree(&root, s);
        set_ui_scale(s);
    }
    EXPECT_EQ(label->minimumWidth(), 100);
    EXPECT_EQ(label->maximumHeight(), 20);
    EXPECT_NEAR(label->font().pointSizeF(), 11, 0.01);
    EXPECT_EQ(layout->contentsMargins().left(), 10);
    set_ui_scale(before);
}

}  // namespace
}  // namespace corvale
