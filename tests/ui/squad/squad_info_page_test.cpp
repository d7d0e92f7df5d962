// The squad management page against a private development backend with two players.
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include "squad_fixture.h"
#include "ui/squad/squad_info_page.h"

namespace corvale::test {
namespace {

// Opens a SquadInfoPage in a reused frame and records what it asks of its host: toasts, questions,
// back and reopen calls. confirm_ is the answer given to the page's questions. When a reopen
// replaces the page, page_ follows to the new one, while a pointer kept by the test does not.
class SquadInfoPageTest : public SquadServerTest {
  protected:
    // The page for `viewer`'s copy of the squad, in a frame of its own.
    SquadInfoPage* open_page(Player& viewer, long long squad_id) {
        viewer_ = &viewer;
        // Read from the server because make_squad()'s copy predates the join and whatever the test
        // added since.
        const SquadResult mine = viewer.client().my_squads();
        EXPECT_TRUE(mine.ok());
        for (const json& s : *mine.data)
            if (id_of(s) == squad_id)
                return show(s);
        ADD_FAILURE() << "not a member";
        return nullptr;
    }
    SquadInfoPage* show(const json& squad) {
        if (!frame_) {
            frame_ = new QWidget();
            frame_->resize(1000, 800);
            frame_->show();
        }
        for (QObject* child : frame_->children())
            if (auto* w = qobject_cast<QWidget*>(child))
                delete w;
        SquadInfoContext ctx;
        ctx.api = viewer_->api;
        ctx.state = &viewer_->state;
        ctx.show_toast = [this](const QString& t) { toasts_.push_back(t); };
        ctx.ask_confirmation = [this](const QString& title, const QString& message) {
            questions_.push_back(title + " / " + message);
            return confirm_;
        };
        ctx.back = [this] { ++backs_; };
        // As the program does: the page that asks is replaced after its own callback returned.
        ctx.reopen = [this](const json& fresh) {
            // `fresh` is copied because the reference may be gone when the timer fires. With the
            // frame as context object, a pending call is dropped if TearDown deletes the frame
            // first.
            QTimer::singleShot(0, frame_.data(), [this, fresh] {
                // show() waits for the new page's sections before reopens_ goes up, so a test that
                // sees reopens_ == 1 can read the new rows at once.
                page_ = show(fresh);
                ++reopens_;
            });
        };
        page_ = new SquadInfoPage(frame_, squad, std::move(ctx));
        // The counter starts over for each page. The callback is attached only after construction,
        // so the wait relies on the load being reported later, from the event loop.
        loaded_ = 0;
        page_->on_sections_loaded = [this] { ++loaded_; };
        EXPECT_TRUE(QTest::qWaitFor([this] { return loaded_ > 0; }, 20000));
        return page_;
    }
    // For actions that reload the same page. A reopen resets loaded_, so tests wait on reopens_
    // there; checking page_ keeps the wait from passing once the page is gone.
    void wait_loaded(int before) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return page_ && loaded_ > before; }, 20000));
    }
    QStringList section_names() { return texts(page_, "squad_section_name"); }
    void TearDown() override {
        // The page goes before the base class waits for the workers, and with the frame goes any
        // reopen still queued on it. Deleting a null frame_ does nothing, which covers a test that
        // opened no page.
        delete frame_.data();
        SquadServerTest::TearDown();
    }

    Player* viewer_ = nullptr;
    QPointer<QWidget> frame_;
    QPointer<SquadInfoPage> page_;
    int loaded_ = 0;
    int backs_ = 0;
    int reopens_ = 0;
    bool confirm_ = true;
    std::vector<QString> toasts_;
    std::vector<QString> questions_;
};

