// Squad membership, creator rights, notes, reactions, presence and unread counts.
#include "server_test_base.h"

namespace devserver_test {
namespace {

// Exercises the squad routes as three people: the owner who created the squad, a member who joined
// by invite code, and an outsider. SetUp builds that squad through the public routes before each
// test, so every test starts with two members and no notes. Tests then act under one token and
// often read back under another, because rights, unread counts and reaction flags depend on who
// asks. Time-based rules are tested by moving the server's clock.
class SquadsTest : public ServerTest {
  protected:
    void SetUp() override {
        // Must come first: it empties the server and would wipe out accounts made before it.
        ServerTest::SetUp();
        owner_ = account("owner");
        member_ = account("member");
        outsider_ = account("outsider");
        auto created = call("POST", "/squad/create", {{"name", "Raid Night"}}, owner_);
        ASSERT_EQ(created.status, 200) << created.body;
        squad_ = created.json();
        // Holds the path prefix "/squad/<number>", not a bare id, so routes are built by appending
        // to it.
        id_ = "/squad/" + std::to_string(squad_["id"].get<int64_t>());
        auto joined =
            call("POST", "/squad/join", {{"invite_code", squad_["invite_code"]}}, member_);
        ASSERT_EQ(joined.status, 200) << joined.body;
    }
    // Returns the new note's id, or 0 if the reply has none. The status check is EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    int64_t post(const std::string& token, const std::string& text,
                 const std::string& game = "Hades") {
        auto r = call("POST", "/squad/notes",
                      {{"squad_id", squad_["id"]}, {"text", text}, {"game_name", game}}, token);
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json().value("id", int64_t{0});
    }
    int64_t user_id(const std::string& token) {
        return server().get("/entitlements/me", token).json()["user_id"];
    }

