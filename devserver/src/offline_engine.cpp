// The default engine: no language model. It says so plainly and shows what the program sent,
// streamed in several pieces so the client's whole streaming path runs.
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "answer_engine.h"

namespace devserver {

const char* const kNoModelText = "No language model is configured on this development server.";

const SupportAnchor kSupportAnchors[3] = {
    {"open-over-game", "How do I open Corvale over my game?"},
    {"no-language-model", "Why does Ondrel say no language model is configured?"},
    {"squads", "How do squads work?"},
};

namespace {

class OfflineEngine : public AnswerEngine {
  public:
    OfflineEngine(const LiveSettings& live, const std::string& base_url)
        : live_(live), base_url_(base_url) {}

    void answer(const AskRequest& r, AnswerSink& sink) override {
        if (r.mode.rfind("codex_", 0) == 0) {
            const std::string reply = codex_reply(r).dump();
            if (sink.delta(reply))
                sink.done(json{{"answer", reply}, {"sources", codex_sources()}});
            return;
        }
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
            int delay = live_.piece_delay_ms.load();
            if (delay > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            full += p;
            if (!sink.delta(p))
                return;
        }
        sink.done(json{{"answer", full}, {"sources", sources_for(r.mode)}});
    }

  private:
    // The first text in double quotes of a question, or "".
    static std::string quoted(const std::string& question) {
        const size_t open = question.find('"');
        const size_t close = open == std::string::npos ? open : question.find('"', open + 1);
        return close == std::string::npos ? "" : question.substr(open + 1, close - open - 1);
    }

    // Well-formed Codex documents built only from the game and topic, plainly marked as sample
    // text, with citations and links (one to a page that will not exist) so the reader's
    // references, missing-page links and grounding all have something to show.
    static json codex_reply(const AskRequest& r) {
        const std::string game = r.game_name.empty() ? std::string("this game") : r.game_name;
        if (r.mode == "codex_plan") {
            // Expansion questions name existing pages; a title derived from the question keeps
            // its pages new.
            const std::string tag = std::to_string(std::hash<std::string>{}(r.question) % 1000);
            const bool expand = r.question.rfind("Expand the existing Codex", 0) == 0;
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
        std::string title = quoted(r.question);
        if (title.empty())
            title = "this page";
        const bool revise = r.mode == "codex_revise";
        const std::string label = revise ? "Sample revision" : "Sample text";
        return json{
            {"hatnote", label + " written offline about " + title + " (no language model)."},
            {"facts",
             {{{"label", "Game"}, {"value", game}},
              {{"label", "Source"}, {"value", "Offline sample"}}}},
            {"sections",
             {{{"heading", "Overview"},
               {"paragraphs",
                {label + ": " + title + " belongs to " + game + ".[1]",
                 "See [[" + game + " Overview]] and [[" + title + " sample lore]].[2]"}},
               {"grounded", true}},
              {{"heading", "Details"},
               {"paragraphs", {label + " with no source behind it, so it asks for a citation."}},
               {"grounded", false}}}}};
    }

    json codex_sources() const {
        json sources = json::array();
        for (const SupportAnchor& a : kSupportAnchors)
            sources.push_back({{"title", std::string("Example: ") + a.title},
                               {"age", "example link"},
                               {"url", base_url_ + "/support.html#" + a.id}});
        return sources;
    }

    // No web search runs here: general answers carry the help page's anchors, labelled as
    // examples so nobody mistakes them for where the answer came from.
    json sources_for(const std::string& mode) const {
        json sources = json::array();
        if (mode != "general")
            return sources;
        for (const SupportAnchor& a : kSupportAnchors)
            sources.push_back({{"title", std::string("Example: ") + a.title},
                               {"age", "example link"},
                               {"url", base_url_ + "/support.html#" + a.id}});
        return sources;
    }

    const LiveSettings& live_;
    const std::string& base_url_;
};

}  // namespace

std::unique_ptr<AnswerEngine> make_offline_engine(const LiveSettings& live,
                                                  const std::string& base_url) {
    return std::make_unique<OfflineEngine>(live, base_url);
}

}  // namespace devserver
