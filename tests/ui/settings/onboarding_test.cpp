// The onboarding offer with a fixed clock, the "Meet Ondrel" dialog, and the Account tab.

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <mutex>

#include "core/app/dispatch.h"
#include "ui/components/focused_widgets.h"
#include "ui/settings/account_tab.h"
#include "ui/settings/onboarding_offer.h"
#include "ui/settings/ondrel_onboarding.h"

namespace corvale {
namespace {

// A fixed time in seconds, so the seven-day arithmetic below gives exact results on whatever day
// the tests run.
constexpr double NOW = 1'800'000'000;

// Stands in for the application around the offer: settings, account, clock and the dialog opener.
// The context's lambdas capture this object, so it must outlive the offers made from it.
struct OfferRig {
    json settings = DEFAULT_SETTINGS();
    json account = {{"memory_onboarding_completed", false}};
    double now = NOW;
    int opened = 0;
    // Kept from the last opening, so a test can answer for the player by calling one of them.
    std::function<void()> saved_cb, skip_cb;
    int saves = 0;
    json on_disk;  // what a restart reads back

    OnboardingOfferContext context() {
        return {[this]() -> json& { return settings; },
                [this] {
                    ++saves;
                    // Copies the settings as they are at the moment of saving, so a change made
                    // without a save is missing after the simulated restart.
                    on_disk = settings;
                },
                [this]() -> json& { return account; }, [this] { return now; },
                [this](int delay, std::function<void()> saved, std::function<void()> skip) {
                    // Checks the requested delay but does not wait for it; the opening is counted
                    // at once.
                    EXPECT_EQ(delay, 300);
                    ++opened;
                    saved_cb = std::move(saved);
                    skip_cb = std::move(skip);
                }};
    }
};

TEST(OnboardingOffer, ConsideredAtMostOncePerRun) {
    OfferRig rig;
    OnboardingOffer offer(rig.context());
    offer._schedule_ondrel_onboarding();
    offer._schedule_ondrel_onboarding();  // the tour ended twice
    EXPECT_EQ(rig.opened, 1);
    EXPECT_TRUE(offer.considered());
}

TEST(OnboardingOffer, AnAccountWithoutTheFlagIsNeverOffered) {
    OfferRig rig;
    // An empty account differs from one whose flag is false: a missing flag must not lead to an
    // offer.
    rig.account = json::object();
    OnboardingOffer offer(rig.context());
    offer._schedule_ondrel_onboarding();
    EXPECT_EQ(rig.opened, 0);
}

TEST(OnboardingOffer, SkippingPostponesSevenDaysAcrossRestarts) {
    OfferRig rig;
    {
        OnboardingOffer offer(rig.context());
        offer._schedule_ondrel_onboarding();
        ASSERT_EQ(rig.opened, 1);
        // Called while the offer is still alive; the end of this block then plays the part of the
        // application closing.
        rig.skip_cb();
    }
    // Seven days are 7 * 86400 = 604800 seconds, and the deadline is stored as an absolute time,
    // so it still holds after a restart.
    EXPECT_DOUBLE_EQ(rig.on_disk["ondrel_onboarding_deferred_until"].get<double>(), NOW + 604800);
    // Next start, six days later: not offered.
    rig.settings = rig.on_disk;
    // 6 * 86400 is 518400, still short of the stored deadline.
    rig.now = NOW + 6 * 86400;
    OnboardingOffer second(rig.context());
    second._schedule_ondrel_onboarding();
    EXPECT_EQ(rig.opened, 1);
    // A start after the seven days: offered again.
    rig.now = NOW + 604800;
    // The clock now stands exactly on the deadline, so this also fixes the boundary: the offer is
    // due at that second, not one later.
    OnboardingOffer third(rig.context());
    third._schedule_ondrel_onboarding();
    EXPECT_EQ(rig.opened, 2);
    // Finishing the dialog sets the account's flag and puts the stored postponement back to 0.
    rig.saved_cb();
    EXPECT_EQ(rig.account["memory_onboarding_completed"], true);
    EXPECT_EQ(rig.on_disk["ondrel_onboarding_deferred_until"], 0);
}

// The dialog with a stand-in for the backend call.
struct DialogRig {
    // Shared pointers, so a call still running in the background keeps the lock and the lists
    // alive even if the rig has gone.
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<json>> sent = std::make_shared<std::vector<json>>();
    std::shared_ptr<std::vector<ResultPair>> replies = std::make_shared<std::vector<ResultPair>>();
    int saved = 0;
    int skipped = 0;