    std::string owner_, member_, outsider_;
    json squad_;
    std::string id_;
};

TEST_F(SquadsTest, CreateAndJoinGiveTheSquadDocument) {
    std::string code = squad_["invite_code"];
    // Nine characters with a dash at index 4: two groups of four.
    EXPECT_EQ(code.size(), 9u);
    EXPECT_EQ(code[4], '-');
    EXPECT_EQ(squad_["is_creator"], true);
    auto mine = server().get("/squad/mine", member_).json();
    ASSERT_EQ(mine.size(), 1u);
    // is_creator at the top level describes the person asking, so it was true for the owner above
    // and is false here. Inside the members list it describes that member.
    EXPECT_EQ(mine[0]["is_creator"], false);
    ASSERT_EQ(mine[0]["members"].size(), 2u);
    EXPECT_EQ(mine[0]["members"][0]["is_creator"], true);
    EXPECT_EQ(server().get("/squad/mine", outsider_).json(), json::array());
    // Nine z's between blanks match no squad's code, and the answer is "not found" rather than a
    // validation error.
    auto lower = call("POST", "/squad/join",
                      {{"invite_code", " " + std::string(code.size(), 'z') + " "}}, outsider_);
    EXPECT_EQ(lower.status, 404);
}

TEST_F(SquadsTest, NonMembersGet403OnEverySquadRoute) {
    // A real note is needed so that the edit, delete and reaction routes below are refused for
    // lack of membership and not because the note is missing.
    int64_t note = post(owner_, "hello");
    std::string n = id_ + "/notes/" + std::to_string(note);
    struct Route {
        const char* method;
        std::string path;
        json body;
    };
    // Bodies are valid for their routes where one is needed, so that a 403 is about the caller.
    // The list includes deleting the squad and leaving it.
    std::vector<Route> routes = {
        {"GET", id_ + "/notes", nullptr},
        {"GET", id_ + "/games", nullptr},
        {"GET", id_ + "/game-sections", nullptr},
        {"POST", id_ + "/game-sections", {{"game_name", "X"}}},
        {"POST", id_ + "/game-sections/leave", {{"game_name", "X"}}},
        {"DELETE", id_ + "/game-sections/by-name", {{"game_name", "Hades"}}},
        {"PATCH", n, {{"text", "mine now"}}},
        {"DELETE", n, nullptr},
        {"POST", n + "/react", {{"emoji", "👍"}}},
        {"POST", id_ + "/presence/heartbeat", nullptr},
        {"GET", id_ + "/presence", nullptr},
        {"GET", id_ + "/unread", nullptr},
        {"POST", id_ + "/read", nullptr},
        {"GET", id_ + "/codices", nullptr},
        {"DELETE", id_, nullptr},
        {"POST", "/squad/leave/" + std::to_string(squad_["id"].get<int64_t>()), nullptr},
        {"POST",
         "/squad/notes",
         {{"squad_id", squad_["id"]}, {"text", "sneaky"}, {"game_name", ""}}},
    };
    for (const auto& r : routes) {
        auto reply = call(r.method, r.path, r.body, outsider_);
        EXPECT_EQ(reply.status, 403) << r.method << " " << r.path << " " << reply.body;
        EXPECT_TRUE(reply.json()["detail"].is_string()) << r.path;
    }
    // Reading the note back as the owner shows that the refused edit and deletes changed nothing.
    EXPECT_EQ(server().get(id_ + "/notes", owner_).json()[0]["text"], "hello");
    // A squad that does not exist gives 404 even to someone who belongs to no squad.
    EXPECT_EQ(server().get("/squad/999999/notes", outsider_).status, 404);
}

TEST_F(SquadsTest, OnlyTheCreatorRemovesMembersAndDeletes) {
    std::string member_path = id_ + "/members/" + std::to_string(user_id(member_));
    std::string owner_path = id_ + "/members/" + std::to_string(user_id(owner_));
    EXPECT_EQ(call("DELETE", owner_path, nullptr, member_).status, 403);
    EXPECT_EQ(call("DELETE", id_, nullptr, member_).status, 403);
    EXPECT_EQ(call("POST", id_ + "/game-sections", {{"game_name", "Hades"}}, member_).status, 403);
    // The creator has the right to remove members but cannot remove themselves, so this is a bad
    // request (400) and not a refusal (403).
    EXPECT_EQ(call("DELETE", owner_path, nullptr, owner_).status, 400);
    EXPECT_EQ(call("DELETE", member_path, nullptr, owner_).status, 200);
    EXPECT_EQ(server().get(id_ + "/notes", member_).status, 403) << "removed members lose access";
    // The member is already gone, so a repeated removal finds nobody.
    EXPECT_EQ(call("DELETE", member_path, nullptr, owner_).status, 404);
}

TEST_F(SquadsTest, DeletingASquadCascades) {
    // The squad gets a note and a shared codex first, so that its deletion has something to take
    // along.
    post(member_, "note");
    ASSERT_EQ(
        call("POST", "/squad/codices",
             {{"squad_id", squad_["id"]}, {"wiki", {{"game", "Hades"}, {"pages", json::array()}}}},
             member_)
            .status,
        200);
    ASSERT_EQ(call("DELETE", id_, nullptr, owner_).status, 200);
    EXPECT_EQ(server().get("/squad/mine", member_).json(), json::array());
    // 404 and not 403: the squad itself is gone, so membership no longer comes into it.
    EXPECT_EQ(server().get(id_ + "/notes", member_).status, 404);
    EXPECT_EQ(server().get(id_ + "/codices", owner_).status, 404);
}

TEST_F(SquadsTest, NotesRepliesEditsAndSoftDeletes) {
    // 155 characters, long enough to force the reply preview to be shortened.
    int64_t first = post(owner_, std::string(150, 'a') + " tail");
    auto reply =
        call("POST", "/squad/notes",
             {{"squad_id", squad_["id"]},
              {"text", "answer"},
              {"game_name", "Hades"},
              {"reply_to_note_id", first},
              {"attachment",
               {{"kind", "chat"}, {"question", "q"}, {"answer", "a"}, {"sources", json::array()}}}},
             member_);
    ASSERT_EQ(reply.status, 200) << reply.body;
    int64_t second = reply.json()["id"];
    // A note for another game, which the filtered list below must leave out.
    post(member_, "elsewhere", "Elden Ring");

    // Newest first: the feed shows the first ten.
    auto hades = server().get(id_ + "/notes?game_name=hades", owner_).json();
    ASSERT_EQ(hades.size(), 2u);
    EXPECT_EQ(hades[0]["id"], second);
    EXPECT_EQ(hades[1]["id"], first);
    EXPECT_EQ(hades[0]["reply_to_note_id"], first);
    // The first note was written by the owner, so the name stored with the reply must equal that
    // note's author.
    EXPECT_EQ(hades[0]["reply_author_display_name"], hades[1]["author_display_name"]);
    std::string preview = hades[0]["reply_preview"];
    // The preview is cut to 140 characters: 139 from the note plus the ellipsis, which is one
    // character but three bytes in UTF-8.
    EXPECT_EQ(preview, std::string(139, 'a') + "…");
    EXPECT_EQ(hades[0]["attachment"]["kind"], "chat");
    EXPECT_EQ(server().get(id_ + "/notes?attachment_kind=chat", owner_).json().size(), 1u);
    EXPECT_EQ(server().get(id_ + "/notes", owner_).json().size(), 3u);

    std::string path = id_ + "/notes/" + std::to_string(second);
    // The owner created the squad, yet that gives no right to change another member's words.
    EXPECT_EQ(call("PATCH", path, {{"text", "hijack"}}, owner_).status, 403)
        << "only the author edits";
    auto edited = call("PATCH", path, {{"text", "better answer"}}, member_);
    ASSERT_EQ(edited.status, 200);
    EXPECT_EQ(edited.json()["text"], "better answer");
    EXPECT_TRUE(edited.json()["edited_at"].is_string());

    EXPECT_EQ(call("DELETE", path, nullptr, member_).status, 200);
    auto after = server().get(id_ + "/notes?game_name=Hades", owner_).json();
    // The note keeps its place so that the thread stays whole, but its text and attachment are
    // blanked.
    ASSERT_EQ(after.size(), 2u) << "a deleted note stays in the list";
    EXPECT_EQ(after[0]["deleted"], true);
    EXPECT_EQ(after[0]["text"], "");
    EXPECT_TRUE(after[0]["attachment"].is_null());
}

TEST_F(SquadsTest, NoteInputIsChecked) {
    json base{{"squad_id", squad_["id"]}, {"text", "x"}, {"game_name", "Hades"}};
    struct Case {
        const char* why;
        json patch;
        int status;
    };
    // Each patch changes one field of a valid note. Wrong shapes give 422, references to things
    // that do not exist give 404, and the last two are accepted.
    std::vector<Case> cases = {
        {"empty text", {{"text", "  "}}, 422},
        {"text too long", {{"text", std::string(4001, 'x')}}, 422},
        {"text wrong type", {{"text", 5}}, 422},
        {"squad id as text", {{"squad_id", "1"}}, 422},
        {"unknown attachment", {{"attachment", {{"kind", "virus"}}}}, 422},
        {"image without data", {{"attachment", {{"kind", "image"}}}}, 422},
        {"reply to a missing note", {{"reply_to_note_id", 424242}}, 404},
        {"squad that does not exist", {{"squad_id", 424242}}, 404},
        {"reply 0 means none", {{"reply_to_note_id", 0}}, 200},
        {"sql in text", {{"text", "'); DELETE FROM notes; --"}}, 200},
    };
    for (const auto& c : cases) {
        json body = base;
        // update replaces whole top-level keys and leaves the other fields of the valid note as
        // they were.
        body.update(c.patch);
        auto r = call("POST", "/squad/notes", body, member_);
        EXPECT_EQ(r.status, c.status) << c.why << ": " << r.body;
        if (c.status != 200) {
            EXPECT_FALSE(r.json()["detail"].is_null()) << c.why;
        }
    }
    auto notes = server().get(id_ + "/notes", member_).json();
    // Only the two accepted cases may have stored a note; a refused one must leave nothing behind.
    ASSERT_EQ(notes.size(), 2u);
    // Newest first, so the last case is at the top. Its text is stored unchanged as plain data,
    // and the note before it still exists.
    EXPECT_EQ(notes[0]["text"], "'); DELETE FROM notes; --");

    // A note of another squad cannot be the target of a reply, an edit or a reaction here.
    auto other = call("POST", "/squad/create", {{"name", "Other"}}, outsider_).json();
    auto foreign =
        call("POST", "/squad/notes",
             {{"squad_id", other["id"]}, {"text", "private"}, {"game_name", ""}}, outsider_)
            .json()["id"];
    json reply = base;
    reply["reply_to_note_id"] = foreign;
    EXPECT_EQ(call("POST", "/squad/notes", reply, member_).status, 404);
    // Joins this squad's path to the other squad's note id. The owner has every right in this
    // squad, so a 404 shows that the note is looked up within the squad and not by id alone.
    std::string foreign_path = id_ + "/notes/" + std::to_string(foreign.get<int64_t>());
    EXPECT_EQ(call("POST", foreign_path + "/react", {{"emoji", "👍"}}, owner_).status, 404);
    EXPECT_EQ(call("DELETE", foreign_path, nullptr, owner_).status, 404);
}

TEST_F(SquadsTest, ReactionsToggleAndSummarise) {
    int64_t note = post(owner_, "gg");
    std::string path = id_ + "/notes/" + std::to_string(note) + "/react";
    EXPECT_EQ(call("POST", path, {{"emoji", "👍"}}, owner_).status, 200);
    // The reply is the note's full reaction summary as the caller sees it: one entry per emoji,
    // with a count.
    auto both = call("POST", path, {{"emoji", "👍"}}, member_).json();
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(both[0]["count"], 2);
    EXPECT_EQ(both[0]["reacted_by_me"], true);
    call("POST", path, {{"emoji", "🔥"}}, member_);
    // Sending the same emoji again takes it back. The count falls from 2 to 1 and reacted_by_me is
    // false, since the remaining one is the member's.
    auto toggled = call("POST", path, {{"emoji", "👍"}}, owner_).json();
    ASSERT_EQ(toggled.size(), 2u);
    EXPECT_EQ(toggled[0], (json{{"emoji", "👍"}, {"count", 1}, {"reacted_by_me", false}}));
    EXPECT_EQ(toggled[1]["emoji"], "🔥");
    auto listed = server().get(id_ + "/notes", member_).json()[0]["reactions"];
    // The same reaction seen by the member, who still has it.
    EXPECT_EQ(listed[0]["reacted_by_me"], true);
    // An emoji outside the accepted set is refused, as is a value that is not text.
    EXPECT_EQ(call("POST", path, {{"emoji", "🦄"}}, owner_).status, 422);
    EXPECT_EQ(call("POST", path, {{"emoji", 1}}, owner_).status, 422);
}

TEST_F(SquadsTest, UnreadCountsOthersNotesSinceMarkRead) {
    EXPECT_EQ(server().get(id_ + "/unread", member_).json()["count"], 0);
    post(owner_, "one");
    post(owner_, "two");
    post(member_, "my own");
    // Three notes were posted, but a person's own never count: the member has two unread and the
    // owner one.
    EXPECT_EQ(server().get(id_ + "/unread", member_).json()["count"], 2);
    EXPECT_EQ(server().get(id_ + "/unread", owner_).json()["count"], 1);
    ASSERT_EQ(call("POST", id_ + "/read", nullptr, member_).status, 200);
    EXPECT_EQ(server().get(id_ + "/unread", member_).json()["count"], 0);
    post(owner_, "three");
    // Marking as read moves the starting point, so only the note posted after it counts.
    EXPECT_EQ(server().get(id_ + "/unread", member_).json()["count"], 1);
}

TEST_F(SquadsTest, PresenceExpiresAfterItsTimeToLive) {
    ASSERT_EQ(call("POST", id_ + "/presence/heartbeat", nullptr, member_).status, 200);
    auto online = server().get(id_ + "/presence", owner_).json()["online_display_names"];
    // Only the member sent a heartbeat. The owner is reading the list, which does not make them
    // online.
    ASSERT_EQ(online.size(), 1u);
    EXPECT_EQ(online[0], server().get("/entitlements/me", member_).json()["display_name"]);
    ASSERT_TRUE(server().advance_clock(60));
    EXPECT_EQ(server().get(id_ + "/presence", owner_).json()["online_display_names"].size(), 1u);
    // The clock moves are added up: still online 60 seconds after the heartbeat, gone at 91.
    ASSERT_TRUE(server().advance_clock(31));
    EXPECT_EQ(server().get(id_ + "/presence", owner_).json()["online_display_names"],
              json::array());
}

TEST_F(SquadsTest, GameSectionsAddLeaveAndDeleteByName) {
    ASSERT_EQ(call("POST", id_ + "/game-sections", {{"game_name", "Hades"}}, owner_).status, 200);
    // "hades" and "Hades" are the same section, so the second one conflicts.
    EXPECT_EQ(call("POST", id_ + "/game-sections", {{"game_name", "hades"}}, owner_).status, 409);
    post(member_, "tip", "Hades");
    post(member_, "tip", "Elden Ring");
    auto sections = server().get(id_ + "/game-sections", member_).json()["sections"];
    // A note for a game does not create a section, so Elden Ring has none, though the games list
    // below counts it.
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0]["note_count"], 1);
    EXPECT_EQ(server().get(id_ + "/games", member_).json()["games"].size(), 2u);

    ASSERT_EQ(call("POST", id_ + "/game-sections/leave", {{"game_name", "Hades"}}, member_).status,
              200);
    // Leaving hides the section from this member alone; the owner still sees it.
    EXPECT_EQ(server().get(id_ + "/game-sections", member_).json()["sections"], json::array());
    EXPECT_EQ(server().get(id_ + "/game-sections", owner_).json()["sections"].size(), 1u);
    // Posting a note for the game brings the member back into its section.
    post(member_, "back again", "Hades");
    EXPECT_EQ(server().get(id_ + "/game-sections", member_).json()["sections"].size(), 1u);

    // Works for a game that has notes but no section, and removes its notes too: the one Elden
    // Ring tip.
    auto gone =
        call("DELETE", id_ + "/game-sections/by-name", {{"game_name", "Elden Ring"}}, owner_);
    ASSERT_EQ(gone.status, 200) << gone.body;
    EXPECT_EQ(gone.json()["deleted_notes"], 1);
    EXPECT_EQ(server().get(id_ + "/games", owner_).json()["games"], json::array({"Hades"}));
    // The id was read before the member left and returned, and it still names the same section.
    int64_t section_id = sections[0]["id"];
    EXPECT_EQ(call("DELETE", id_ + "/game-sections/" + std::to_string(section_id), nullptr, owner_)
                  .status,
              200);
    EXPECT_EQ(server().get(id_ + "/game-sections", owner_).json()["sections"], json::array());
}

