// The default engine: no language model. It says so plainly and shows what the program sent,
// streamed in several pieces so the client's whole streaming path runs.
#include <chrono>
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
            sink.error(kNoModelText);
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
