// The default engine: no language model. It says so plainly and shows what the program sent,
// streamed in several pieces so the client's whole streaming path runs.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "answer_engine.h"

namespace devserver {

// answer() opens every reply outside the codex_ modes with this sentence and adds a space, so the
// next piece runs on in the same paragraph.
const char* const kNoModelText = "No language model is configured on this development server.";

// Each id becomes the fragment of a /support.html link, so it has to match an anchor on that page.
// codex_sources() and sources_for() both list these entries, in this order.
const SupportAnchor kSupportAnchors[3] = {
    {"open-over-game", "How do I open Corvale over my game?"},
    {"no-language-model", "Why does Ondrel say no language model is configured?"},
    {"squads", "How do squads work?"},
};

namespace {

// Holds two references and no other state, so a reply depends on the request, the live settings,
// the base URL and the constants here. Codex modes get one JSON document, and other modes get a
// short report of the request in pieces.
class OfflineEngine : public AnswerEngine {
  public:
    OfflineEngine(const LiveSettings& live, const std::string& base_url)
        : live_(live), base_url_(base_url) {}

    // Text goes out through sink.delta() and the answer ends with sink.done(). When delta()
    // returns false the method stops at once and done() is not called.
    void answer(const AskRequest& r, AnswerSink& sink) override {
        // rfind with position 0 can match only at the start, so this tests for a prefix. The
        // document is sent as one delta without any delay, and the same text is repeated in the
        // final "answer".
        if (r.mode.rfind("codex_", 0) == 0) {
            const std::string reply = codex_reply(r).dump();
            if (sink.delta(reply))
                sink.done(json{{"answer", reply}, {"sources", codex_sources()}});
            return;
        }
        // The question comes last, so line breaks inside it cannot split the list above it. The
        // screenshot size counts Base64 characters, not image bytes: 3,000 image bytes show as
        // 4,000. The plural follows the count, giving "0 earlier exchanges" but "1 earlier
        // exchange".
        std::vector<std::string> pieces = {
            std::string(kNoModelText) + " ",
            "Start it with --engine upstream to relay questions to a real model.\n\n",
            "What Corvale sent with your question:\n",
            "- Game: " + (r.game_name.empty() ? std::string("none") : r.game_name) + "\n",
            "- Mode: " + r.mode + "\n",
            std::string("- Web search: ") + (r.use_search ? "on" : "off") + "\n",
            "- Screenshot: " +
                (r.has_image ? std::to_string(r.image_b64.size()) + " bytes of Base64"
                             : std::string("none")) +
                "\n",
            "- History: " + std::to_string(r.history.size()) + " earlier exchange" +
                (r.history.size() == 1 ? "" : "s") + "\n",
            "- Local time: " + (r.local_time.empty() ? std::string("not given") : r.local_time) +
                "\n",
            "- Question: " + r.question,
        };
        std::string full;
        for (const auto& p : pieces) {
            // Loaded again for each piece, so a changed setting takes effect in the middle of an
            // answer. At 30 ms the ten pieces take at least 300 ms; 0 skips the sleep.
            int delay = live_.piece_delay_ms.load();
            if (delay > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            // Collects the pieces in the order they are sent, so the "answer" given to done()
            // equals the joined deltas.
            full += p;
            if (!sink.delta(p))
                return;
        }
        json extras{{"answer", full}, {"sources", sources_for(r.mode)}};
        if (r.mode == "build_loadout")
            attach_sample_diagrams(r.question, extras);
        sink.done(extras);
    }

  private:
    // The first text in double quotes of a question, or "".
    static std::string quoted(const std::string& question) {
        const size_t open = question.find('"');
        // With no opening quote, close becomes npos too, which avoids searching from npos + 1, a
        // value that wraps to 0. For `Write "Iron Keep" now`, open is 6 and close is 16, so
        // substr(7, 9) gives Iron Keep. A single unmatched quote gives "".
        const size_t close = open == std::string::npos ? open : question.find('"', open + 1);
        return close == std::string::npos ? "" : question.substr(open + 1, close - open - 1);
    }

    // Well-formed Codex documents built only from the game and topic, plainly marked as sample
    // text, with citations and links (one to a page that will not exist) so the reader's
    // references, missing-page links and grounding all have something to show.
    static json codex_reply(const AskRequest& r) {
        // The mode picks one of three shapes: codex_plan returns a list of pages, codex_revise
        // goes to revised_page(), and any other codex_ mode returns a full page with hatnote,
        // facts and sections.
        const std::string game = r.game_name.empty() ? std::string("this game") : r.game_name;
        if (r.mode == "codex_plan") {
            // Expansion questions name existing pages; a title derived from the question keeps
            // its pages new.
            const std::string tag = std::to_string(std::hash<std::string>{}(r.question) % 1000);
            // The question must begin with exactly this wording; otherwise the three first-plan
            // pages below are returned instead of the two tagged ones.
            const bool expand = r.question.rfind("Expand the existing Codex", 0) == 0;
            // The brace depth matters: the JSON library turns a list into an object when every
            // element is a pair that starts with a string, and into an array otherwise. Here
            // "headings" becomes an array of two objects, and dropping one brace level would
            // change its shape.
            auto page = [&](const std::string& title, const char* kind) {
                return json{{"title", title},
                            {"kind", kind},
                            {"hatnote", "Sample page planned offline for " + game + "."},
                            {"headings",
                             {{{"heading", "Overview"}, {"outline", "What the sample covers."}},
                              {{"heading", "Details"}, {"outline", "More sample detail."}}}}};
            };
            if (expand)
                return json{{"pages",
                             {page(game + " sample notes " + tag, "guide"),
                              page(game + " sample places " + tag, "reference")}}};
            return json{{"pages",
                         {page(game + " Overview", "hub"), page(game + " Locations", "reference"),
                          page(game + " Bosses", "guide")}}};
        }
        // The first double-quoted text in the question is taken as the page title, both for new
        // pages and for revisions.
        std::string title = quoted(r.question);
        if (title.empty())
            title = "this page";
        if (r.mode == "codex_revise")
            return revised_page(r.question, title, game);
        // The planned headings when the question names them, else two of its own.
        std::vector<std::string> headings =
            list_after(r.question, "Write these sections in this order: ");
        // The list is empty both when the question lacks the phrase and when nothing follows it on
        // its line.
        if (headings.empty())
            headings = {"Overview", "Details"};
        json sections = json::array();
        for (size_t i = 0; i < headings.size(); ++i) {
            if (i == 0) {
                // Only the first section cites. Its [1] and [2] have entries to refer to because
                // codex_sources() sends three, and the first link uses the same title that
                // codex_plan gives its hub page.
                sections.push_back(
                    {{"heading", headings[i]},
                     {"paragraphs",
                      {"Sample text: " + title + " belongs to " + game + ".[1]",
                       "See [[" + game + " Overview]] and [[" + title + " sample lore]].[2]"}},
                     {"grounded", true}});
            } else {
                sections.push_back({{"heading", headings[i]},
                                    {"paragraphs",
                                     {"Sample text about " + headings[i] +
                                      " with no source behind it, so it asks for a citation."}},
                                    {"grounded", false}});
            }
        }
        return json{
            {"hatnote", "Sample text written offline about " + title + " (no language model)."},
            {"facts",
             {{{"label", "Game"}, {"value", game}},
              {{"label", "Source"}, {"value", "Offline sample"}}}},
            {"sections", sections}};
    }

    // The comma-separated items on the line of `question` that starts with `prefix`.
    static std::vector<std::string> list_after(const std::string& question,
                                               const std::string& prefix) {
        std::vector<std::string> items;
        const size_t at = question.find(prefix);
        if (at == std::string::npos)
            return items;
        const size_t start = at + prefix.size();
        // find() returns npos, the largest size_t, when the list is on the last line; min() turns
        // that into the end of the text.
        const size_t end = std::min(question.find('\n', start), question.size());
        const std::string line = question.substr(start, end - start);
        size_t from = 0;
        // For "A, B" the first pass takes A and moves from to 3. The second finds no comma, so
        // min() gives 4, B is taken, and from becomes 6, which ends the loop. Empty items are
        // skipped, and a comma without a space after it stays inside its item.
        while (from <= line.size()) {
            const size_t comma = std::min(line.find(", ", from), line.size());
            if (comma > from)
                items.push_back(line.substr(from, comma - from));
            from = comma + 2;
        }
        return items;
    }

    // A revision keeps every section the question lists (the client drops sections a revision
    // leaves out) and adds one sample section; a listed section that cites stays grounded.
    static json revised_page(const std::string& question, const std::string& title,
                             const std::string& game) {
        json sections = json::array();
        // A listed section is a line that starts with a dash, a space and a quote. The pattern is
        // four characters long including the line break before it, so at + 4 is the first
        // character of the heading.
        size_t at = question.find("\n- \"");
        while (at != std::string::npos) {
            const size_t start = at + 4;
            const size_t end = std::min(question.find('\n', start), question.size());
            const std::string line = question.substr(start, end - start);
            // Splits heading from text. In `Bosses": Three fights.[1]` the mark is at 6, so the
            // heading is Bosses and the text starts at 9. A line without this mark adds no
            // section.
            const size_t split = line.find("\": ");
            if (split != std::string::npos) {
                const std::string text = line.substr(split + 3);
                // The three markers match the three entries of codex_sources(); a section that
                // cites only [4] is not marked as grounded.
                const bool cites = text.find("[1]") != std::string::npos ||
                                   text.find("[2]") != std::string::npos ||
                                   text.find("[3]") != std::string::npos;
                sections.push_back({{"heading", line.substr(0, split)},
                                    {"paragraphs", {text.empty() ? "Sample text." : text}},
                                    {"grounded", cites}});
            }
            // Resumes on the line break that ended this entry, because the pattern begins with
            // that character. Starting one further on would miss an entry on the very next line.
            at = question.find("\n- \"", end);
        }
        const std::string added = "Sample revision written offline for " + title + " in " + game +
                                  ", with no source behind it.";
        // Looks for the section an earlier revision added, so a second revision gives it one more
        // paragraph rather than a second section with the same heading. The lookup relies on every
        // section built above having a "heading".
        auto earlier = std::find_if(sections.begin(), sections.end(), [](const json& section) {
            return section["heading"] == "Sample revision";
        });
        if (earlier != sections.end())
            (*earlier)["paragraphs"].push_back(added);  // later revisions add to it
        else
            sections.push_back(
                {{"heading", "Sample revision"}, {"paragraphs", {added}}, {"grounded", false}});
        return json{
            {"hatnote", "Sample revision written offline about " + title + " (no language model)."},
            {"sections", sections}};
    }

    // Sent with every Codex reply whatever its mode, unlike sources_for(), which depends on it.
    json codex_sources() const {
        json sources = json::array();
        for (const SupportAnchor& a : kSupportAnchors)
            sources.push_back({{"title", std::string("Example: ") + a.title},
                               {"age", "example link"},
                               {"url", base_url_ + "/support.html#" + a.id}});
        return sources;
    }

    // Build / Loadout questions that ask for a loadout or a talent tree get a sample document,
    // so both diagrams can be seen without a model.
    static void attach_sample_diagrams(const std::string& question, json& extras) {
        std::string q;
        // The cast to unsigned char is needed because tolower() is undefined for negative values,
        // which bytes of non-ASCII text can be where char is signed.
        for (char c : question)
            q += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto mentions = [&q](const char* word) { return q.find(word) != std::string::npos; };
        // The two checks are independent, so a question about both a talent tree and a loadout
        // gets both diagrams. Words match as substrings: "geared" counts as "gear".
        if (mentions("talent"))
            extras["talent_tree_diagram"] = sample_talent_tree();
        // "attachment" alone is enough for the firearm sample, while "rifle" only chooses between
        // the two samples. "Best rifle loadout" gets the firearm, "best loadout" the character,
        // and "best rifle" neither.
        if (mentions("loadout") || mentions("gear") || mentions("attachment"))
            extras["loadout_diagram"] =
                mentions("rifle") || mentions("attachment") ? sample_firearm() : sample_character();
    }

    static json sample_character() {
        // json::parse() throws on malformed text, so a slip in this literal shows up only when a
        // question asks for the diagram, not when the program is built.
        return json::parse(R"({"template_id": "character_warrior", "category": "character",
            "grounded": false,
            "slots": {"head": {"item": "Helm of the Ashen Vigil", "stat": "+12 STR"},
                      "shoulders": {"item": "Pauldrons of Embers"},
                      "chest": {"item": "Gravewarden Cuirass", "stat": "Armor 310"},
                      "gloves": {"item": "Ironbound Grips"},
                      "belt": {"item": "Girdle of Tides"},
                      "legs": {"item": "Stonehide Greaves"},
                      "boots": {"item": "Treads of the Long March", "stat": "+5% speed"},
                      "rings": {"item": "Band of the Dawn"},
                      "trinket": {"item": "Vial of Quiet Fire"},
                      "companion": {"item": "Ashfang Wolf"}},
            "mainhand": {"template_id": "sword_longsword", "item": "Oathkeeper"},
            "offhand": "shield_round"})");
    }

