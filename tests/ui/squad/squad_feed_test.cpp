// The Squad section against a private development backend with two players.
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "core/codex/codex_share_client.h"
#include "core/codex/codex_store.h"
#include "core/squad/squad_rules.h"
#include "squad_fixture.h"
#include "ui/codex/codex_reader.h"

namespace corvale::test {
namespace {

using ::testing::HasSubstr;

// Exercises the feed from click to server and back. A test prepares squads and notes through the
// players' clients, opens the feed for one player, works its widgets by object name, and then
// checks the widgets drawn, the player's state and the server's request log. Drawing follows the
// replies, so most clicks are paired with a wait for the next delivery. Errors, delays and damaged
// data come from scripted replies, each used up by one matching request, so a script must be
// queued before the refresh or click that is to meet it.
const std::string FIRE = "\xF0\x9F\x94\xA5";
const std::string THUMBS = "\xF0\x9F\x91\x8D";

// Adds the steps these tests share. What post() and server_notes() do goes past the feed, through
// a player's own client, so an open feed shows it only after its next refresh.
class SquadFeedTest : public SquadServerTest {
  protected:
    FocusedButton* button(QWidget* root, const char* name) {
        return one<FocusedButton>(root, name);
    }
    // The notes of `game` in `squad` as the server holds them (newest first).
    json server_notes(Player& p, long long squad, const std::string& game) {
        const SquadResult r = p.client().list_notes(squad, game);
        EXPECT_TRUE(r.ok());
        // A failed listing is recorded above and then read as an empty array, so the caller needs
        // no check of its own before using the result.
        return r.data.value_or(json::array());
    }
    void post(Player& p, long long squad, const std::string& text, const std::string& game,
              std::optional<json> attachment = std::nullopt) {
        const SquadResult r = p.client().add_note(squad, text, game, std::nullopt, attachment);
        // ASSERT leaves this helper alone, not the calling test, which goes on with the failure
        // recorded.
        ASSERT_TRUE(r.ok()) << r.error.value_or("");
    }
    // Serves the next notes listing of the squad from `notes`.
    void script_notes(long long squad, const json& notes) {
        // Matched by method and path, so the feed's other requests are still answered by the
        // server as usual.
        ASSERT_TRUE(server().queue({{"method", "GET"},
                                    {"path", "/squad/" + std::to_string(squad) + "/notes"},
                                    {"body", notes}}));
    }
    static std::string png_base64(int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        // A new QImage holds uninitialised pixels, so it is filled before it is encoded.
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes.toBase64().toStdString();
    }
};

TEST_F(SquadFeedTest, NoSquadShowsTheFormAndAnEmptyNameCreatesMySquad) {
    SquadFeed* feed = open_feed(alice);
    EXPECT_EQ(feed->status_text()->text(), "You're not in a squad yet.");
    EXPECT_FALSE(feed->status_row()->isHidden());
    ASSERT_NE(one(feed, "squad_form"), nullptr);
    EXPECT_EQ(one(feed, "squad_summary"), nullptr);

    // Clicked with the name entry left as it was, so the feed has to supply a name itself.
    click_and_wait(feed, button(feed, "squad_create"));
    const SquadResult mine = alice.client().my_squads();
    ASSERT_TRUE(mine.ok());
    ASSERT_EQ(mine.data->size(), 1u);
    EXPECT_EQ((*mine.data)[0]["name"], "My Squad");
    // The new squad becomes the selected one, kept as text and not as a number.
    EXPECT_EQ(alice.state.selected_squad_id, squad_id_text(id_of((*mine.data)[0])));
    EXPECT_NE(one(feed, "squad_summary"), nullptr);
    // The badge is the start of the name in capitals: "My Squad" gives "MY", as "Fresh Squad"
    // gives "FR" and "Alpha" gives "AL" further down.
    EXPECT_EQ(texts(feed, "squad_badge"), QStringList{"MY"});
    EXPECT_TRUE(feed->status_row()->isHidden());
    EXPECT_EQ(one(feed, "squad_form"), nullptr);
    const json body = server().request_log("/squad/create").back()["body"];
    // Comparing the whole body shows that the default name is sent by the feed, not filled in by
    // the server, and that nothing else goes with it.
    EXPECT_EQ(body, json({{"name", "My Squad"}}));
}

TEST_F(SquadFeedTest, JoiningByCodeSelectsTheJoinedSquadAndABadCodeShowsTheServersText) {
    const json squad = make_squad(alice, "Night Raiders");
    SquadFeed* feed = open_feed(bob);
    one<QLineEdit>(feed, "squad_code_entry")->setText("  ZZZZ-0000 ");
    button(feed, "squad_join")->click();
    // Only the prefix is compared, so the server may word its refusal as it likes.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return feed->status_text()->text().startsWith("Error: "); }, 20000));
    // The code went out without the spaces typed around it.
    EXPECT_EQ(server().request_log("/squad/join").back()["body"]["invite_code"], "ZZZZ-0000");
    EXPECT_EQ(one(feed, "squad_summary"), nullptr);

    one<QLineEdit>(feed, "squad_code_entry")->setText(QString::fromStdString(squad["invite_code"]));
    click_and_wait(feed, button(feed, "squad_join"));
    EXPECT_EQ(bob.state.selected_squad_id, squad_id_text(id_of(squad)));
    // Alice, who made the squad, and bob, who has just joined it.
    EXPECT_EQ(texts(feed, "squad_member_count"), QStringList{"2 members"});
}

TEST_F(SquadFeedTest, ChoosingANameSharedByTwoSquadsSelectsTheFirstOfThem) {
    const json other = make_squad(alice, "Other");
    const json first = make_squad(alice, "Raid");
    make_squad(alice, "Raid");
    // Starts on a third squad, so that choosing either "Raid" is a real change of selection.
    alice.state.selected_squad_id = squad_id_text(id_of(other));
    SquadFeed* feed = open_feed(alice);
    auto* menu = one<QComboBox>(feed, "squad_menu");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->count(), 3);
    EXPECT_EQ(menu->currentText(), "Other");
    // Counted before the choice is made, so the wait below looks for a delivery that came after
    // it.
    const int before = deliveries(feed);
    emit menu->activated(2);  // the second "Raid"
    wait_delivery(feed, before);
    // Entry 2 was activated but the id is that of entry 1: the menu's choice is looked up by name,
    // and the first match wins.
    EXPECT_EQ(alice.state.selected_squad_id, squad_id_text(id_of(first)));
    // The menu is looked up again because the delivery has rebuilt the feed and the earlier
    // pointer may be gone.
    EXPECT_EQ(one<QComboBox>(feed, "squad_menu")->currentIndex(), 1);
}

TEST_F(SquadFeedTest, ElevenNotesOfOneAuthorOnOneDayShowOneDividerOneAvatarAndTenBodies) {
    const json squad = make_squad(alice, "Night Raiders", &bob);
    for (int i = 0; i < 11; ++i)
        post(bob, id_of(squad), "note " + std::to_string(i), "Hades");
    // Notes are shown for one game at a time. With no game chosen in the player's state, the
    // detected one is used.
    detected_game = "Hades";
    SquadFeed* feed = open_feed(alice);
    EXPECT_EQ(texts(feed, "squad_day_label"), QStringList{"Today"});
    // Consecutive notes of one author form a group with a single avatar and author name.
    EXPECT_EQ(all(feed, "squad_avatar").size(), 1);
    EXPECT_EQ(texts(feed, "squad_author"), QStringList{QString::fromStdString(bob.name)});
    // Eleven were posted, but the feed shows at most ten.
    EXPECT_EQ(all(feed, "squad_note_body").size(), 10);
    // Not mine: no Edit or Delete; Reply on every note.
    EXPECT_EQ(all(feed, "squad_reply").size(), 10);
    EXPECT_TRUE(all(feed, "squad_edit").isEmpty());
}

TEST_F(SquadFeedTest, AStampThatIsNoDateGetsNoDividerAndKeepsTheAuthorGroup) {
    const json squad = make_squad(alice, "Night Raiders");
    detected_game = "Hades";
    post(alice, id_of(squad), "seed", "Hades");
    // A fixed day far ahead, whatever the variable is called, so its label is a full date and not
    // "Today".
    const std::string today = "2099-01-01T10:00:00Z";
    script_notes(
        id_of(squad),
        json::array(
            {{{"id", 1},
              {"author_display_name", "Kestrel"},
              {"text", "a"},
              {"created_at", "2026-03-03T10:00:00Z"}},
             {{"id", 2},
              {"author_display_name", "Kestrel"},
              {"text", "b"},
              {"created_at", "not a date"}},
             {{"id", 3},
              {"author_display_name", "Kestrel"},
              {"text", "c"},
              {"created_at", nullptr}},
             {{"id", 4},
              {"author_display_name", "Kestrel"},
              {"text", "d"},
              {"created_at", "2026-03-03T11:00:00Z"}},
             {{"id", 5}, {"author_display_name", "Nyx"}, {"text", "e"}, {"created_at", today}}}));
    SquadFeed* feed = open_feed(alice);
    // Note 1 opens March 03. Notes 2 and 3 have no usable date and leave the current day as it is,
    // so note 4, of the same day, adds no divider. Note 5 opens the second one.
    EXPECT_EQ(texts(feed, "squad_day_label"), (QStringList{"March 03, 2026", "January 01, 2099"}));
    // One for Kestrel's notes a to d and one for Nyx. Had an unreadable stamp ended the group,
    // Kestrel would have more than one.
    EXPECT_EQ(all(feed, "squad_avatar").size(), 2);
    EXPECT_EQ(texts(feed, "squad_author"), (QStringList{"Kestrel", "Nyx"}));
    EXPECT_EQ(texts(feed, "squad_note_body"), (QStringList{"a", "b", "c", "d", "e"}));
}

TEST_F(SquadFeedTest, RepliesReactionsEditsAndDeletesReachTheOtherPlayerAfterRefresh) {
    const json squad = make_squad(alice, "Night Raiders", &bob);
    const long long sid = id_of(squad);
    const std::string long_text(200, 'x');
    // Posted first and so last in the list, which is newest first. After the reply the order is
    // reply [0], the note to be deleted [1], bob's note [2], and the indexes below rely on it.
    post(bob, sid, long_text, "Hades");
    post(alice, sid, "to be deleted", "Hades");
    detected_game = "Hades";
    SquadFeed* a = open_feed(alice);

    // Reply to bob's note: the banner shows the local 140-character preview.
    QWidget* bobs = notes(a).back();
    click_and_wait(a, button(bobs, "squad_reply"));
    // 139 characters and the ellipsis make the 140; the remaining 61 of bob's 200 are left out.
    EXPECT_EQ(texts(a, "squad_reply_banner_text"),
              QStringList{QString::fromStdString("Replying to " + bob.name + ": " +
                                                 std::string(139, 'x') + "\u2026")});
    one<QLineEdit>(a, "squad_composer_entry")->setText("  my reply  ");
    click_and_wait(a, button(a, "squad_send"));
    // A successful send ends the reply, so the next message is an ordinary note again.
    EXPECT_FALSE(alice.compose.reply_target.has_value());
    EXPECT_EQ(one(a, "squad_reply_banner"), nullptr);
    const json after_reply = server_notes(alice, sid, "Hades");
    EXPECT_EQ(after_reply[0]["text"], "my reply");
    // Index 2 is bob's note, so the reply was tied to the right one.
    EXPECT_EQ(after_reply[0]["reply_to_note_id"], after_reply[2]["id"]);

    // Bob's note: 👍 twice (gone again) and 🔥 once, both through the picker.
    const auto react_on_bobs = [&](const std::string& emoji) {
        // Opening the picker rebuilds the feed, so the loop below fetches bob's row again before
        // it searches for the emoji.
        click_and_wait(a, button(notes(a).back(), "squad_add_reaction"));
        for (QAbstractButton* b : all<QAbstractButton>(notes(a).back(), "squad_palette_emoji"))
            if (b->property("emoji").toString().toStdString() == emoji)
                return click_and_wait(a, b);
        // Reached only when no button matched. FAIL leaves the lambda, not the test.
        FAIL() << "no palette button for " << emoji;
    };
    react_on_bobs(THUMBS);
    auto mine_reactions = all<QAbstractButton>(notes(a).back(), "squad_reaction");
    ASSERT_EQ(mine_reactions.size(), 1);
    EXPECT_TRUE(mine_reactions[0]->property("mine").toBool());
    EXPECT_EQ(mine_reactions[0]->text(), QString::fromStdString(THUMBS + " 1"));
    click_and_wait(a, mine_reactions[0]);  // toggles it off
    EXPECT_TRUE(all(notes(a).back(), "squad_reaction").isEmpty());
    react_on_bobs(FIRE);
    // Choosing an emoji closes the picker, which is open for as long as this id is set.
    EXPECT_FALSE(alice.compose.reacting_note_id.has_value());

    // Edit alice's reply, delete her other note.
    click_and_wait(a, button(notes(a).front(), "squad_edit"));
    // The entry is looked up after the click, since it appears only in the row drawn for editing.
    auto* editor = one<QLineEdit>(a, "squad_edit_entry");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "my reply");
    editor->setText("my edited reply");
    click_and_wait(a, button(a, "squad_edit_save"));
    QWidget* doomed = notes(a)[1];
    // A plain click: the question appears within the same row without a new delivery, so doomed
    // stays valid and waiting for one would be wrong.
    button(doomed, "squad_delete")->click();
    EXPECT_FALSE(one(doomed, "squad_delete_confirm")->isHidden());
    click_and_wait(a, button(doomed, "squad_delete_yes"));

