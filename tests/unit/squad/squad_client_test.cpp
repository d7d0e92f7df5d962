/*
 * Exercises SquadClient over HTTP against a development server that is started afresh for each
 * test. The fixture signs up two accounts, alice and bob, and shared_squad puts both into one
 * squad, so a test can act as one player and check what the other sees. Results arrive as a
 * SquadResult holding either data or an error text, and Ok checks that state before a test reads
 * the data. Where the request itself matters, a test reads it back from the server's log; where a
 * failure or a delay is needed, it queues a scripted reply first. The time-out tests wait in real
 * time and take many seconds.
 */
#include "core/squad/squad_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "../../support/devserver_fixture.h"
#include "../../support/temp_dir.h"

namespace corvale {
namespace {

using testing::DevServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::TempDir;

const std::string FIRE = "\xF0\x9F\x94\xA5";  // 🔥
const std::string EYES = "\xF0\x9F\x91\x80";  // 👀
// Two right-to-left words with a space between them, spelled as UTF-8 bytes. Every letter takes
// two bytes, so the name shows up any code that handles text byte by byte or leaves it unencoded
// in a query.
const std::string RTL_NAME = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";

// One signed-in player: their own token holder and a client bound to it.
struct Player {
    // Declared before client because client holds a raw pointer to this session; members are
    // destroyed in reverse order, so the session outlives it. Moving a Player moves only the
    // unique_ptr, so that pointer stays valid.
    std::unique_ptr<AuthSession> session;
    std::unique_ptr<SquadClient> client;
    std::string display_name;
    SquadId user_id = 0;
    // Lets tests write alice->my_squads() for the client's calls while alice.user_id still reads
    // the player's own fields. The pointer is to const, so only const methods of SquadClient can
    // be reached this way.
    const SquadClient* operator->() const { return client.get(); }
};

// Callers should compare the result without regard to order, since the order of the keys follows
// the json type and not the request as it was sent.
std::vector<std::string> keys_of(const nlohmann::json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    return keys;
}

class SquadClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // server that did not start.
        ASSERT_TRUE(server.start()) << server.last_error();
        alice = sign_up("alice@example.com");
        bob = sign_up("bob@example.com");
    }

    // Creates the account directly on the server, stores the token in a new session and only then
    // builds the client on that session. The checks in here are EXPECT because ASSERT needs a
    // function that returns void.
    Player sign_up(const std::string& email) {
        Player player;
        const std::string token = server.create_account(email, "correct horse battery");
        EXPECT_FALSE(token.empty()) << "sign-up failed for " << email;
        // The email is part of the file name, so alice and bob keep separate token files in the
        // shared directory and neither overwrites the other's sign-in.
        player.session = std::make_unique<AuthSession>(dir / (email + ".token.json"));
        player.session->store_token(token);
        player.client =
            std::make_unique<SquadClient>(ApiContext{server.base_url(), player.session.get()});
        // The profile is fetched with the raw token and not through SquadClient, so the expected
        // name and id do not depend on the class under test. A missing field falls back to an
        // empty name or to 0.
        const nlohmann::json me = server.get("/entitlements/me", token).json();
        player.display_name = me.value("display_name", "");
        player.user_id = me.value("user_id", 0);
        return player;
    }

    // A squad that alice created and bob joined.
    SquadId shared_squad() {
        // Alice is the creator and bob an ordinary member, and the tests on permissions rely on
        // these roles. The invite code from alice's reply is what lets bob in.
        const SquadResult created = alice->create_squad("Night Raiders");
        EXPECT_TRUE(created.ok()) << created.error.value_or("");
        const SquadResult joined = bob->join_squad(created.data->value("invite_code", ""));
        EXPECT_TRUE(joined.ok()) << joined.error.value_or("");
        return created.data->value("id", SquadId{0});
    }

    // The one logged request to `path`, or null.
    nlohmann::json last_request(const std::string& path) {
        // When the path was requested more than once, the last log entry is returned. Tests that
        // must see one particular call therefore clear the log first or use a path that no earlier
        // call had.
        const nlohmann::json log = server.request_log(path);
        return log.empty() ? nlohmann::json() : log.back();
    }

    // Declared first and so destroyed last: the players go first, then the server, and the
    // directory with the token files at the end.
    TempDir dir;
    DevServer server;
    Player alice;
    Player bob;
};

