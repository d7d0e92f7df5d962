// The product tour's steps on a stand-in workspace: which page each step shows, the buttons,
// and how ending it is recorded.

#include "ui/tour/product_tour.h"

#include <gtest/gtest.h>
#include <QTest>

#include <memory>

#include "ui/components/focused_widgets.h"

namespace corvale {
namespace {

// Runs the product tour on a plain widget and checks what it asks of its host. A test sets the
// stored version, calls start(), clicks or calls the card, and then reads pages, saves, offers and
// workspace_shown, which the host callbacks fill in. Nearly all callbacks hold the fixture's
// address, so a card must not call them once its test is over. The stored version decides whether
// start() gives a card at all, so it has to be set before that call.
class ProductTourTest : public ::testing::Test {
  protected:
    ProductTourHost host() {
        ProductTourHost h;
        h.settings = [this]() -> json& { return settings; };
        h.save_settings = [this] {
            ++saves;
            // A copy taken at the moment of saving, so a later change to settings without a save
            // does not appear here.
            saved = settings;
        };
        h.accent = [] { return std::string("#8B6BFF"); };
        h.show_workspace = [this]() -> QWidget* {
            ++workspace_shown;
            column->show();
            return column.get();
        };
        h.switch_page = [this](const std::string& page) {
            pages.push_back(page);
            settings_open = false;  // a page switch leaves the auxiliary view
        };
        h.settings_open = [this] { return settings_open; };
        h.toggle_settings = [this] {
            settings_open = !settings_open;
            // The two directions are logged under different words, so an unwanted second toggle
            // would leave "settings closed" as the last entry.
            pages.push_back(settings_open ? "settings opened" : "settings closed");
        };
        h.offer_onboarding = [this] { ++offers; };
        return h;
    }

    // Null when the tour is not shown. The raw pointer is not cleared when the card is deleted, so
    // tests that wait for its end keep a QPointer of their own.
    ProductTour* start() {
        QPointer<ProductTour> card = _start_product_tour(host());
        return card.data();
    }

    json settings = DEFAULT_SETTINGS();
    json saved;
    int saves = 0;
    int offers = 0;
    int workspace_shown = 0;
    bool settings_open = false;
    std::vector<std::string> pages;
    // Declared last and so destroyed first, while the settings and counters that the callbacks
    // write to still exist.
    std::unique_ptr<QWidget> column = [] {
        auto w = std::make_unique<QWidget>();
        w->resize(900, 700);
        return w;
    }();
};

TEST_F(ProductTourTest, AReachedVersionShowsNoCardAndOffersTheOnboardingAtOnce) {
    for (const json& version : {json(3), json(7), json("3")}) {
        SCOPED_TRACE(version.dump());
        settings["product_tour_version"] = version;
        // Reset for each version because the fixture lives through the whole loop; workspace_shown
        // is left alone and must stay 0 throughout.
        offers = 0;
        EXPECT_EQ(start(), nullptr);
        EXPECT_EQ(offers, 1);
        EXPECT_EQ(workspace_shown, 0);
    }
}

TEST_F(ProductTourTest, AnOlderOrUnreadableVersionShowsTheTour) {
    for (const json& version : {json(2), json(""), json(nullptr), json::array(), json("x")}) {
        SCOPED_TRACE(version.dump());
        settings["product_tour_version"] = version;
        ProductTour* card = start();
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(offers, 0);
        EXPECT_EQ(card->title_label()->text(), "Welcome to Corvale");
        EXPECT_EQ(card->badge_label()->text(), "GETTING STARTED");
        // Deleting the card is not ending the tour: no offer is made, so offers is still 0 for the
        // next version.
        delete card;
    }
}

TEST_F(ProductTourTest, ButtonsPagesAndTheEndOnTheLastStep) {
    ProductTour* card = start();
    ASSERT_NE(card, nullptr);
    // Docked bottom-right, 18 px in.
    EXPECT_EQ(card->geometry().right() + 1, column->width() - 18);
    // QRect::bottom() is top + height - 1, hence the added one: 700 - 18 = 682.
    EXPECT_EQ(card->geometry().bottom() + 1, column->height() - 18);
    EXPECT_FALSE(card->back_button()->isEnabled());
    EXPECT_EQ(card->progress_label()->text(), "1 of 6");
    for (int i = 1; i < 6; ++i)
        QTest::mouseClick(card->next_button(), Qt::LeftButton);
    EXPECT_EQ(card->progress_label()->text(), "6 of 6");
    EXPECT_EQ(card->next_button()->text(), "Finish");
    EXPECT_TRUE(card->back_button()->isEnabled());
    EXPECT_TRUE(card->badge_label()->isHidden());
    // One entry for each of the six steps. The first two both show "ask", and the last comes from
    // toggle_settings, not switch_page.
    EXPECT_EQ(pages, (std::vector<std::string>{"ask", "ask", "builds", "codex", "squad",
                                               "settings opened"}));
    // Back to step 5 shows the Squad page again; forward opens Settings once more, only once.
    QTest::mouseClick(card->back_button(), Qt::LeftButton);
    EXPECT_EQ(pages.back(), "squad");
    QTest::mouseClick(card->next_button(), Qt::LeftButton);
    EXPECT_EQ(pages.back(), "settings opened");
    // The index counts from zero, so 5 is the sixth step.
    card->show_step(5);  // shown again while Settings is open: not toggled closed
    EXPECT_EQ(pages.back(), "settings opened");
    EXPECT_TRUE(settings_open);
    QPointer<ProductTour> alive(card);
    QTest::mouseClick(card->next_button(), Qt::LeftButton);
    EXPECT_EQ(saved["product_tour_version"], 3);
    EXPECT_EQ(saved["has_completed_product_tour"], true);
    EXPECT_EQ(offers, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 5000));
}

TEST_F(ProductTourTest, SkipOnStepTwoRecordsTheTourAndEndsItOnce) {
    ProductTour* card = start();
    QTest::mouseClick(card->next_button(), Qt::LeftButton);
    EXPECT_EQ(card->title_label()->text(), "Chat with Ondrel");
    QPointer<ProductTour> alive(card);
    card->skip();
    // The card is still alive here, since its deletion waits for the event loop; the repeated
    // calls must add neither a save nor an offer.
    card->skip();
    card->next();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(offers, 1);
    EXPECT_EQ(saved["product_tour_version"], 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 5000));
    // Not shown again at the next start.
    EXPECT_EQ(start(), nullptr);
    // One offer came from skip(), the second from this start, which finds version 3 stored.
    EXPECT_EQ(offers, 2);
}

}  // namespace
}  // namespace corvale