    SquadFeed* b = open_feed(bob);
    const QList<QWidget*> rows = notes(b);
    // Deleting keeps the row in its place, so there are still three.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(texts(rows[0], "squad_note_body"), QStringList{"my edited reply"});
    EXPECT_EQ(all(rows[0], "squad_edited_mark").size(), 1);
    ASSERT_EQ(all(rows[0], "squad_reply_quote").size(), 1);
    // Counts the labels with exactly the quoted text, so the shortened quote must appear once in
    // the row, neither missing nor doubled.
    int quotes = 0;
    for (QLabel* l : rows[0]->findChildren<QLabel*>())
        if (l->text() ==
            QString::fromStdString("\u21AA " + bob.name + ": " + std::string(139, 'x') + "\u2026"))
            ++quotes;
    EXPECT_EQ(quotes, 1);
    // The deleted note: dimmed, without reactions or actions.
    EXPECT_TRUE(all(rows[1], "squad_reactions").isEmpty());
    EXPECT_TRUE(all(rows[1], "squad_reply").isEmpty());
    const auto bobs_reactions = all<QAbstractButton>(rows[2], "squad_reaction");
    ASSERT_EQ(bobs_reactions.size(), 1);
    EXPECT_EQ(bobs_reactions[0]->text(), QString::fromStdString(FIRE + " 1"));
    // The reaction is alice's, so bob sees its count but not as his own.
    EXPECT_FALSE(bobs_reactions[0]->property("mine").toBool());
    // Bob's own note offers Edit and Delete to bob only; "You" names him.
    EXPECT_EQ(all(rows[2], "squad_edit").size(), 1);
    EXPECT_THAT(texts(rows[2], "squad_author"), ::testing::Contains(QString("You")));
}