::testing::AssertionResult Ok(const SquadResult& result) {
    // Checks more than ok(): the data must be present and no error may be set beside it. Used
    // inside ASSERT_TRUE, it ends the test before a later line dereferences missing data. A
    // failure that prints (none) means a result without an error text was still incomplete.
    if (result.ok() && result.data.has_value() && !result.error)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "error: " << result.error.value_or("(none)");
}

TEST_F(SquadClientTest, CreateJoinAndListSquadsFromBothSides) {
    const SquadResult none = alice->my_squads();
    ASSERT_TRUE(Ok(none));
    EXPECT_EQ(*none.data, json::array());  // an empty array, not an absent value

    const SquadResult created = alice->create_squad("Night Raiders");
    ASSERT_TRUE(Ok(created));
    const json& squad = *created.data;
    EXPECT_EQ(squad["name"], "Night Raiders");
    EXPECT_EQ(squad["is_creator"], true);
    ASSERT_TRUE(squad["id"].is_number_integer());
    // Must be fatal, because get<std::string>() below throws when the value is not a string.
    ASSERT_TRUE(squad["invite_code"].is_string());

    // Invite codes are typed by people; the server accepts any case.
    std::string code = squad["invite_code"].get<std::string>();
    // The inner cast is needed because std::tolower is undefined for negative values, which a
    // plain char can hold. Digits and hyphens pass through unchanged.
    for (char& c : code)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const SquadResult joined = bob->join_squad(code);
    ASSERT_TRUE(Ok(joined));
    // Both players get the same squad id, but is_creator depends on who asks: true in alice's
    // reply, false in bob's.
    EXPECT_EQ((*joined.data)["id"], squad["id"]);
    EXPECT_EQ((*joined.data)["is_creator"], false);

    const SquadResult mine = bob->my_squads();
    ASSERT_TRUE(Ok(mine));
    // Fatal, since the next line indexes element 0.
    ASSERT_EQ(mine.data->size(), 1u);
    const json& members = (*mine.data)[0]["members"];
    ASSERT_EQ(members.size(), 2u);
    std::vector<std::string> names;
    for (const json& member : members)
        names.push_back(member.value("display_name", ""));
    EXPECT_THAT(names, ::testing::UnorderedElementsAre(alice.display_name, bob.display_name));

    // A refused call must leave data unset and carry a text that can be shown, not merely report
    // failure.
    const SquadResult wrong_code = bob->join_squad("ZZZZ-9999");
    EXPECT_FALSE(wrong_code.ok());
    EXPECT_FALSE(wrong_code.data.has_value());
    EXPECT_FALSE(wrong_code.error->empty());
}

TEST_F(SquadClientTest, NotesRepliesReactionsEditsAndDeletes) {
    const SquadId id = shared_squad();
    const SquadResult posted = alice->add_note(id, "Boss at the bridge " + FIRE, "Elden Ring");
    ASSERT_TRUE(Ok(posted));
    const SquadId note_id = posted.data->value("id", SquadId{0});

    // The fourth argument makes this note a reply to alice's. The server then adds the original
    // author's name and a preview of the original text, which are checked below.
    const SquadResult reply = bob->add_note(id, "On my way", "Elden Ring", note_id);
    ASSERT_TRUE(Ok(reply));
    const SquadId reply_id = reply.data->value("id", SquadId{0});

    const SquadResult notes = bob->list_notes(id, "Elden Ring");
    ASSERT_TRUE(Ok(notes));
    ASSERT_EQ(notes.data->size(), 2u);
    const json& replied = (*notes.data)[0];  // newest first
    EXPECT_EQ(replied["reply_to_note_id"], note_id);
    EXPECT_EQ(replied["reply_author_display_name"], alice.display_name);
    EXPECT_THAT(replied.value("reply_preview", ""), HasSubstr("Boss at the bridge"));

    // Reacting twice with the same emoji toggles it off again.
    ASSERT_TRUE(Ok(bob->react_to_note(id, note_id, FIRE)));
    ASSERT_TRUE(Ok(alice->react_to_note(id, note_id, FIRE)));
    // Index 1 is alice's original note, because bob's newer reply is at index 0. The reactions are
    // copied out, since the result that list_notes returns is gone at the end of this statement.
    json reactions = (*alice->list_notes(id, "Elden Ring").data)[1]["reactions"];
    ASSERT_EQ(reactions.size(), 1u);
    EXPECT_EQ(reactions[0]["emoji"], FIRE);
    // The same emoji from two players is merged into one entry with a count of 2, not listed
    // twice.
    EXPECT_EQ(reactions[0]["count"], 2);
    EXPECT_EQ(reactions[0]["reacted_by_me"], true);
    // Alice's second reaction takes back hers alone: the count drops from 2 to 1, bob's keeps the
    // entry alive, and reacted_by_me turns false because alice is the one asking.
    ASSERT_TRUE(Ok(alice->react_to_note(id, note_id, FIRE)));
    reactions = (*alice->list_notes(id, "Elden Ring").data)[1]["reactions"];
    ASSERT_EQ(reactions.size(), 1u);
    EXPECT_EQ(reactions[0]["count"], 1);
    EXPECT_EQ(reactions[0]["reacted_by_me"], false);

    ASSERT_TRUE(Ok(bob->edit_note(id, reply_id, "Here now")));
    // Being the squad's creator does not allow alice to edit bob's note. The text read back below
    // also shows that the refused edit changed nothing.
    const SquadResult not_author = alice->edit_note(id, reply_id, "Hijacked");
    EXPECT_FALSE(not_author.ok());
    EXPECT_FALSE(not_author.error->empty());
    json edited = (*alice->list_notes(id, "Elden Ring").data)[0];
    EXPECT_EQ(edited["text"], "Here now");
    EXPECT_TRUE(edited["edited_at"].is_string());

    ASSERT_TRUE(Ok(bob->delete_note(id, reply_id)));
    const json after = *alice->list_notes(id, "Elden Ring").data;
    ASSERT_EQ(after.size(), 2u);  // deleted notes stay, marked
    EXPECT_EQ(after[0]["deleted"], true);
}