TEST_F(SquadsTest, SharedCodexIsReplacedOnReshare) {
    // A has a section, B is marked written but has none, and C is not written. D, added before the
    // second share, has a section.
    json pages =
        json::array({{{"title", "A"}, {"written", true}, {"sections", {{{"heading", "x"}}}}},
                     {{"title", "B"}, {"written", true}, {"sections", json::array()}},
                     {{"title", "C"}, {"written", false}}});
    auto first = call("POST", "/squad/codices",
                      {{"squad_id", squad_["id"]}, {"wiki", {{"game", "Hades"}, {"pages", pages}}}},
                      member_);
    ASSERT_EQ(first.status, 200) << first.body;
    pages.push_back({{"title", "D"}, {"written", true}, {"sections", {{{"heading", "y"}}}}});
    // The game is spelled "hades" this time and must still replace the "Hades" copy. The marker
    // tells the two versions apart.
    auto second = call("POST", "/squad/codices",
                       {{"squad_id", squad_["id"]},
                        {"wiki", {{"game", "hades"}, {"pages", pages}, {"marker", 2}}}},
                       owner_);
    ASSERT_EQ(second.status, 200);

    auto list = server().get(id_ + "/codices", member_).json();
    ASSERT_EQ(list.size(), 1u) << "one shared copy per squad and game";
    EXPECT_EQ(list[0]["page_count"], 4);
    // A and D count. B does not, because a written page with no sections is treated as unwritten.
    EXPECT_EQ(list[0]["written_count"], 2);
    // The list leaves out the wiki itself; it comes only when a single codex is fetched.
    EXPECT_FALSE(list[0].contains("wiki"));
    EXPECT_EQ(list[0]["shared_by_display_name"],
              server().get("/entitlements/me", owner_).json()["display_name"]);

    std::string one = id_ + "/codices/" + std::to_string(list[0]["id"].get<int64_t>());
    auto full = server().get(one, member_).json();
    EXPECT_EQ(full["wiki"]["marker"], 2);
    EXPECT_EQ(server().get(one, outsider_).status, 403);
    EXPECT_EQ(call("POST", "/squad/codices", {{"squad_id", squad_["id"]}, {"wiki", {{"game", ""}}}},
                   member_)
                  .status,
              422);
    // The member shared the first copy, but the owner's reshare made the owner the sharer, so the
    // member has lost the right to delete it.
    EXPECT_EQ(call("DELETE", one, nullptr, member_).status, 403) << "neither sharer nor creator";
    EXPECT_EQ(call("DELETE", one, nullptr, owner_).status, 200);
    EXPECT_EQ(server().get(id_ + "/codices", member_).json(), json::array());
}

}  // namespace
}  // namespace devserver_test