TEST_F(SquadFeedTest, FailedPresenceAndUnreadShowNoIndicatorsAndNoError) {
    const json squad = make_squad(alice, "Night Raiders", &bob);
    const std::string base = "/squad/" + std::to_string(id_of(squad));
    // The heartbeat is what makes bob count as online for alice.
    ASSERT_TRUE(bob.client().send_presence_heartbeat(id_of(squad)).ok());
    post(bob, id_of(squad), "unread one", "Hades");
    detected_game = "Hades";
    {
        // Working calls first: online and unread are shown.
        SquadFeed* feed = open_feed(alice);
        EXPECT_EQ(texts(feed, "squad_online_count"),
                  QStringList{"  \u2022  \u25CF 1 squadmate online"});
        EXPECT_EQ(texts(feed, "squad_unread_count"), QStringList{"1 new message"});
        EXPECT_EQ(all(feed, "squad_author_online").size(), 1);
    }
    // Each script serves one request, so both are for the feed opened next. One carries an error
    // text and the other a bare string, and neither may reach the screen.
    ASSERT_TRUE(server().queue({{"method", "GET"},
                                {"path", base + "/presence"},
                                {"status", 500},
                                {"body", {{"detail", "presence down"}}}}));
    ASSERT_TRUE(server().queue(
        {{"method", "GET"}, {"path", base + "/unread"}, {"status", 500}, {"body", "oops"}}));
    SquadFeed* feed = open_feed(alice);
    EXPECT_EQ(one(feed, "squad_activity_strip"), nullptr);
    EXPECT_EQ(one(feed, "squad_online_count"), nullptr);
    EXPECT_EQ(one(feed, "squad_unread_since"), nullptr);
    EXPECT_TRUE(all(feed, "squad_author_online").isEmpty());
    // The status row is where errors are shown. Presence and unread counts are extras, so losing
    // them must not put an error there.
    EXPECT_TRUE(feed->status_row()->isHidden());
    // The notes come from a separate request and are drawn although the two others failed.
    EXPECT_EQ(all(feed, "squad_note_body").size(), 1);
}