TEST_F(SquadClientTest, PresenceAndUnreadCount) {
    const SquadId id = shared_squad();
    // A player counts as online after sending a heartbeat, so both must send one before the list
    // is read. In the parallel test further down, bob sends none and only alice is listed.
    ASSERT_TRUE(Ok(alice->send_presence_heartbeat(id)));
    ASSERT_TRUE(Ok(bob->send_presence_heartbeat(id)));
    const SquadResult online = alice->squad_presence(id);
    ASSERT_TRUE(Ok(online));
    EXPECT_THAT(*online.data,
                ::testing::UnorderedElementsAre(alice.display_name, bob.display_name));

    // Sets bob's starting point, so exactly the two notes alice adds next are unread: the count
    // goes to 2 and, after the second mark_read, back to 0.
    ASSERT_TRUE(Ok(bob->mark_read(id)));
    ASSERT_TRUE(Ok(alice->add_note(id, "one", "Dota 2")));
    ASSERT_TRUE(Ok(alice->add_note(id, "two", "Dota 2")));
    SquadResult unread = bob->unread_count(id);
    ASSERT_TRUE(Ok(unread));
    EXPECT_EQ(*unread.data, 2);
    ASSERT_TRUE(Ok(bob->mark_read(id)));
    unread = bob->unread_count(id);
    ASSERT_TRUE(Ok(unread));
    EXPECT_EQ(*unread.data, 0);
}