    OnboardingCall call() {
        return [lock = lock, sent = sent, replies = replies](const std::vector<std::string>& games,
                                                             const std::string& playstyle,
                                                             const std::string& style) {
            std::lock_guard held(*lock);
            sent->push_back({{"games", games}, {"playstyle", playstyle}, {"answer_style", style}});
            // Prepared replies are used up in order, and once none is left a call succeeds. One
            // queued failure therefore makes the first try fail and the second pass.
            ResultPair r = replies->empty() ? ResultPair{true, ""} : replies->front();
            if (!replies->empty())
                replies->erase(replies->begin());
            return r;
        };
    }
    size_t calls() {
        // Takes the same lock as the call, which may be adding an entry on another thread.
        std::lock_guard held(*lock);
        return sent->size();
    }
};

TEST(OndrelOnboardingDialog, SendsTheParsedAnswersAndAFailureKeepsItOpenForAnotherTry) {
    DialogRig rig;
    rig.replies->push_back({false, "Onboarding is temporarily unavailable."});
    // A QPointer turns null when its dialog is deleted, which is how these tests see that it has
    // closed.
    QPointer<OndrelOnboarding> dialog = ondrel_onboarding::show(
        nullptr, "#8B6BFF", rig.call(), [&] { ++rig.saved; }, [&] { ++rig.skipped; });
    EXPECT_EQ(dialog->windowTitle(), "Meet Ondrel");
    EXPECT_EQ(dialog->style_menu()->currentText(), "Balanced");
    // Typed with an empty item and a trailing comma; both must be dropped, leaving two games.
    QTest::keyClicks(dialog->games_entry(), "Apex Legends, , Dota 2,");
    dialog->playstyle_box()->setPlainText("  aggressive support  \n");
    // Index 3 is the entry sent as "Step-by-step coaching" in the request checked below.
    dialog->style_menu()->setCurrentIndex(3);
    QTest::mouseClick(dialog->continue_button(), Qt::LeftButton);
    // The button is disabled within the click itself, so a second click cannot send the answers
    // twice while the first call runs.
    EXPECT_FALSE(dialog->continue_button()->isEnabled());
    EXPECT_EQ(dialog->error_line()->text(), "Saving preferences...");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dialog->error_line()->text() == "Onboarding is temporarily unavailable."; },
        5000));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->continue_button()->isEnabled());
    EXPECT_EQ(rig.saved, 0);
    {
        std::lock_guard held(*rig.lock);
        EXPECT_EQ((*rig.sent)[0], (json{{"games", {"Apex Legends", "Dota 2"}},
                                        {"playstyle", "aggressive support"},
                                        {"answer_style", "Step-by-step coaching"}}));
    }
    // The answers are not typed again: the dialog kept them, and this try gets the default
    // success.
    QTest::mouseClick(dialog->continue_button(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 5000));
    EXPECT_EQ(rig.saved, 1);
    EXPECT_EQ(rig.skipped, 0);
    EXPECT_EQ(rig.calls(), 2u);
}

TEST(OndrelOnboardingDialog, SkipRunsSkippedAndTheCloseBoxRunsNeither) {
    DialogRig rig;
    QPointer<OndrelOnboarding> a = ondrel_onboarding::show(
        nullptr, "#8B6BFF", rig.call(), [&] { ++rig.saved; }, [&] { ++rig.skipped; });
    QTest::mouseClick(a->skip_button(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.isNull(); }, 5000));
    EXPECT_EQ(rig.skipped, 1);
    QPointer<OndrelOnboarding> b = ondrel_onboarding::show(
        nullptr, "#8B6BFF", rig.call(), [&] { ++rig.saved; }, [&] { ++rig.skipped; });
    // Closing the window is neither an answer nor a skip, so both counters must stay as they were
    // and nothing is sent.
    b->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.isNull(); }, 5000));
    EXPECT_EQ(rig.skipped, 1);
    EXPECT_EQ(rig.saved, 0);
    EXPECT_EQ(rig.calls(), 0u);
}

TEST(AccountTab, SaveSendsTheTrimmedNameAndShowsTheServersAnswer) {
    json account = {{"display_name", "Ann"}};
    auto sent = std::make_shared<std::vector<std::string>>();
    auto lock = std::make_shared<std::mutex>();
    QWidget page;
    new QVBoxLayout(&page);
    AccountTab tab(&page, AccountTabContext{
                              [&]() -> json& { return account; },
                              [sent, lock](const std::string& name) -> ResultPair {
                                  // The call may run on a worker thread, so the list is guarded;
                                  // the names are recorded before they are judged, which keeps
                                  // refused ones visible to the test.
                                  std::lock_guard held(*lock);
                                  sent->push_back(name);
                                  if (name.empty())
                                      return {false, "Display name must not be empty."};
                                  // Plays the server's length rule; the 10000-character name below
                                  // runs into it.
                                  if (name.size() > 32)
                                      return {false, "Display name must be at most 32 characters."};
                                  return {true, name};
                              },
                              [] {
                                  return ResultPair{true, "Brave Otter"};
                              },
                              {},
                              [] { return std::string("#8B6BFF"); }});
    EXPECT_EQ(tab.name_entry()->text(), "Ann");
    struct Case {
        QString typed;
        std::string shown;
        std::string stored;
    };
    // The cases build on each other: the first stores "Bea", and the two refusals must leave that
    // value in the account.
    const Case cases[] = {
        {"  Bea  ", "Saved: Bea", "Bea"},
        {"   ", "Display name must not be empty.", "Bea"},
        {QString(10000, 'x'), "Display name must be at most 32 characters.", "Bea"},
    };
    for (const auto& c : cases) {
        tab.name_entry()->setText(c.typed);
        QTest::mouseClick(tab.save_button(), Qt::LeftButton);
        // Disabled from the click until the answer is in, so the button's return also marks when
        // the status line can be read.
        EXPECT_FALSE(tab.save_button()->isEnabled());
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab.save_button()->isEnabled(); }, 5000));
        EXPECT_EQ(tab.status_line()->text().toStdString(), c.shown);
        EXPECT_EQ(account["display_name"], c.stored);
    }
    {
        std::lock_guard held(*lock);
        EXPECT_EQ((*sent)[1], "");  // the empty name is sent; the server decides
    }
    QTest::mouseClick(tab.shuffle_button(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tab.status_line()->text() == "New name: Brave Otter"; }, 5000));
    EXPECT_EQ(tab.name_entry()->text(), "Brave Otter");
    // A shuffled name is stored in the account straight away, without a press of Save.
    EXPECT_EQ(account["display_name"], "Brave Otter");
    // The tab, page and account are locals that the callbacks refer to, so background work has to
    // end before they go out of scope.
    ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 20000));
}

}  // namespace
}  // namespace corvale
