#pragma once
// The answer engines behind /ai/ask and /ai/ask/stream. An engine writes its answer into a
// sink piece by piece and ends with exactly one of done() or error().

#include <memory>
#include <string>

#include "api.h"

namespace devserver {

struct AskRequest {
    std::string question;
    std::string mode = "general";
    std::string game_name;
    std::string image_b64;  // empty when no screenshot came
    bool has_image = false;
    bool use_search = false;
    json history = json::array();
    std::string local_time;
};

class AnswerSink {
  public:
    virtual ~AnswerSink() = default;
    virtual bool delta(const std::string& piece) = 0;  // false once the client is gone
    virtual void done(const json& extras) = 0;         // extras: answer, sources, diagrams
    virtual void error(const std::string& message) = 0;
};

class AnswerEngine {
  public:
    virtual ~AnswerEngine() = default;
    virtual void answer(const AskRequest& request, AnswerSink& sink) = 0;
};

// `base_url` is read per answer: it is only known once the socket is bound.
std::unique_ptr<AnswerEngine> make_offline_engine(const LiveSettings& live,
                                                  const std::string& base_url);
std::unique_ptr<AnswerEngine> make_upstream_engine(const Options& options);

extern const char* const kNoModelText;

// The example links the offline engine attaches to general answers: anchors of the help page
// (/support.html), so the program's sources block has something real to open.
struct SupportAnchor {
    const char* id;
    const char* title;
};
extern const SupportAnchor kSupportAnchors[3];

}  // namespace devserver