TEST_F(SquadClientTest, GameSectionsAndTheDeleteWithABody) {
    const SquadId id = shared_squad();
    ASSERT_TRUE(Ok(alice->add_note(id, "a", "Elden Ring")));
    ASSERT_TRUE(Ok(bob->add_note(id, "b", "Hades")));
    // This section has no notes, which separates the two lists below: squad_games leaves Dota 2
    // out, while squad_game_sections contains it.
    ASSERT_TRUE(Ok(alice->add_game_section(id, "Dota 2")));

    const SquadResult games = bob->squad_games(id);
    ASSERT_TRUE(Ok(games));
    EXPECT_THAT(*games.data, ::testing::UnorderedElementsAre("Elden Ring", "Hades"));
    const SquadResult sections = alice->squad_game_sections(id);
    ASSERT_TRUE(Ok(sections));
    ASSERT_TRUE(sections.data->is_array());
    std::vector<std::string> section_names;
    // Stays 0 if the section is not found; otherwise it holds the id needed for the delete by id
    // at the end of the test.
    SquadId dota_section = 0;
    for (const json& section : *sections.data) {
        section_names.push_back(section.value("game_name", ""));
        if (section.value("game_name", "") == "Dota 2")
            dota_section = section.value("id", SquadId{0});
    }
    EXPECT_THAT(section_names, ::testing::Contains("Dota 2"));

    // Only the creator may manage sections; the server's own words come back.
    const SquadResult refused = bob->add_game_section(id, "Tetris");
    EXPECT_FALSE(refused.ok());
    EXPECT_FALSE(refused.error->empty());

    // Bob leaves a section that holds his own note, and his list of games shrinks to Elden Ring.
    ASSERT_TRUE(Ok(bob->leave_game_section(id, "Hades")));
    EXPECT_THAT(*bob->squad_games(id).data, ElementsAre("Elden Ring"));

    server.clear_request_log();
    const std::string by_name = "/squad/" + std::to_string(id) + "/game-sections/by-name";
    // This call names the game in a JSON body on a DELETE request instead of putting an id in the
    // path, so the log is checked for both the method and the body.
    ASSERT_TRUE(Ok(alice->delete_populated_game_section(id, "Elden Ring")));
    const json request = last_request(by_name);
    EXPECT_EQ(request["method"], "DELETE");
    EXPECT_EQ(request["body"], json::parse(R"({"game_name": "Elden Ring"})"));
    // Deleting the section takes its notes with it. That differs from delete_note, after which the
    // note is still listed and marked as deleted.
    EXPECT_EQ(*alice->list_notes(id, "Elden Ring").data, json::array());

    // The section without notes is deleted by its id, which is the last part of the path.
    ASSERT_TRUE(Ok(alice->delete_game_section(id, dota_section)));
    EXPECT_EQ(last_request("/squad/" + std::to_string(id) + "/game-sections/" +
                           std::to_string(dota_section))["method"],
              "DELETE");
}

TEST_F(SquadClientTest, RemoveMemberLeaveAndDeleteSquad) {
    const SquadId id = shared_squad();
    // Members are removed by user id, not by name, which is why Player keeps the id from the
    // profile.
    ASSERT_TRUE(Ok(alice->remove_member(id, bob.user_id)));
    EXPECT_EQ(*bob->my_squads().data, json::array());
    // Once removed, bob is refused the notes, and the server's sentence must arrive word for word.
    const SquadResult outsider = bob->list_notes(id);
    EXPECT_FALSE(outsider.ok());
    EXPECT_EQ(*outsider.error, "You are not a member of this squad.");

    // Removal does not bar a player for good: the code read from alice's list lets bob back in, so
    // that leaving can be tested as well.
    const SquadResult again =
        bob->join_squad(alice->my_squads().data->at(0).value("invite_code", ""));
    ASSERT_TRUE(Ok(again));
    ASSERT_TRUE(Ok(bob->leave_squad(id)));
    EXPECT_EQ(*bob->my_squads().data, json::array());

    ASSERT_TRUE(Ok(alice->delete_squad(id)));
    EXPECT_EQ(*alice->my_squads().data, json::array());
    EXPECT_EQ(last_request("/squad/" + std::to_string(id))["method"], "DELETE");
}

TEST_F(SquadClientTest, ListNotesSendsOnlyNonEmptyQueryValuesEncoded) {
    const SquadId id = shared_squad();
    const std::string path = "/squad/" + std::to_string(id) + "/notes";
    // Collects characters that would change the request if sent raw: & and = split parameters, #
    // starts a fragment, + can be read as a space and % begins an escape. The right-to-left name
    // adds letters outside ASCII.
    const std::string odd_game = "Baldur's Gate 3 & Co/?#=+% " + RTL_NAME;
    ASSERT_TRUE(Ok(alice->add_note(id, "x", odd_game)));

    struct Case {
        std::string game;
        std::string kind;
        nlohmann::json expected_query;  // the log's (unordered) form
    };
    // An empty argument must leave its key out altogether instead of sending an empty value. With
    // no game and the kind build, the expected query holds attachment_kind and nothing else.
    const Case cases[] = {
        {"", "", nlohmann::json::object()},
        {"Elden Ring", "", {{"game_name", "Elden Ring"}}},
        {"", "build", {{"attachment_kind", "build"}}},
        {odd_game, "chat", {{"game_name", odd_game}, {"attachment_kind", "chat"}}},
    };
    for (const Case& c : cases) {
        // Every case requests the same path, so clearing the log ensures that the request read
        // below belongs to this case.
        server.clear_request_log();
        const SquadResult notes = alice->list_notes(id, c.game, c.kind);
        ASSERT_TRUE(Ok(notes)) << c.game;
        const json request = last_request(path);
        EXPECT_EQ(request["query"], c.expected_query) << c.game << " / " << c.kind;
    }
    // The encoded name reaches the server intact: the note of that game comes back.
    const SquadResult odd = alice->list_notes(id, odd_game);
    ASSERT_TRUE(Ok(odd));
    // One note was stored under this name, so a name damaged on the way would match nothing and
    // give an empty list.
    ASSERT_EQ(odd.data->size(), 1u);
    EXPECT_EQ((*odd.data)[0]["game_name"], odd_game);
}