TEST_F(SquadFeedTest, ARefreshClickedTwiceBuildsOnceFromTheSecondFetch) {
    make_squad(alice, "Fresh Squad");
    SquadFeed* feed = open_feed(alice);
    // Compared by difference, because opening the feed has already built it once.
    const int built = feed->feeds_built();
    // The first fetch is slow and would name the squad differently.
    ASSERT_TRUE(server().queue(
        {{"method", "GET"},
         {"path", "/squad/mine"},
         {"stall_ms", 700},
         {"body", json::array({{{"id", 999}, {"name", "Stale"}, {"members", json::array()}}})}}));
    feed->render();
    // The slow script has been taken by the first fetch before the second starts.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server().get("/__test__/scripts").json().value("queued", -1) == 0; }, 20000));
    EXPECT_EQ(feed->status_text()->text(), "Loading...");
    EXPECT_FALSE(feed->status_refresh_button()->isEnabled());
    // The old content is cleared as soon as a refresh starts, not when its reply arrives.
    EXPECT_EQ(feed->content_area()->findChildren<QWidget*>().size(), 0);
    feed->render();
    // Three requests: one from opening the feed and one from each render(). Waiting for the
    // workers as well makes sure that the stalled reply has come back and had its chance to be
    // drawn.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return workers_settled() && server().request_log("/squad/mine").size() >= 3; },
        20000));
    // Lets the event loop run once more, so that results already posted to this thread are handled
    // before the count is read.
    QTest::qWait(0);
    // One build for two fetches. The late reply is dropped, so the badge below is "FR" from the
    // real squad and not one made from "Stale".
    EXPECT_EQ(feed->feeds_built(), built + 1);
    EXPECT_EQ(texts(feed, "squad_badge"), QStringList{"FR"});
    EXPECT_TRUE(feed->status_refresh_button()->isEnabled());
}

TEST_F(SquadFeedTest, LeavingTheSelectedSquadShowsTheNextThenTheEmptyState) {
    const json first = make_squad(alice, "Alpha", &bob);
    const json second = make_squad(alice, "Beta");
    alice.state.selected_squad_id = squad_id_text(id_of(first));
    SquadFeed* feed = open_feed(alice);
    EXPECT_EQ(texts(feed, "squad_badge"), QStringList{"AL"});
    click_and_wait(feed, button(feed, "squad_leave"));
    EXPECT_EQ(texts(feed, "squad_badge"), QStringList{"BE"});
    // The selection moves on together with the display, so the state does not go on naming the
    // squad that was left.
    EXPECT_EQ(alice.state.selected_squad_id, squad_id_text(id_of(second)));
    EXPECT_EQ(server().request_log("/squad/leave/" + std::to_string(id_of(first))).size(), 1u);
    click_and_wait(feed, button(feed, "squad_leave"));
    EXPECT_EQ(feed->status_text()->text(), "You're not in a squad yet.");
    EXPECT_NE(one(feed, "squad_form"), nullptr);
}