    static json sample_firearm() {
        // "grounded" is true here and false in sample_character(), so the two samples give the
        // client both values.
        return json::parse(R"({"template_id": "assault_rifle", "category": "firearm",
            "grounded": true,
            "slots": {"muzzle": {"item": "Compensator", "stat": "-15% recoil"},
                      "barrel": {"item": "Long Barrel"},
                      "optic": {"item": "3x Holo Sight"},
                      "magazine": {"item": "Extended Mag", "stat": "40 rounds"},
                      "grip": {"item": "Angled Grip"},
                      "stock": {"item": "Tactical Stock"}}})");
    }

    static json sample_talent_tree() {
        json nodes = json::array();
        const char* const names[] = {"Mortal Strike", "Overpower",     "Rend",
                                     "Tactician",     "Deep Wounds",   "Sweeping Strikes",
                                     "Bladestorm",    "Colossus Smash"};
        // The index fills rows of three. Node 4, Deep Wounds, lands in tier 1, column 1 and
        // requires node 1, Overpower, directly above it. Nodes 3 and 7 are not taken, and node 2
        // is the one with two ranks. The bound of 8 must match the length of names.
        for (int i = 0; i < 8; ++i)
            nodes.push_back({{"name", names[i]},
                             {"tier", i / 3},
                             {"column", i % 3},
                             {"taken", i % 4 != 3},
                             {"ranks", i == 2 ? 2 : 1},
                             {"max_ranks", i == 2 ? 2 : 1},
                             {"section", "class"},
                             {"section_name", "Arms"},
                             {"requires", i >= 3 ? json::array({names[i - 3]}) : json::array()},
                             {"description", std::string(names[i]) + ": a sample talent."}});
        const char* const hero[] = {"Demolish", "Martial Expertise", "Colossal Might"};
        // The hero talents form one column in which each requires the one before it. They carry a
        // node_type, and no ranks or description.
        for (int i = 0; i < 3; ++i)
            nodes.push_back({{"name", hero[i]},
                             {"tier", i},
                             {"column", 0},
                             {"taken", true},
                             {"section", "hero:colossus"},
                             {"section_name", "Colossus"},
                             {"node_type", "hero_talent"},
                             {"requires", i > 0 ? json::array({hero[i - 1]}) : json::array()}});
        return json{{"tree", {{"name", "Arms Warrior (sample)"}, {"nodes", nodes}}},
                    {"source", ""},
                    {"grounded", false},
                    {"allocation_label", "Sample allocation from the development server"}};
    }

    // No web search runs here: general answers carry the help page's anchors, labelled as
    // examples so nobody mistakes them for where the answer came from.
    json sources_for(const std::string& mode) const {
        json sources = json::array();
        // Modes other than "general" still return an empty array, so the final message has a
        // "sources" list in every case.
        if (mode != "general")
            return sources;
        for (const SupportAnchor& a : kSupportAnchors)
            sources.push_back({{"title", std::string("Example: ") + a.title},
                               {"age", "example link"},
                               {"url", base_url_ + "/support.html#" + a.id}});
        return sources;
    }

    // A reference, so changes made to the settings while the server runs reach answers already in
    // progress.
    const LiveSettings& live_;
    // Must stay a reference: run_server() creates the engine first and fills this string only once
    // the port is known. A copy would keep the earlier value and the links would lack their host.
    const std::string& base_url_;
};

}  // namespace

// The engine keeps references to both arguments, so they have to outlive it; passing a temporary
// string as base_url would leave it dangling.
std::unique_ptr<AnswerEngine> make_offline_engine(const LiveSettings& live,
                                                  const std::string& base_url) {
    return std::make_unique<OfflineEngine>(live, base_url);
}

}  // namespace devserver