TEST_F(SquadClientTest, AddNoteSendsExactlyTheGivenKeys) {
    const SquadId id = shared_squad();
    const json attachment = {
        {"kind", "chat"}, {"question", "q"}, {"answer", "a"}, {"sources", json::array()}};
    struct Case {
        // Optional, because 0 and absent differ: with 0 the key reply_to_note_id is sent, with
        // nullopt it is left out.
        std::optional<SquadId> reply_to;
        // An optional that holds a JSON null is treated like an empty one, so the second case
        // expects no attachment key.
        std::optional<json> attachment;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, {"squad_id", "text", "game_name"}},
        {std::nullopt, json(nullptr), {"squad_id", "text", "game_name"}},
        {0, std::nullopt, {"squad_id", "text", "game_name", "reply_to_note_id"}},
        {std::nullopt, attachment, {"squad_id", "text", "game_name", "attachment"}},
    };
    for (const Case& c : cases) {
        server.clear_request_log();
        alice->add_note(id, "hi", "", c.reply_to,
                        c.attachment);  // 0 may be refused; the body counts
        // Notes are posted to one common path and the squad's id travels in the body as an
        // integer, unlike listing, where the id is part of the path.
        const json body = last_request("/squad/notes")["body"];
        EXPECT_THAT(keys_of(body), ::testing::UnorderedElementsAreArray(c.keys));
        EXPECT_TRUE(body["squad_id"].is_number_integer());
        EXPECT_EQ(body["squad_id"], id);
        EXPECT_EQ(body["game_name"], "");  // sent also when empty
        // Tests whether a value is present, not whether it is nonzero, so the case with 0 does
        // enter this branch.
        if (c.reply_to) {
            EXPECT_EQ(body["reply_to_note_id"], 0);
        }
        if (c.attachment && !c.attachment->is_null()) {
            // Parsing the dumped text back into nlohmann::json discards the order in which the
            // attachment's keys were written, so the values are what counts.
            EXPECT_EQ(body["attachment"], nlohmann::json::parse(attachment.dump()));
        }
    }
}

TEST_F(SquadClientTest, FailingRepliesBecomeErrorTexts) {
    struct Case {
        std::string name;
        json script;
        std::string expected;
    };
    // The expected texts follow one order of choice. A non-empty detail string is used as it
    // stands, and the msg entries of a validation list are joined with "; ". Without usable detail
    // the text is the status, such as HTTP 429. A 200 reply that is not JSON, an empty body
    // included, is also a failure and has its own constant text.
    const Case cases[] = {
        {"404 with detail",
         {{"status", 404}, {"body", {{"detail", "Squad not found."}}}},
         "Squad not found."},
        {"502 html",
         {{"status", 502},
          {"content_type", "text/html"},
          {"body", "<html><h1>Bad gateway</h1></html>"}},
         "HTTP 502"},
        {"429 without detail", {{"status", 429}, {"body", {{"message", "slow"}}}}, "HTTP 429"},
        {"500 empty detail", {{"status", 500}, {"body", {{"detail", ""}}}}, "HTTP 500"},
        {"422 validation list",
         {{"status", 422},
          {"body", {{"detail", {{{"msg", "name too long"}}, {{"msg", "name required"}}}}}}},
         "name too long; name required"},
        {"200 not json",
         {{"status", 200}, {"content_type", "text/html"}, {"body", "<html>captive portal</html>"}},
         std::string(SQUAD_REPLY_NOT_JSON)},
        {"200 empty body", {{"status", 200}, {"body", ""}}, std::string(SQUAD_REPLY_NOT_JSON)},
    };
    for (const Case& c : cases) {
        // Copied because the cases are const; the method and path are the same for every case and
        // are added here.
        json script = c.script;
        script["method"] = "GET";
        script["path"] = "/squad/mine";
        ASSERT_TRUE(server.queue(script)) << c.name;
        const SquadResult result = alice->my_squads();
        EXPECT_FALSE(result.ok()) << c.name;
        EXPECT_FALSE(result.data.has_value()) << c.name;
        EXPECT_EQ(result.error.value_or(""), c.expected) << c.name;
    }
    // A token the server does not know is reported, not retried.
    AuthSession stale(dir / "stale.json");
    stale.store_token("not-a-real-token");
    const SquadResult unauthorised = SquadClient({server.base_url(), &stale}).my_squads();
    EXPECT_EQ(unauthorised.error.value_or(""), "Not authenticated");
    // Seven scripted cases plus the one call with the unknown token make 8; a retry after the
    // refusal would make it 9.
    EXPECT_EQ(server.request_log("/squad/mine").size(), 8u);
}