TEST_F(SquadFeedTest, GameMenuListsGamesCodicesAndTheDetectedGameAndSwitchesTheNotes) {
    const json squad = make_squad(alice, "Night Raiders", &bob);
    post(bob, id_of(squad), "elden note", "Elden Ring");
    post(bob, id_of(squad), "hades note", "Hades");
    // The spaces around the name are to be gone from the menu entry.
    json wiki = {{"game", "  Apex Legends "}, {"pages", json::array()}};
    ApiContext api = bob.api;
    ASSERT_TRUE(codex::share_codex(id_of(squad), wiki, api).ok());
    detected_game = "Zelda";
    // A stored choice goes before the detected game, so the feed opens on Hades and not on Zelda.
    alice.state.notes_game = "Hades";
    // Set beforehand to show that changing the game drops it: a reply belongs to a note of the
    // game being left.
    alice.compose.reply_target = SquadReplyTarget{1, "x", "y"};
    SquadFeed* feed = open_feed(alice);
    auto* menu = one<QComboBox>(feed, "squad_game_menu");
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (int i = 0; i < menu->count(); ++i)
        entries << menu->itemText(i);
    // Apex Legends comes from the shared Codex, Elden Ring and Hades from the notes, and Zelda
    // from detection alone, all merged in alphabetical order.
    EXPECT_EQ(entries, (QStringList{"Apex Legends", "Elden Ring", "Hades", "Zelda"}));
    EXPECT_EQ(menu->currentText(), "Hades");
    EXPECT_EQ(texts(feed, "squad_note_body"), QStringList{"hades note"});
    const int before = deliveries(feed);
    // Entry 1 is Elden Ring in the list above.
    emit menu->activated(1);
    wait_delivery(feed, before);
    EXPECT_EQ(alice.state.notes_game, "Elden Ring");
    EXPECT_FALSE(alice.compose.reply_target.has_value());
    EXPECT_EQ(texts(feed, "squad_note_body"), QStringList{"elden note"});
    // The game is sent as a query value, so the server picks the notes and the feed does not
    // filter them itself.
    EXPECT_EQ(server()
                  .request_log("/squad/" + std::to_string(id_of(squad)) + "/notes")
                  .back()["query"]["game_name"],
              "Elden Ring");
    // A game without notes.
    const int again = deliveries(feed);
    // Entry 3 is Zelda, which is listed because it was detected although nobody has written about
    // it.
    emit one<QComboBox>(feed, "squad_game_menu")->activated(3);
    wait_delivery(feed, again);
    EXPECT_EQ(texts(feed, "squad_no_notes"), QStringList{"No notes yet for Zelda."});
}

TEST_F(SquadFeedTest, SharesTheLastAnswerAndAScreenshot) {
    const json squad = make_squad(alice, "Night Raiders");
    detected_game = "Hades";
    SquadFeedContext ctx = context_for(alice);
    // Longer than the 80 characters of it that go into the note's text, while the attachment
    // carries all 100.
    const std::string question(100, 'q');
    std::optional<json> turn;
    // Refers to the variable, so a turn set later is seen at the next refresh without opening the
    // feed again.
    ctx.last_turn = [&turn] { return turn; };
    std::optional<std::string> shot;
    // Works in two stages: the outer call copies the current shot into the function it returns,
    // and that copy is what the capture gives back. The test can therefore change shot between two
    // clicks.
    ctx.screenshot_capture = [&shot]() -> SquadScreenshotCapture {
        return [shot] { return shot; };
    };
    SquadFeed* feed = open_feed(ctx);
    EXPECT_FALSE(button(feed, "squad_share_answer")->isEnabled());

    // A source is a list of title, age and link here, and is sent as an object with title, age and
    // url.
    turn = json{{"question", question},
                {"answer", "Use the shield."},
                {"sources", json::array({json::array({"Guide", "2 days", "https://x.test/g"})})}};
    // The button's state is worked out when the feed is drawn, so the new turn enables it only
    // after a refresh.
    refresh(feed);
    ASSERT_TRUE(button(feed, "squad_share_answer")->isEnabled());
    click_and_wait(feed, button(feed, "squad_share_answer"));
    json posted = server().request_log("/squad/notes").back()["body"];
    EXPECT_EQ(posted["text"], "Shared: " + std::string(80, 'q'));
    EXPECT_EQ(posted["game_name"], "Hades");
    // Compared without regard to key order.
    EXPECT_EQ(nlohmann::json::parse(posted["attachment"].dump()),
              nlohmann::json::parse(R"({"kind": "chat", "question": ")" + question +
                                    R"(", "answer": "Use the shield.", "sources": [{"title":
                                    "Guide", "age": "2 days", "url": "https://x.test/g"}]})"));
    EXPECT_EQ(texts(feed, "squad_attachment_answer"), QStringList{"Use the shield."});

    // shot is still empty, so nothing is posted; the test waits for the message and not for a
    // delivery.
    button(feed, "squad_share_screenshot")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return feed->status_text()->text() == "Couldn't capture a screenshot."; }, 20000));
    EXPECT_FALSE(feed->status_row()->isHidden());

    // 800 x 400 is limited by its width: 220 / 800 = 0.275, and 400 x 0.275 = 110, which is within
    // the 160 allowed.
    shot = png_base64(800, 400);
    click_and_wait(feed, button(feed, "squad_share_screenshot"));
    posted = server().request_log("/squad/notes").back()["body"];
    EXPECT_EQ(posted["text"], "Shared a screenshot");
    EXPECT_EQ(posted["attachment"]["kind"], "image");
    auto* image = one<QLabel>(feed, "squad_attachment_image");
    ASSERT_NE(image, nullptr);
    // Fitted into 220 x 160 keeping the 2:1 shape.
    EXPECT_EQ(image->pixmap().size(), QSize(220, 110));
}

