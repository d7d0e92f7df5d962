// Answers from the offline engine, whole and streamed, and feedback.
#include "server_test_base.h"

namespace devserver_test {
namespace {

// Puts questions and feedback to a running devserver over HTTP and checks the status, the JSON and
// the event stream that come back. Each test first signs up an account for a token, then sends a
// valid body from ask_body, usually with one field changed so that a refusal has one cause. A
// streamed reply goes through sse_events: text pieces come first, and the last event carries the
// finished answer and its sources. With no language model configured, the engine builds its
// replies from the request itself, which lets the tests predict the text.
class AnswersTest : public ServerTest {
  protected:
    // The values are chosen to be found again in the answer. The image is 12 base64 characters
    // long, which the engine reports as "12 bytes" (decoded it would be 8), and the two history
    // entries become "2 earlier exchanges".
    json ask_body(const std::string& mode = "general") {
        return {{"question", "Where is the boss?"},
                {"mode", mode},
                {"game_name", "Elden Ring"},
                {"image_b64", "iVBORw0KGgo="},
                {"use_search", true},
                {"history",
                 {{{"question", "q1"}, {"answer", "a1"}}, {{"question", "q2"}, {"answer", "a2"}}}},
                {"local_time", "Saturday 20:15"}};
    }
};

TEST_F(AnswersTest, StreamSendsPiecesThenDoneWithTheContext) {
    std::string token = account("al");
    auto reply = call("POST", "/ai/ask/stream", ask_body(), token);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_NE(reply.headers["content-type"].find("text/event-stream"), std::string::npos);
    auto events = sse_events(reply.body);
    // Four events means at least three text pieces before the closing one, so an answer sent in a
    // single lump fails.
    ASSERT_GE(events.size(), 4u);
    std::string text;
    // Stops before the last event, which is the closing one. Writing i + 1 < size() avoids the
    // unsigned wrap that size() - 1 would have on an empty list.
    for (size_t i = 0; i + 1 < events.size(); ++i) {
        ASSERT_TRUE(events[i].contains("delta")) << events[i].dump();
        text += events[i]["delta"].get<std::string>();
    }
    const json& done = events.back();
    EXPECT_EQ(done["done"], true);
    // The closing event repeats the whole answer, and it must equal the joined pieces exactly, so
    // a client may use either.
    EXPECT_EQ(done["answer"], text);
    // Each string shows that one part of the request reached the engine: game, mode, search
    // switch, image size, history and local time.
    for (const char* expected :
         {"No language model is configured", "Elden Ring", "general", "Web search: on", "12 bytes",
          "2 earlier exchanges", "Saturday 20:15"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    }
}

TEST_F(AnswersTest, WholeAnswerCarriesAnswerAndSources) {
    std::string token = account("bo");
    auto reply = call("POST", "/ai/ask", ask_body("lore"), token);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_NE(reply.json()["answer"].get<std::string>().find("Mode: lore"), std::string::npos);
    EXPECT_TRUE(reply.json()["sources"].is_array());
}

// General answers carry example links into the help page, so the program's sources block is
// exercised without a model; each link must land on an anchor the page really has.
TEST_F(AnswersTest, GeneralAnswersLinkTheHelpPageAsExamples) {
    std::string token = account("gu");
    const std::string page = call("GET", "/support.html", nullptr, "").body;
    // The prefix ends in '#', so whatever follows it in a source link is the anchor's id.
    const std::string prefix = server().base_url() + "/support.html#";
    struct Case {
        const char* mode;
        bool streamed;
        bool has_sources;
    };
    // Sources depend on the mode and not on the transport: general has them both streamed and
    // whole, the other two modes have none.
    for (const Case& c : {Case{"general", true, true}, Case{"general", false, true},
                          Case{"lore", true, false}, Case{"build_loadout", false, false}}) {
        SCOPED_TRACE(std::string(c.mode) + (c.streamed ? " streamed" : " whole"));
        auto reply =
            call("POST", c.streamed ? "/ai/ask/stream" : "/ai/ask", ask_body(c.mode), token);
        ASSERT_EQ(reply.status, 200) << reply.body;
        // A stream delivers its sources in the last event, a whole answer in the reply object.
        const json sources =
            c.streamed ? sse_events(reply.body).back()["sources"] : reply.json()["sources"];
        ASSERT_TRUE(sources.is_array()) << reply.body;
        if (!c.has_sources) {
            EXPECT_TRUE(sources.empty()) << sources.dump();
            continue;
        }
        ASSERT_GE(sources.size(), 2u);
        ASSERT_LE(sources.size(), 3u);
        for (const json& s : sources) {
            const std::string url = s.value("url", "");
            // rfind with position 0 tests for a prefix. It must stop the test on failure, because
            // the substr below throws when the link is shorter than the prefix.
            ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
            EXPECT_NE(page.find("id=\"" + url.substr(prefix.size()) + "\""), std::string::npos)
                << url;
            EXPECT_NE(s.value("title", "").find("Example"), std::string::npos) << s.dump();
            EXPECT_NE(s.value("age", "").find("example"), std::string::npos) << s.dump();
        }
    }
}

// Without a model the Codex modes still answer, with sample documents of the shapes the Codex
// client reads, built from the game and the quoted topic.
TEST_F(AnswersTest, CodexModesAnswerSampleDocuments) {
    std::string token = account("cy");
    // Returns the Codex document, which travels as JSON text inside the "answer" string and so is
    // parsed a second time. A missing answer becomes JSON null through the default "null". The
    // checks inside are EXPECT because ASSERT returns no value and cannot be used in a lambda that
    // returns one.
    auto ask = [&](const std::string& mode, const std::string& question) {
        json body = ask_body(mode);
        body["question"] = question;
        auto reply = call("POST", "/ai/ask", body, token);
        EXPECT_EQ(reply.status, 200) << reply.body;
        const json whole = reply.json();
        EXPECT_FALSE(whole["sources"].empty());
        return json::parse(whole.value("answer", "null"));
    };
    const json plan = ask("codex_plan", "Plan a Codex wiki for the game \"Elden Ring\".");
    ASSERT_EQ(plan["pages"].size(), 3u);
    EXPECT_EQ(plan["pages"][0]["title"], "Elden Ring Overview");
    EXPECT_EQ(plan["pages"][0]["headings"].size(), 2u);
    // The prompt names a page that already exists, so the plan must offer other titles only.
    const json expand = ask("codex_plan",
                            "Expand the existing Codex wiki for the game \"Elden "
                            "Ring\".\nPages already in the Codex: Elden Ring Overview");
    // Without this check an empty plan would pass, since the loop below would have nothing to
    // compare.
    ASSERT_FALSE(expand["pages"].empty());
    for (const json& page : expand["pages"])
        EXPECT_NE(page["title"], "Elden Ring Overview");
    // Planned headings must come back in the order given. When the prompt plans none, the sample
    // falls back to Overview and Details.
    struct WriteCase {
        const char* question;
        std::vector<std::string> headings;
    } writes[] = {
        {"Write the Codex wiki page \"Margit\" (Lore page) for the game \"Elden Ring\".\n"
         "Write these sections in this order: Origins, Battle, Drops\nNo other pages exist yet.",
         {"Origins", "Battle", "Drops"}},
        {"Write the Codex wiki page \"Margit\" (Lore page) for the game \"Elden Ring\".\n"
         "No sections have been planned yet; invent 3 to 6 sensible ones for this topic.",
         {"Overview", "Details"}},
    };
    for (const WriteCase& c : writes) {
        const json page = ask("codex_write", c.question);
        EXPECT_NE(page["hatnote"].get<std::string>().find("Margit"), std::string::npos);
        std::vector<std::string> headings;
        for (const json& section : page["sections"])
            headings.push_back(section["heading"]);
        EXPECT_EQ(headings, c.headings);
        // The first paragraph carries a citation mark and the second a [[link]], so both kinds of
        // markup reach the client, while the last section is marked as not grounded.
        const std::string cited = page["sections"][0]["paragraphs"][0];
        EXPECT_NE(cited.find("[1]"), std::string::npos);
        EXPECT_NE(page["sections"][0]["paragraphs"][1].get<std::string>().find("[["),
                  std::string::npos);
        EXPECT_FALSE(page["sections"].back()["grounded"].get<bool>());
    }
    // A revision gives back every section it was shown (the client drops the ones left out)
    // and adds its own; one already added grows instead of repeating.
    const json revised =
        ask("codex_revise",
            "Revise the Codex wiki page \"Margit\" (Guide page) for the game \"Elden Ring\" "
            "according to the player's request: \"more\"\n\nThe page's current sections:\n"
            "- \"Overview\": He guards [[Stormveil Castle]].[1]\n- \"Tactics\": Dodge late.\n"
            "- \"Sample revision\": Earlier.\nNo other pages exist yet.");
    const json& sections = revised["sections"];
    // Three sections were shown and one of them is already "Sample revision", so the result is
    // three and not four.
    ASSERT_EQ(sections.size(), 3u) << revised.dump();
    EXPECT_EQ(sections[0]["heading"], "Overview");
    // The old text must return word for word, with its link and citation intact. The "[1]" goes
    // with grounded being true here; "Tactics" has no citation and comes back false.
    EXPECT_EQ(sections[0]["paragraphs"], json({"He guards [[Stormveil Castle]].[1]"}));
    EXPECT_TRUE(sections[0]["grounded"].get<bool>());
    EXPECT_EQ(sections[1]["heading"], "Tactics");
    EXPECT_FALSE(sections[1]["grounded"].get<bool>());
    EXPECT_EQ(sections[2]["heading"], "Sample revision");
    // One paragraph was the earlier "Earlier.", the other is added by this revision.
    EXPECT_EQ(sections[2]["paragraphs"].size(), 2u);
    const json first = ask("codex_revise",
                           "Revise the Codex wiki page \"Godrick\" (Lore page) for the game "
                           "\"Elden Ring\" according to the player's request: \"more\"\n\n"
                           "The page has no sections yet; write new ones for the request.");
    ASSERT_EQ(first["sections"].size(), 1u);
    EXPECT_EQ(first["sections"][0]["heading"], "Sample revision");
    // This question quotes no topic and lists no sections, yet the stream must still finish with a
    // done event.
    auto stream = call("POST", "/ai/ask/stream", ask_body("codex_write"), token);
    auto events = sse_events(stream.body);
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(events.back().value("done", false)) << stream.body;
}

TEST_F(AnswersTest, RejectsBadBodiesAndMissingTokens) {
    std::string token = account("di");
    EXPECT_EQ(call("POST", "/ai/ask/stream", ask_body(), "").status, 401);
    // Each body spoils one field of a valid request: a mode that does not exist, history as text,
    // no question, and an image with characters outside the base64 alphabet.
    json unknown_mode = ask_body();
    unknown_mode["mode"] = "poetry";
    json bad_history = ask_body();
    bad_history["history"] = "none";
    json no_question = ask_body();
    no_question.erase("question");
    json bad_image = ask_body();
    bad_image["image_b64"] = "<script>";
    for (const json& body : {unknown_mode, bad_history, no_question, bad_image}) {
        auto r = call("POST", "/ai/ask", body, token);
        EXPECT_EQ(r.status, 422) << body.dump();
        // Validation failures give detail as a list; the size refusal in the next test gives it as
        // a string.
        EXPECT_TRUE(r.json()["detail"].is_array());
    }
}

TEST_F(AnswersTest, OversizeBodiesGet413) {
    std::string token = account("ed");
    // A screenshot route takes 12 MB; a plain route 1 MB.
    json big = ask_body();
    // 5 MiB lies between the two limits, so a 200 proves the screenshot route has the larger one.
    // A run of 'A' is well-formed base64, so only the size is on trial.
    big["image_b64"] = std::string(5 * 1024 * 1024, 'A');
    EXPECT_EQ(call("POST", "/ai/ask", big, token).status, 200);
    json huge = ask_body();
    huge["image_b64"] = std::string(13 * 1024 * 1024, 'A');
    auto too_big = call("POST", "/ai/ask", huge, token);
    EXPECT_EQ(too_big.status, 413) << too_big.error;
    // The other fields are valid and 2 MiB is over the plain route's limit, so the size alone
    // explains the 413.
    json feedback{{"question", "q"},   {"answer", std::string(2 * 1024 * 1024, 'a')},
                  {"mode", "general"}, {"game_name", ""},
                  {"rating", "up"},    {"description", nullptr}};
    auto fb = call("POST", "/ai/feedback", feedback, token);
    EXPECT_EQ(fb.status, 413);
    EXPECT_TRUE(fb.json()["detail"].is_string());
}

TEST_F(AnswersTest, FeedbackIsValidatedAndStored) {
    std::string token = account("fa");
    json body{{"question", "q"},      {"answer", "a"},    {"mode", "general"},
              {"game_name", "Hades"}, {"rating", "down"}, {"description", "too vague"}};
    auto ok = call("POST", "/ai/feedback", body, token);
    ASSERT_EQ(ok.status, 200) << ok.body;
    EXPECT_TRUE(ok.json()["id"].is_number_integer());
    // The description may be null. It stays null for the next request, leaving the rating as the
    // only bad field there.
    body["description"] = nullptr;
    EXPECT_EQ(call("POST", "/ai/feedback", body, token).status, 200);
    body["rating"] = "sideways";
    EXPECT_EQ(call("POST", "/ai/feedback", body, token).status, 422);
    // The rating is made valid again first, so the 422 below can only come from the 2001
    // characters.
    body["rating"] = "up";
    body["description"] = std::string(2001, 'x');
    EXPECT_EQ(call("POST", "/ai/feedback", body, token).status, 422);
}

}  // namespace
}  // namespace devserver_test