TEST_F(SquadInfoPageTest, AMemberWhoDidNotCreateTheSquadOnlyLeavesSections) {
    const json squad = make_squad(alice, "Night Raiders", &bob);
    ASSERT_TRUE(alice.client().add_game_section(id_of(squad), "Hades").ok());
    // Hades is added as a section, while Elden Ring exists only through this note. Both must be
    // listed.
    ASSERT_TRUE(alice.client().add_note(id_of(squad), "hi", "Elden Ring").ok());
    SquadInfoPage* page = open_page(bob, id_of(squad));
    EXPECT_EQ(texts(page, "squad_invite_code"),
              QStringList{QString::fromStdString(squad["invite_code"])});
    EXPECT_TRUE(all(page, "squad_remove_member").isEmpty());
    EXPECT_EQ(one(page, "squad_section_entry"), nullptr);
    EXPECT_EQ(one(page, "squad_danger_zone"), nullptr);
    EXPECT_EQ(section_names(), (QStringList{"Hades", "Elden Ring"}));
    EXPECT_EQ(all(page, "squad_leave_section").size(), 2);
    EXPECT_TRUE(all(page, "squad_delete_section").isEmpty());
    EXPECT_EQ(texts(page, "squad_member_name"),
              (QStringList{QString::fromStdString(alice.name) + "  \u2022 Creator",
                           QString::fromStdString(bob.name)}));

    // Leaving a section asks, then reopens with the fresh document.
    one<QAbstractButton>(all(page, "squad_section_row")[1], "squad_leave_section")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reopens_ == 1; }, 20000));
    EXPECT_EQ(questions_.back(),
              "Leave game section / Leave Elden Ring? You can rejoin by "
              "posting a note for this game.");
    // Reads through page_, since `page` still points to the page the reopen replaced.
    EXPECT_EQ(section_names(), QStringList{"Hades"});
}

TEST_F(SquadInfoPageTest, TheCreatorsOwnRowHasNoRemoveAndRemovingTheLastOtherLeavesOnlyThem) {
    const json squad = make_squad(alice, "Night Raiders", &bob);
    SquadInfoPage* page = open_page(alice, id_of(squad));
    // The creator's row comes first, so rows[0] is alice and rows[1] is bob; searching inside a
    // row tells whose button is there.
    const auto rows = all(page, "squad_member_row");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(one(rows[0], "squad_remove_member"), nullptr);
    ASSERT_NE(one(rows[1], "squad_remove_member"), nullptr);
    EXPECT_NE(one(page, "squad_danger_zone"), nullptr);

    confirm_ = false;
    one<QAbstractButton>(rows[1], "squad_remove_member")->click();
    EXPECT_EQ(questions_.back(), QString::fromStdString("Remove member / Remove " + bob.name +
                                                        " from Night Raiders?"));
    EXPECT_TRUE(server()
                    .request_log("/squad/" + std::to_string(id_of(squad)) + "/members/" +
                                 std::to_string(bob.user_id))
                    .empty());
    confirm_ = true;
    one<QAbstractButton>(rows[1], "squad_remove_member")->click();
    // Checked before the event loop is spun again, so the result of the removal has not replaced
    // this text yet.
    EXPECT_EQ(page->status_line()->text(), "Removing member...");
    ASSERT_TRUE(QTest::qWaitFor([&] { return reopens_ == 1; }, 20000));
    // toasts_ collects over the whole test, so a single entry also shows that the declined click
    // raised none.
    EXPECT_EQ(toasts_, std::vector<QString>{"Member removed."});
    EXPECT_EQ(texts(page_, "squad_member_name"),
              QStringList{QString::fromStdString(alice.name) + "  \u2022 Creator"});
    EXPECT_TRUE(all(page_, "squad_remove_member").isEmpty());
}

TEST_F(SquadInfoPageTest, AGameWithNotesOnlyIsASectionAndDeletingItRemovesItsNotes) {
    const json squad = make_squad(alice, "Night Raiders", &bob);
    ASSERT_TRUE(bob.client().add_note(id_of(squad), "boss tips", "Hades").ok());
    SquadInfoPage* page = open_page(alice, id_of(squad));
    EXPECT_EQ(section_names(), QStringList{"Hades"});
    // Deletion reloads the sections in the same page, so the load count is the signal and `page`
    // stays valid.
    const int before = loaded_;
    one<QAbstractButton>(page, "squad_delete_section")->click();
    EXPECT_EQ(page->status_line()->text(), "Removing section...");
    wait_loaded(before);
    EXPECT_EQ(toasts_, std::vector<QString>{"Game section removed."});
    EXPECT_EQ(texts(page, "squad_no_sections"), QStringList{"No owner-created sections yet."});
    // Asks the server itself: the notes must be gone there, not just missing from the page. A game
    // without notes gives a successful, empty list.
    const SquadResult notes = alice.client().list_notes(id_of(squad), "Hades");
    ASSERT_TRUE(notes.ok());
    EXPECT_TRUE(notes.data->empty());
}