TEST_F(SquadClientTest, WithoutATokenNothingIsSent) {
    AuthSession signed_out(dir / "missing-token.json");
    const SquadClient client({server.base_url(), &signed_out});
    // Signing up the two players has already produced requests, and the check at the end expects
    // the whole log to be empty.
    server.clear_request_log();
    // The three calls run while the list is built, before the loop body starts. They cover a read,
    // a note and a heartbeat, so each kind must check for a token before sending.
    for (const SquadResult& result :
         {client.my_squads(), client.add_note(1, "x"), client.send_presence_heartbeat(1)}) {
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.error.value_or(""), "Not logged in.");
    }
    // A context without any session must behave like one whose session has no token, giving the
    // same text and no request.
    const SquadClient no_session({server.base_url(), nullptr});
    EXPECT_EQ(no_session.unread_count(1).error.value_or(""), "Not logged in.");
    EXPECT_EQ(server.request_log().size(), 0u);
}

TEST_F(SquadClientTest, UnreachableServerGivesTheTransportText) {
    // Alice keeps her token and the address, so the call gets past the sign-in check and fails on
    // the connection itself.
    server.stop();
    const SquadResult result = alice->my_squads();
    EXPECT_FALSE(result.ok());
    EXPECT_THAT(result.error.value_or(""), StartsWith("Could not reach server: "));
    // Something must follow the fixed prefix, so that the text also gives the reason.
    EXPECT_GT(result.error->size(), std::string("Could not reach server: ").size());
}

TEST_F(SquadClientTest, HeartbeatGivesUpAfterTenSecondsOfSilence) {
    const SquadId id = shared_squad();
    const std::string path = "/squad/" + std::to_string(id) + "/presence/heartbeat";
    // 13 s of silence: beyond the heartbeat's 10 s, short of the usual 15 s.
    ASSERT_TRUE(server.queue(
        json{{"method", "POST"}, {"path", path}, {"stall_ms", 13000}, {"body", {{"ok", true}}}}));
    // Started after the set-up calls, so only the heartbeat is timed, and on a clock that changes
    // to the system time cannot shift.
    const auto start = std::chrono::steady_clock::now();
    const SquadResult result = alice->send_presence_heartbeat(id);
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // With the usual 15 s limit, the scripted reply would have arrived after 13 s and the call
    // would have succeeded. The failure therefore shows that the shorter limit applies.
    EXPECT_FALSE(result.ok());
    EXPECT_THAT(result.error.value_or(""), StartsWith("Could not reach server: "));
    EXPECT_GE(waited, 9.5);  // a time-out never fires early
}

TEST_F(SquadClientTest, PostingANoteWaitsLongerThanOtherCalls) {
    const SquadId id = shared_squad();
    // 18 s of silence: beyond the usual 15 s, within the note's 30 s.
    for (const char* method : {"POST", "GET"}) {
        // Wrapping the literal in std::string makes this compare the characters and not two
        // pointers.
        const std::string path = method == std::string("POST")
                                     ? "/squad/notes"
                                     : "/squad/" + std::to_string(id) + "/notes";
        ASSERT_TRUE(server.queue(json{
            {"method", method}, {"path", path}, {"stall_ms", 18000}, {"body", json::array()}}));
    }
    // Both calls wait at the same time, so the test takes about 18 s and not 18 + 15 = 33 s. The
    // reply at 18 s is in time for the note, while the listing has given up at 15 s.
    std::thread post([&] {
        const SquadResult posted = alice->add_note(id, "slow", "Elden Ring");
        EXPECT_TRUE(posted.ok()) << posted.error.value_or("");
    });
    const SquadResult listed = alice->list_notes(id);
    // No fatal check may stand between starting the thread and joining it: returning early would
    // destroy a running std::thread, which ends the whole program.
    EXPECT_FALSE(listed.ok());
    EXPECT_THAT(listed.error.value_or(""), StartsWith("Could not reach server: "));
    post.join();
}

