// The default engine: no language model. It says so plainly and shows what the program sent,
// streamed in several pieces so the client's whole streaming path runs.
#include <cctype>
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
        json extras{{"answer", full}, {"sources", sources_for(r.mode)}};
        if (r.mode == "build_loadout")
            attach_sample_diagrams(r.question, extras);
        sink.done(extras);
    }

  private:
    // Build / Loadout questions that ask for a loadout or a talent tree get a sample document,
    // so both diagrams can be seen without a model.
    static void attach_sample_diagrams(const std::string& question, json& extras) {
        std::string q;
        for (char c : question)
            q += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto mentions = [&q](const char* word) { return q.find(word) != std::string::npos; };
        if (mentions("talent"))
            extras["talent_tree_diagram"] = sample_talent_tree();
        if (mentions("loadout") || mentions("gear") || mentions("attachment"))
            extras["loadout_diagram"] =
                mentions("rifle") || mentions("attachment") ? sample_firearm() : sample_character();
    }

    static json sample_character() {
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
