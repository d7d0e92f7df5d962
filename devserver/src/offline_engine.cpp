// The default engine: no language model. It says so plainly and shows what the program sent,
// streamed in several pieces so the client's whole streaming path runs.
#include <chrono>
#include <thread>
#include <vector>

#include "answer_engine.h"

namespace devserver {

const char* const kNoModelText = "No language model is configured on this development server.";

namespace {

class OfflineEngine : public AnswerEngine {
  public:
    explicit OfflineEngine(const LiveSettings& live) : live_(live) {}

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
        sink.done(json{{"answer", full}, {"sources", json::array()}});
    }

  private:
    const LiveSettings& live_;
};

}  // namespace

std::unique_ptr<AnswerEngine> make_offline_engine(const LiveSettings& live) {
    return std::make_unique<OfflineEngine>(live);
}

}  // namespace devserver
