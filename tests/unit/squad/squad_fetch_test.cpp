// One refresh of the Squad feed against a private development backend.
#include "core/squad/squad_fetch.h"

#include <gtest/gtest.h>

#include "../services/client_fixture.h"
#include "core/codex/codex_share_client.h"
#include "core/squad/squad_client.h"

namespace corvale {
namespace {

// Adds short helpers to the shared server fixture: make_squad prepares real data, script queues a
// reply for one method and path, and fetch runs a refresh with the fixture's context.
class SquadFetchTest : public DevServerTest {
  protected:
    long long make_squad(const std::string& name) {
        const SquadResult r = SquadClient(ctx_).create_squad(name);
        EXPECT_TRUE(r.ok());
        return r.data->value("id", 0LL);
    }
    void script(const std::string& method, const std::string& path, int status,
                const nlohmann::json& body) {
        // A fatal failure here leaves only this helper, not the test that called it, but the test
        // is still marked as failed.
        ASSERT_TRUE(server().queue(
            {{"method", method}, {"path", path}, {"status", status}, {"body", body}}));
    }
    SquadFetchResult fetch(SquadFetchRequest request = {}) {
        return fetch_squad_feed(ctx_, request);
    }
};

TEST_F(SquadFetchTest, NoSquadsIsAnEmptyResultNotAnError) {
    const SquadFetchResult r = fetch();
    // Having no squads is a normal state: no error, an empty list and a null selected squad.
    EXPECT_FALSE(r.error.has_value());
    EXPECT_TRUE(r.squads.empty());
    EXPECT_TRUE(r.selected_squad.is_null());
    EXPECT_TRUE(log("/squad/notes").empty());
}

TEST_F(SquadFetchTest, PicksTheSelectedSquadAndListsNotesOfTheChosenGameAfterTheOtherCalls) {
    const long long first = make_squad("First");
    const long long second = make_squad("Second");
    SquadClient client(ctx_);
    ASSERT_TRUE(client.add_note(second, "boss", "Hades").ok());
    ASSERT_TRUE(client.add_note(second, "rings", "Elden Ring").ok());
    ApiContext api = ctx_;
    // The spaces around Apex are deliberate: the menu below must show the name trimmed.
    ASSERT_TRUE(
        codex::share_codex(second, {{"game", " Apex "}, {"pages", json::array()}}, api).ok());
    ASSERT_TRUE(server().clear_request_log());

    SquadFetchRequest request;
    // The selection is kept as text while the server's ids are integers, so the fetch has to match
    // the two forms.
    request.selected_squad_id = std::to_string(second);
    request.notes_game = "Hades";
    request.detected_game = "Zelda";
    SquadFetchResult r = fetch(request);
    ASSERT_FALSE(r.error.has_value());
    EXPECT_EQ(r.selected_squad.value("id", 0LL), second);
    // The menu joins three sources in sorted order: Apex from the codex, Elden Ring and Hades from
    // the notes, and Zelda from the detected game.
    EXPECT_EQ(r.game_entries, (std::vector<std::string>{"Apex", "Elden Ring", "Hades", "Zelda"}));
    EXPECT_EQ(r.notes_game, "Hades");
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0]["text"], "boss");
    EXPECT_EQ(r.codices.size(), 1u);
    // The notes call comes after the four others.
    const nlohmann::json all = log();
    ASSERT_FALSE(all.empty());
    // Listing has to wait, because the game to list is chosen from a menu built out of the earlier
    // replies.
    EXPECT_EQ(all.back()["path"], "/squad/" + std::to_string(second) + "/notes");
    EXPECT_EQ(all.size(), 6u);  // mine, four in parallel, notes

    // An id no longer in the list: the first squad; a remembered game not in the menu: its first.
    request.selected_squad_id = "424242";
    request.notes_game = "Gone";
    request.detected_game = "";
    r = fetch(request);
    EXPECT_EQ(r.selected_squad.value("id", 0LL), first);
    // The first squad has no notes or codices and no game is detected, so the menu is empty and
    // there is no game to fall back on.
    EXPECT_TRUE(r.game_entries.empty());
    EXPECT_EQ(r.notes_game, "");
    EXPECT_TRUE(r.notes.empty());
}

TEST_F(SquadFetchTest, FailuresOfTheOtherCallsGiveEmptyValues) {
    const long long id = make_squad("Squad");
    ASSERT_TRUE(SquadClient(ctx_).add_note(id, "note", "Hades").ok());
    const std::string base = "/squad/" + std::to_string(id);
    // Four ways to fail: two error statuses, then two 200 replies whose values have the wrong
    // type. The count "7" is a string and must give 0, not 7.
    script("GET", base + "/codices", 500, {{"detail", "x"}});
    script("GET", base + "/games", 502, "<html>");
    script("GET", base + "/presence", 200, {{"online_display_names", "not a list"}});
    script("GET", base + "/unread", 200, {{"count", "7"}});
    SquadFetchRequest request;
    request.detected_game = "Hades";
    const SquadFetchResult r = fetch(request);
    ASSERT_FALSE(r.error.has_value());
    EXPECT_TRUE(r.codices.empty());
    // The detected game needs no reply from the server, so the menu still offers Hades and its
    // note is still listed.
    EXPECT_EQ(r.game_entries, std::vector<std::string>{"Hades"});
    EXPECT_TRUE(r.online.empty());
    EXPECT_EQ(r.unread, 0);
    EXPECT_EQ(r.notes.size(), 1u);
    // A failed notes call: no notes.
    script("GET", base + "/notes", 500, {{"detail", "x"}});
    EXPECT_TRUE(fetch(request).notes.empty());
}

TEST_F(SquadFetchTest, AFailedSquadListIsTheErrorShown) {
    // Without the list of squads nothing else can be shown, so this failure, unlike those of the
    // other calls, fills the error field with the server's text.
    script("GET", "/squad/mine", 503, {{"detail", "Maintenance"}});
    EXPECT_EQ(fetch().error, "Maintenance");
    script("GET", "/squad/mine", 200, "not json");
    EXPECT_TRUE(fetch().error.has_value());
    // Uses a local port where no server is expected, so the connection fails and the transport's
    // text must reach the caller.
    const SquadFetchResult unreachable =
        fetch_squad_feed(ApiContext{"http://127.0.0.1:9", session_.get()}, {});
    ASSERT_TRUE(unreachable.error.has_value());
    EXPECT_NE(unreachable.error->find("Could not reach"), std::string::npos);
}

}  // namespace
}  // namespace corvale