TEST_F(SquadFeedTest, SharedCodicesOfTheGameInAnyCaseImportIntoTheLocalStore) {
    const json squad = make_squad(alice, "Night Raiders", &bob);
    // Written in lower case, while the game chosen below is "Hades": the two must match all the
    // same.
    json wiki = {{"game", "hades"},
                 {"pages", json::array({{{"title", "Zagreus"}, {"slug", "zagreus"}}})}};
    ApiContext api = bob.api;
    ASSERT_TRUE(codex::share_codex(id_of(squad), wiki, api).ok());
    json other = {{"game", "Elden Ring"}, {"pages", json::array()}};
    ASSERT_TRUE(codex::share_codex(id_of(squad), other, api).ok());
    detected_game = "Hades";
    SquadFeedContext ctx = context_for(alice);
    std::vector<QString> toasts;
    ctx.show_toast = [&toasts](const QString& t) { toasts.push_back(t); };
    int invalidated = 0;
    ctx.invalidate_codex_page = [&invalidated] { ++invalidated; };
    int asked = 0;
    // The callback reads this at each click, so changing it later changes the next answer without
    // building the feed again.
    bool answer = false;
    ctx.ask_confirmation = [&](const QString&, const QString& message) {
        ++asked;
        EXPECT_EQ(message,
                  "You already have a local Codex for hades. Replace it with the squad "
                  "copy?");
        return answer;
    };
    alice.state.notes_game = "Hades";
    SquadFeed* feed = open_feed(ctx);
    // Two Codices are shared with the squad, but the one for Elden Ring is not listed under Hades.
    ASSERT_EQ(all(feed, "squad_codex_row").size(), 1);
    EXPECT_EQ(texts(feed, "squad_codex_title"), QStringList{"hades"});
    // The squad has no notes here, yet the text saying so is left out because there is a Codex to
    // show.
    EXPECT_TRUE(all(feed, "squad_no_notes").isEmpty());

    // A local wiki with pages: declining keeps it.
    const auto codex_dir = dir_.path() / "data" / "codex";
    codex::save_wiki({{"game", "hades"}, {"pages", json::array({{{"title", "Mine"}}})}}, codex_dir);
    // Saving may finish later than the call, so the test waits until the wiki can be read.
    // Importing earlier could find no local copy and would not ask.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return codex::load_wiki("hades", codex_dir).has_value(); }, 5000));
    FocusedButton* import = button(feed, "squad_codex_import");
    import->click();
    // Read right after the click: the question is asked within it. Declining leaves the button
    // ready for another try.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(import->text(), "Import");
    answer = true;
    import->click();
    // While the import runs, the button shows an ellipsis and is disabled, so a second click
    // cannot start another one.
    EXPECT_EQ(import->text(), "\u2026");
    EXPECT_FALSE(import->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return import->text() == "Open"; }, 20000));
    EXPECT_TRUE(import->isEnabled());
    EXPECT_EQ(toasts, std::vector<QString>{"Imported hades Codex."});
    EXPECT_EQ(invalidated, 1);
    // The button may say Open before the file is written, so the stored copy is polled. "Zagreus"
    // in place of "Mine" shows that the squad's version replaced the local one.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto stored = codex::load_wiki("hades", codex_dir);
            return stored && (*stored)["pages"][0]["title"] == "Zagreus";
        },
        5000));
    import->click();
    // The reader is a window of its own, not a child of the feed, so it is searched for by type
    // among the top-level windows.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<codex::ReaderWindow*>(w) != nullptr && w->isVisible())
                    return true;
            return false;
        },
        5000));
}

TEST_F(SquadFeedTest, AnImportedCodexWhoseGameNameHoldsPathCharactersStaysInTheCodexFolder) {
    const json squad = make_squad(alice, "Night Raiders", &bob);
    // Has parent steps, both kinds of slash and a colon, none of which may act as part of a path
    // when the file name is made.
    const std::string game = "../../outside/..\\evil:name";
    json wiki = {{"game", game}, {"pages", json::array()}};
    ApiContext api = bob.api;
    ASSERT_TRUE(codex::share_codex(id_of(squad), wiki, api).ok());
    detected_game = game;
    SquadFeed* feed = open_feed(alice);
    FocusedButton* import = button(feed, "squad_codex_import");
    ASSERT_NE(import, nullptr);
    import->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return import->text() == "Open"; }, 20000));
    const auto codex_dir = dir_.path() / "data" / "codex";
    // The wiki is found under the unchanged game name, so saving and loading turn it into the same
    // file name.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return codex::load_wiki(game, codex_dir).has_value(); }, 5000));
    // Everything written lies in the Codex folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
        // Only JSON files count, without those that have "@example.com" in their names. Each of
        // the others must lie directly in the Codex folder, not in a folder below it.
        if (entry.is_regular_file() && entry.path().extension() == ".json" &&
            entry.path().filename().string().find("@example.com") == std::string::npos) {
            EXPECT_EQ(entry.path().parent_path(), codex_dir) << entry.path();
        }
    }
}