TEST_F(SquadClientTest, FourCallsInParallelFromFourThreads) {
    const SquadId id = shared_squad();
    // This note and alice's heartbeat fix what all rounds must return: one game, one player online
    // and one unread note for bob.
    ASSERT_TRUE(Ok(alice->add_note(id, "n", "Hades")));
    ASSERT_TRUE(Ok(alice->send_presence_heartbeat(id)));
    const SquadClient& client = *bob.client;  // one instance shared by every thread
    constexpr int ROUNDS = 10;
    // Each thread appends to its own vector, so no lock is needed; the main thread reads them only
    // after all the joins.
    std::vector<SquadResult> results[4];
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < ROUNDS; ++i)
            results[0].push_back(client.my_squads());
    });
    threads.emplace_back([&] {
        for (int i = 0; i < ROUNDS; ++i)
            results[1].push_back(client.squad_games(id));
    });
    threads.emplace_back([&] {
        for (int i = 0; i < ROUNDS; ++i)
            results[2].push_back(client.squad_presence(id));
    });
    threads.emplace_back([&] {
        for (int i = 0; i < ROUNDS; ++i)
            results[3].push_back(client.unread_count(id));
    });
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < ROUNDS; ++i) {
        ASSERT_TRUE(Ok(results[0][i]));
        EXPECT_EQ((*results[0][i].data)[0]["id"], id);
        ASSERT_TRUE(Ok(results[1][i]));
        EXPECT_THAT(*results[1][i].data, ElementsAre("Hades"));
        ASSERT_TRUE(Ok(results[2][i]));
        EXPECT_THAT(*results[2][i].data, ElementsAre(alice.display_name));
        ASSERT_TRUE(Ok(results[3][i]));
        // Stays 1 in every round, because asking for the count does not mark anything as read.
        EXPECT_EQ(*results[3][i].data, 1);
    }
}

TEST_F(SquadClientTest, BadIdsAndHugeOrNonLatinTextGiveClearResults) {
    const SquadId id = shared_squad();
    for (SquadId bad : {SquadId{0}, SquadId{-7}}) {
        server.clear_request_log();
        // The client does not reject 0 or a negative id itself: the log must show one request, for
        // example to /squad/-7/notes, and the failure is reported like any other.
        const SquadResult notes = alice->list_notes(bad);
        EXPECT_FALSE(notes.ok());
        EXPECT_FALSE(notes.error.value_or("").empty());
        // Ids travel as plain integers in the path.
        EXPECT_EQ(server.request_log("/squad/" + std::to_string(bad) + "/notes").size(), 1u);
        EXPECT_FALSE(alice->delete_squad(bad).ok());
        EXPECT_FALSE(alice->react_to_note(id, bad, FIRE).ok());
    }
    // One mebibyte of text, used both as a squad name and as a note; each must come back as an
    // ordinary error with a text.
    const std::string huge(1024 * 1024, 'x');
    const SquadResult huge_name = alice->create_squad(huge);
    EXPECT_FALSE(huge_name.ok());
    EXPECT_FALSE(huge_name.error.value_or("").empty());
    const SquadResult huge_note = alice->add_note(id, huge, "Hades");
    EXPECT_FALSE(huge_note.ok());
    EXPECT_FALSE(huge_note.error.value_or("").empty());

    const std::string name = EYES + " " + RTL_NAME;
    const SquadResult created = alice->create_squad(name);
    ASSERT_TRUE(Ok(created));
    EXPECT_EQ((*created.data)["name"], name);
    const SquadResult note = alice->add_note(id, RTL_NAME + " " + FIRE, RTL_NAME);
    ASSERT_TRUE(Ok(note));
    const SquadResult listed = alice->list_notes(id, RTL_NAME);
    ASSERT_TRUE(Ok(listed));
    // The refused huge note was meant for another game, so the list for this name holds the one
    // note added just above.
    ASSERT_EQ(listed.data->size(), 1u);
    EXPECT_EQ((*listed.data)[0]["text"], RTL_NAME + " " + FIRE);
}

}  // namespace
}  // namespace corvale