TEST_F(SquadInfoPageTest, ABlankSectionNameCallsNothingAndANameAddsTheSection) {
    const json squad = make_squad(alice, "Night Raiders");
    SquadInfoPage* page = open_page(alice, id_of(squad));
    const std::string path = "/squad/" + std::to_string(id_of(squad)) + "/game-sections";
    // Opening the page has already fetched from this path, so the log is emptied before the blank
    // name is tried.
    ASSERT_TRUE(server().clear_request_log());
    one<QLineEdit>(page, "squad_section_entry")->setText("   ");
    one<QAbstractButton>(page, "squad_add_section")->click();
    EXPECT_EQ(page->status_line()->text(), "Enter a game name first.");
    EXPECT_EQ(page->status_line()->palette().color(QPalette::WindowText), QColor("#FBBF24"));
    // Waits for the workers first, so a request started by the click would have gone out before
    // the log is read.
    ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 20000));
    EXPECT_TRUE(server().request_log(path).empty());

    const int before = loaded_;
    one<QLineEdit>(page, "squad_section_entry")->setText("  Hades ");
    one<QAbstractButton>(page, "squad_add_section")->click();
    wait_loaded(before);
    EXPECT_EQ(page->status_line()->text(), "Game section added.");
    EXPECT_EQ(one<QLineEdit>(page, "squad_section_entry")->text(), "");
    EXPECT_EQ(section_names(), QStringList{"Hades"});
    std::vector<std::string> posted;
    // Reloading the list uses the same path with GET, so only POST bodies are kept. The typed "
    // Hades " must arrive trimmed, as one "Hades".
    for (const auto& entry : server().request_log(path))
        if (entry["method"] == "POST")
            posted.push_back(entry["body"].value("game_name", ""));
    EXPECT_EQ(posted, std::vector<std::string>{"Hades"});
    // A duplicate is the server's error, in red.
    one<QLineEdit>(page, "squad_section_entry")->setText("Hades");
    one<QAbstractButton>(page, "squad_add_section")->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page->status_line()->text().startsWith("Error: "); }, 20000));
    EXPECT_EQ(page->status_line()->palette().color(QPalette::WindowText), QColor("#F87171"));
}

TEST_F(SquadInfoPageTest, DeletingTheSquadClearsTheSelectionAndTheFeedShowsTheNextSquad) {
    const json doomed = make_squad(alice, "Doomed", &bob);
    make_squad(alice, "Survivor");
    // The page gets a pointer to alice.state, so it can clear this choice, and the feed opened
    // later starts from the same state.
    alice.state.selected_squad_id = squad_id_text(id_of(doomed));
    SquadInfoPage* page = open_page(alice, id_of(doomed));
    one<QAbstractButton>(page, "squad_delete_squad")->click();
    EXPECT_EQ(questions_.back(),
              "Delete squad / Delete Doomed for every member? This cannot be undone.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return backs_ == 1; }, 20000));
    EXPECT_FALSE(alice.state.selected_squad_id.has_value());
    EXPECT_EQ(toasts_, std::vector<QString>{"Squad deleted."});
    SquadFeed* feed = open_feed(alice);
    EXPECT_EQ(texts(feed, "squad_badge"), QStringList{"SU"});
    // Bob was only in the deleted squad.
    SquadFeed* bobs = open_feed(bob);
    EXPECT_EQ(bobs->status_text()->text(), "You're not in a squad yet.");
}

TEST_F(SquadInfoPageTest, AFailedSectionsFetchShowsTheErrorAndNoRows) {
    const json squad = make_squad(alice, "Night Raiders");
    // Queued before the page opens, because the page fetches its sections while opening.
    ASSERT_TRUE(
        server().queue({{"method", "GET"},
                        {"path", "/squad/" + std::to_string(id_of(squad)) + "/game-sections"},
                        {"status", 500},
                        {"body", {{"detail", "sections down"}}}}));
    SquadInfoPage* page = open_page(alice, id_of(squad));
    EXPECT_EQ(page->status_line()->text(), "Error: sections down");
    EXPECT_TRUE(all(page, "squad_section_row").isEmpty());
    // A failed fetch must not look like a squad without sections, so the empty-list text stays
    // away too.
    EXPECT_TRUE(all(page, "squad_no_sections").isEmpty());
}

}  // namespace
}  // namespace corvale::test