TEST_F(SquadFeedTest, DamagedNotesAreRenderedOrSkippedAndTheFeedStaysUsable) {
    const json squad = make_squad(alice, "Night Raiders");
    detected_game = "Hades";
    post(alice, id_of(squad), "seed", "Hades");
    const std::string huge(100000, 'h');
    script_notes(
        id_of(squad),
        json::array({json::object(),
                     "not a note",
                     {{"id", 2}, {"author_display_name", "Nyx"}, {"text", huge}},
                     {{"id", 3},
                      {"author_display_name", "<b>Bold</b>"},
                      {"text", "<img src=x onerror=alert(1)>\x01\x07 tab\tend"}},
                     {{"id", 4},
                      {"author_display_name", "Rook"},
                      {"text", "odd attachment"},
                      {"attachment", {{"kind", "hologram"}, {"data", 1}}},
                      {"reactions", json::array({{{"emoji", "\xF0\x9F\xA6\x84"}, {"count", 2}},
                                                 {{"count", 1}},
                                                 "junk"})}},
                     {{"id", 5},
                      {"author_display_name", "Rook"},
                      {"text", "bad image"},
                      {"attachment", {{"kind", "image"}, {"image_b64", "aGVsbG8gd29ybGQ="}}}},
                     {{"id", 6},
                      {"author_display_name", "Rook"},
                      {"text", "not base64"},
                      {"attachment", {{"kind", "image"}, {"image_b64", "%%%***"}}}},
                     {{"id", 7},
                      {"author_display_name", 42},
                      {"text", nullptr},
                      {"reply_to_note_id", 2},
                      {"reply_preview", "quoted"},
                      {"reactions", nullptr},
                      {"attachment", {{"kind", "build"}}}},
                     // Wrong types everywhere: read as their defaults.
                     {{"id", "eight"},
                      {"author_display_name", "Rook"},
                      {"text", "typed wrong"},
                      {"deleted", "yes"},
                      {"edited_at", 0},
                      {"reactions", json::array({{{"emoji", "\xF0\x9F\x91\x8D"},
                                                  {"count", "many"},
                                                  {"reacted_by_me", "true"}}})}}}));
    ::testing::internal::CaptureStdout();
    SquadFeed* feed = open_feed(alice);
    // The output is taken back right after the feed is drawn, so it holds what opening the feed
    // printed and the later steps print normally again.
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("[WARNING] Could not render a shared squad screenshot: "));
    const QStringList bodies = texts(feed, "squad_note_body");
    // Nine entries came in and the bare string is skipped. The empty object still makes a row, so
    // index 0 is that object, 1 to 6 are the ids 2 to 7, and 7 is the entry whose id is "eight".
    ASSERT_EQ(bodies.size(), 8);
    EXPECT_EQ(bodies[0], "");
    // The text is cut at the limit and one ellipsis is added, hence the extra character.
    EXPECT_EQ(bodies[1].size(), SQUAD_MAX_SHOWN_TEXT + 1);
    EXPECT_TRUE(bodies[1].endsWith(QStringLiteral("\u2026")));
    // The two control characters are dropped, the tab stays, and the markup is shown letter by
    // letter.
    EXPECT_EQ(bodies[2], "<img src=x onerror=alert(1)> tab\tend");
    // Left to itself, a QLabel guesses the format and would draw text that looks like HTML as rich
    // text. Plain text has to be set on each label that shows what another player wrote.
    for (QLabel* l : all<QLabel>(feed, "squad_note_body"))
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
    EXPECT_THAT(texts(feed, "squad_author"), ::testing::Contains(QString("<b>Bold</b>")));
    // One for id 5, whose data gives no picture, and one for id 6, whose text is not base64 at
    // all.
    EXPECT_EQ(all(feed, "squad_image_error").size(), 2);
    // The unknown kind gives an empty card; an unknown emoji is shown as it came.
    const auto cards = all(feed, "squad_attachment");
    EXPECT_EQ(
        std::count_if(cards.begin(), cards.end(),
                      [](QWidget* w) { return w->property("kind").toString() == "hologram"; }),
        1);
    // Row 3 is id 4. Of its three reactions, the one without an emoji and the bare string are left
    // out.
    const auto unicorn = all<QAbstractButton>(notes(feed)[3], "squad_reaction");
    ASSERT_EQ(unicorn.size(), 1);
    EXPECT_EQ(unicorn[0]->text(), QString::fromUtf8("\xF0\x9F\xA6\x84 2"));
    EXPECT_EQ(texts(feed, "squad_open_build").size(), 0);
    // The build attachment of id 7 holds nothing but its kind and still gets its button.
    EXPECT_EQ(all(feed, "squad_open_build").size(), 1);
    const auto wrong = all<QAbstractButton>(notes(feed)[7], "squad_reaction");
    ASSERT_EQ(wrong.size(), 1);
    // The count "many" is not a number and is read as 0; the reaction itself is kept.
    EXPECT_EQ(wrong[0]->text(), QString::fromUtf8("\xF0\x9F\x91\x8D 0"));
    // "true" as a string is not the boolean, so the reaction does not count as the player's own.
    EXPECT_FALSE(wrong[0]->property("mine").toBool());
    // Likewise "yes" does not mark the note as deleted, which would have taken its Reply button
    // away.
    EXPECT_EQ(all(notes(feed)[7], "squad_reply").size(), 1);  // not deleted
    EXPECT_TRUE(all(notes(feed)[7], "squad_edited_mark").isEmpty());
    // Still usable: a note can be sent and the next refresh shows the server's notes.
    one<QLineEdit>(feed, "squad_composer_entry")->setText("still works");
    click_and_wait(feed, button(feed, "squad_send"));
    // The script was used up by the first listing, so this one comes from the server's real notes.
    EXPECT_EQ(texts(feed, "squad_note_body"), (QStringList{"still works", "seed"}));
}

