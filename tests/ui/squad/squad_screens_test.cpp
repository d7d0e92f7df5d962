// The Squad section inside the expanded workspace: the management page opens there (building
// the workspace first when only the compact panel was shown) and Back rebuilds the feed.
#include <gtest/gtest.h>

#include "squad_fixture.h"
#include "ui/squad/squad_info_page.h"
#include "ui/squad/squad_screens.h"
#include "ui/workspace/expanded_workspace.h"

namespace corvale::test {
namespace {

// Fixture that wires SquadScreens to alice's state and API and to an ExpandedWorkspace that does
// not exist until first asked for. The two objects reach each other through callbacks that capture
// the fixture and read its members when called, so the workspace may still be null at the time
// SquadScreens is built.
class SquadScreensTest : public SquadServerTest {
  protected:
    void SetUp() override {
        SquadServerTest::SetUp();
        SquadScreensContext ctx;
        ctx.state = &alice.state;
        ctx.api = alice.api;
        ctx.detected_game = [] { return std::string("Hades"); };
        ctx.display_name = [this] { return alice.name; };
        ctx.show_toast = [](const QString&) {};
        ctx.ask_confirmation = [](const QString&, const QString&, QWidget*) { return true; };
        ctx.workspace = [this] { return workspace_.data(); };
        // The first call builds the workspace with page and side-view builders taken from
        // screens_, so this must not run before SetUp has assigned screens_. Later calls find
        // workspace_ set and only show it again.
        ctx.show_expanded = [this] {
            ++expanded_shows_;
            if (!workspace_) {
                ExpandedWorkspaceContext w;
                w.settings = [this]() -> json& { return settings_; };
                w.save_settings = [] {};
                w.accent = [] { return std::string("#8B6BFF"); };
                w.detected_game = [] { return std::string("Hades"); };
                w.display_name = [this] { return alice.name; };
                w.screen_area = [] { return QRect(0, 0, 1400, 900); };
                w.page_builders["squad"] = screens_->workspace_page_builder();
                w.aux_builders[AuxView::squad_info] = screens_->squad_info_builder();
                workspace_ = new ExpandedWorkspace(std::move(w));
            }
            workspace_->show_workspace();
        };
        screens_ = std::make_unique<SquadScreens>(std::move(ctx));
    }
    // The widgets go first, while the SquadScreens that supplied their builders still exists.
    // Deleting is harmless when a test made neither of them, since both pointers are then null.
    void TearDown() override {
        delete workspace_.data();
        delete compact_;
        SquadServerTest::TearDown();
        screens_.reset();
    }
    // Gives null unless exactly one section is found, so a page that holds the section twice fails
    // the test just like a page without it.
    SquadFeed* feed_in(QWidget* root) {
        const auto feeds = root->findChildren<QWidget*>("squad_section");
        return feeds.size() == 1 ? dynamic_cast<SquadFeed*>(feeds.front()) : nullptr;
    }

    json settings_ = json::object();
    std::unique_ptr<SquadScreens> screens_;
    // A QPointer turns null when the widget is destroyed elsewhere, so show_expanded would build a
    // new one and TearDown would not delete twice.
    QPointer<ExpandedWorkspace> workspace_;
    QWidget* compact_ = nullptr;
    int expanded_shows_ = 0;
};

TEST_F(SquadScreensTest, SquadInfoFromTheCompactPanelOpensTheWorkspaceFirstAndBackRebuildsTheFeed) {
    const json squad = make_squad(alice, "Night Raiders", &bob);
    // Only the compact page exists; its notes game starts as the detected game.
    compact_ = new QWidget();
    new QVBoxLayout(compact_);
    screens_->compact_page_builder()(compact_);
    compact_->show();
    EXPECT_EQ(alice.state.notes_game, "Hades");
    SquadFeed* compact_feed = feed_in(compact_);
    ASSERT_NE(compact_feed, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return compact_feed->feeds_built() == 1; }, 20000));
    EXPECT_EQ(one(compact_feed, "page_heading") != nullptr, true);

    one<QAbstractButton>(compact_feed, "squad_info_button")->click();
    // workspace_ is still null until show_expanded has run, so it is tested before open_aux() is
    // called on it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return workspace_ && workspace_->open_aux() == AuxView::squad_info; }, 20000));
    EXPECT_EQ(expanded_shows_, 1);
    auto* page = dynamic_cast<SquadInfoPage*>(
        workspace_->aux_frame()->findChild<QWidget*>("squad_info_page"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(json_integer(page->squad(), "id"), id_of(squad));
    EXPECT_EQ(texts(workspace_->aux_frame(), "expanded_page_title"), QStringList{"Night Raiders"});
    EXPECT_EQ(texts(workspace_->aux_frame(), "expanded_page_kicker"),
              QStringList{"SQUAD MANAGEMENT"});

    one<QAbstractButton>(workspace_->aux_frame(), "expanded_page_action")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !workspace_->open_aux() && workspace_->current_page() == "squad"; }, 20000));
    QWidget* squad_page = workspace_->cached_page("squad");
    ASSERT_NE(squad_page, nullptr);
    SquadFeed* expanded_feed = feed_in(squad_page);
    ASSERT_NE(expanded_feed, nullptr);
    // This is a different SquadFeed from the compact one, with its own counter, so 1 means the
    // feed was built afresh for the workspace page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return expanded_feed->feeds_built() == 1; }, 20000));
    // The workspace page has its own header, so the section has no heading.
    EXPECT_EQ(one(expanded_feed, "page_heading"), nullptr);
    // alice created the squad and bob was passed to make_squad, which gives two members.
    EXPECT_EQ(texts(expanded_feed, "squad_member_count"), QStringList{"2 members"});
}

}  // namespace
}  // namespace corvale::test