TEST_F(SquadFeedTest, AServerAnswering500ToEverythingShowsErrorsAndRecovers) {
    const json squad = make_squad(alice, "Night Raiders");
    detected_game = "Hades";
    SquadFeed* feed = open_feed(alice);
    ASSERT_TRUE(server().queue({{"method", "GET"},
                                {"path", "/squad/mine"},
                                {"status", 500},
                                {"body", {{"detail", "Database on fire"}}}}));
    refresh(feed);
    // The server's detail text is shown when the error body has one.
    EXPECT_EQ(feed->status_text()->text(), "Error: Database on fire");
    EXPECT_TRUE(feed->status_refresh_button()->isEnabled());
    EXPECT_EQ(feed->content_area()->findChildren<QWidget*>().size(), 0);
    ASSERT_TRUE(server().queue(
        {{"method", "GET"}, {"path", "/squad/mine"}, {"status", 500}, {"body", "<html>"}}));
    refresh(feed);
    // A body that is not a JSON object offers no detail, so the status code is shown instead.
    EXPECT_EQ(feed->status_text()->text(), "Error: HTTP 500");
    // The status row's own button brings the feed back.
    click_and_wait(feed, feed->status_refresh_button());
    ASSERT_NE(one(feed, "squad_summary"), nullptr);
    EXPECT_TRUE(feed->status_row()->isHidden());

    // A failed send keeps the typed text; a failed reaction refreshes and still shows why.
    ASSERT_TRUE(server().queue({{"method", "POST"},
                                {"path", "/squad/notes"},
                                {"status", 500},
                                {"body", {{"detail", "No notes today"}}}}));
    auto* entry = one<QLineEdit>(feed, "squad_composer_entry");
    entry->setText("keep me");
    // Not followed by a wait for a delivery, because a failed send does not rebuild the feed. That
    // is also why entry can still be read below.
    button(feed, "squad_send")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return feed->status_text()->text() == "Error: No notes today"; }, 20000));
    EXPECT_EQ(entry->text(), "keep me");
    // Posted past the feed so that there is a note to react to; the refresh brings it in.
    post(alice, id_of(squad), "a note", "Hades");
    refresh(feed);
    // The path holds the note's id, which is known only once the note is drawn, so this script has
    // to follow the refresh above.
    ASSERT_TRUE(server().queue(
        {{"method", "POST"},
         {"path", "/squad/" + std::to_string(id_of(squad)) + "/notes/" +
                      std::to_string(notes(feed)[0]->property("note_id").toLongLong()) + "/react"},
         {"status", 500},
         {"body", {{"detail", "No reactions"}}}}));
    // Setting the id directly has the effect of the add button: the next refresh draws the picker
    // open under this note.
    alice.compose.reacting_note_id = notes(feed)[0]->property("note_id").toLongLong();
    refresh(feed);
    click_and_wait(feed, all<QAbstractButton>(feed, "squad_palette_emoji").front());
    EXPECT_EQ(feed->status_text()->text(), "Error: No reactions");
    // The picker closes even though the reaction failed, and the refresh that follows must not
    // wipe out the error text.
    EXPECT_FALSE(alice.compose.reacting_note_id.has_value());
    EXPECT_NE(one(feed, "squad_summary"), nullptr);
}

TEST_F(SquadFeedTest, TheHeartbeatGoesOutForTheSelectedSquadWhileTheSectionIsShown) {
    const json squad = make_squad(alice, "Night Raiders");
    SquadFeedContext ctx = context_for(alice);
    // Short times, so that several rounds fit easily into the waits below.
    ctx.heartbeat_delay_ms = 50;
    ctx.heartbeat_interval_ms = 100;
    SquadFeed* feed = open_feed(ctx);
    const std::string path = "/squad/" + std::to_string(id_of(squad)) + "/presence/heartbeat";
    // Two requests are needed to show that the heartbeat repeats; one could be the delayed first
    // one alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().request_log(path).size() >= 2; }, 20000));
    // Hidden, it sends none; the loop goes on and resumes when shown.
    feed->window()->hide();
    // A heartbeat sent just before hiding may still be on its way. It has to arrive before the
    // count is taken, or it would look like one sent while hidden.
    ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 20000));
    const std::size_t sent = server().request_log(path).size();
    const int ticks = feed->heartbeat_ticks();
    // Ticks count rounds of the loop, not requests. Three more of them show that the loop is
    // running, so an unchanged request count means that it chose not to send.
    ASSERT_TRUE(QTest::qWaitFor([&] { return feed->heartbeat_ticks() >= ticks + 3; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 20000));
    EXPECT_EQ(server().request_log(path).size(), sent);
    feed->window()->show();
    // Showing the window is enough to resume; nothing restarts the loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().request_log(path).size() > sent; }, 20000));
}

}  // namespace
}  // namespace corvale::test
