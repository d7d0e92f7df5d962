/*
 * Serves the question and feedback endpoints. Both ask handlers validate the body into an
 * AskRequest and hand it to the shared engine together with a sink: one sink collects the whole
 * answer for a single JSON reply, the other forwards each piece as a server-sent event while the
 * engine runs. Feedback bypasses the engine and stores one database row. Validation comes first in
 * each handler and sends its own 422, so the code after it works with checked fields.
 */
#include "ai_routes.h"

#include <cstdio>
#include <memory>

#include "answer_engine.h"

namespace devserver {

namespace {

constexpr size_t kMaxQuestion = 100000;
// The error text in read_ask spells out this 50, so the two must change together.
constexpr size_t kMaxHistory = 50;

const char* const kModes[] = {"general",    "lore",        "enemy_id",    "build_loadout",
                              "codex_plan", "codex_write", "codex_revise"};

// Checks only the alphabet, letting CR and LF through for wrapped Base64; nothing is decoded. The
// loop variable is unsigned because std::isalnum is undefined for negative values.
bool is_base64(const std::string& text) {
    for (unsigned char c : text) {
        if (!(std::isalnum(c) || c == '+' || c == '/' || c == '=' || c == '\n' || c == '\r'))
            return false;
    }
    return true;
}

// Reads the ask body; answers 422 and returns false when it is unusable.
bool read_ask(Call& call, AskRequest& out) {
    // Failures gather in f and reading goes on after one, so a single 422 can list several fields.
    Fields f(call.body);
    out.question = f.text("question", 1, kMaxQuestion);
    out.mode = f.has("mode") ? f.text("mode", 1, 40) : std::string("general");
    bool known = false;
    for (const char* m : kModes)
        known = known || out.mode == m;
    // Skipped once a failure is recorded, so an empty mode yields its length error alone and not a
    // second one.
    if (f.ok() && !known)
        f.fail("mode", "Unknown answer mode '" + out.mode + "'.");
    out.game_name = f.text("game_name", 0, 200, false);
    if (const json* image = f.value("image_b64"); image && !image->is_null()) {
        if (!image->is_string()) {
            f.fail("image_b64", "Field 'image_b64' must be a Base64 string or null.");
        } else {
            out.image_b64 = image->get<std::string>();
            out.has_image = true;
            if (!is_base64(out.image_b64))
                f.fail("image_b64", "Field 'image_b64' is not Base64.");
        }
    }
    out.use_search = f.boolean("use_search", false);
    // Null counts as absent and leaves the default empty array in place.
    if (const json* history = f.value("history"); history && !history->is_null()) {
        if (!history->is_array()) {
            f.fail("history", "Field 'history' must be an array.");
        } else if (history->size() > kMaxHistory) {
            f.fail("history", "At most 50 earlier exchanges.");
        } else {
            for (const auto& h : *history) {
                if (!h.is_object() || (h.contains("question") && !h["question"].is_string()) ||
                    (h.contains("answer") && !h["answer"].is_string())) {
                    f.fail(
                        "history",
                        "Every exchange must be an object with 'question' and 'answer' strings.");
                    // One bad exchange is enough; going on could repeat the same message up to 50
                    // times.
                    break;
                }
            }
            if (f.ok())
                out.history = *history;
        }
    }
    out.local_time = f.text("local_time", 0, 200, false);
    return !f.reject(call.res);
}

// Gathers the answer for the one-shot reply. Unless the engine calls done(), finished stays false
// and ask() turns failure into an error status.
class CollectSink : public AnswerSink {
  public:
    bool delta(const std::string& piece) override {
        text += piece;
        return true;
    }
    void done(const json& e) override {
        finished = true;
        extras = e;
    }
    void error(const std::string& message) override { failure = message; }

    std::string text;
    json extras = json::object();
    bool finished = false;
    std::string failure;
};

class SseSink : public AnswerSink {
  public:
    explicit SseSink(httplib::DataSink& sink) : sink_(sink) {}
    bool delta(const std::string& piece) override { return send(json{{"delta", piece}}); }
    void done(const json& extras) override {
        // Extras are merged in beside the marker, so {"sources": []} goes out as {"done": true,
        // "sources": []}.
        json event{{"done", true}};
        for (auto it = extras.begin(); it != extras.end(); ++it)
            event[it.key()] = it.value();
        send(event);
    }
    void error(const std::string& message) override { send(json{{"error", message}}); }

  private:
    bool send(const json& event) {
        // JSON escapes line breaks inside strings, so an event stays on one data line and the
        // blank line ends it. The result travels back through delta() to tell the engine whether
        // the client is still there.
        std::string line = "data: " + to_text(event) + "\n\n";
        return sink_.is_writable() && sink_.write(line.data(), line.size());
    }
    httplib::DataSink& sink_;
};

void ask(Context& ctx, Call& call) {
    AskRequest request;
    if (!read_ask(call, request))
        return;
    CollectSink sink;
    ctx.engine->answer(request, sink);
    if (!sink.finished) {
        // The message is compared by content: the no-model text gives 503, while other failures,
        // or an engine that ends without done(), give 502.
        int status = sink.failure == kNoModelText ? 503 : 502;
        reply_detail(call.res, status,
                     sink.failure.empty() ? "The answer engine failed." : sink.failure);
        return;
    }
    json reply = json::object();
    std::string answer = sink.extras.value("answer", std::string());
    // A non-empty final answer wins over the collected pieces: "Hel" and "lo" give "Hello" unless
    // the extras carry an answer of their own.
    reply["answer"] = answer.empty() ? sink.text : answer;
    reply["sources"] = sink.extras.contains("sources") && sink.extras["sources"].is_array()
                           ? sink.extras["sources"]
                           : json::array();
    for (const char* key : {"loadout_diagram", "talent_tree_diagram"}) {
        if (sink.extras.contains(key) && sink.extras[key].is_object())
            reply[key] = sink.extras[key];
    }
    reply_json(call.res, 200, reply);
}

void ask_stream(Context& ctx, Call& call) {
    // The provider runs after this handler has returned, so it shares ownership of the request; a
    // plain local would be gone by then.
    auto request = std::make_shared<AskRequest>();
    if (!read_ask(call, *request))
        return;
    call.res.set_header("Cache-Control", "no-cache");
    call.res.set_chunked_content_provider(
        "text/event-stream; charset=utf-8", [&ctx, request](size_t, httplib::DataSink& sink) {
            try {
                SseSink out(sink);
                ctx.engine->answer(*request, out);
            } catch (const std::exception& e) {
                // The response has already started and dispatch's catch no longer surrounds this
                // code, so the error is logged and returning false cuts the stream off.
                std::fprintf(stderr, "[WARNING] answer stream failed: %s\n", e.what());
                return false;
            }
            // Ends the chunked body; without it the server would call the provider again and run
            // the engine a second time.
            sink.done();
            return true;
        });
}

void feedback(Context& ctx, Call& call) {
    Fields f(call.body);
    std::string question = f.text("question", 0, kMaxQuestion);
    std::string answer = f.text("answer", 0, 200000);
    std::string mode = f.text("mode", 0, 40, false);
    std::string game = f.text("game_name", 0, 200, false);
    std::string rating = f.text("rating", 1, 10);
    if (f.ok() && rating != "up" && rating != "down")
        f.fail("rating", "Rating must be 'up' or 'down'.");
    // Stays unset when the key is missing or null, which keeps "no description" apart from an
    // empty one.
    std::optional<std::string> description;
    if (f.has("description"))
        description = f.text("description", 0, 2000);
    if (f.reject(call.res))
        return;
    // Held until the reply is built, so that last_insert_id() reads the id of this insert and not
    // one from another request.
    auto held = ctx.db.lock();
    Query q(
        ctx.db,
        "INSERT INTO feedback (user_id, question, answer, mode, game_name, rating, description, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    q.bind(call.user->id)
        .bind(question)
        .bind(answer)
        .bind(mode)
        .bind(game)
        .bind(rating)
        .bind(description)
        .bind(ctx.clock.now());
    if (!q.run()) {
        reply_detail(call.res, 500, "Could not store feedback.");
        return;
    }
    reply_json(call.res, 200, json{{"ok", true}, {"id", ctx.db.last_insert_id()}});
}

}  // namespace

void register_ai_routes(Api& api) {
    Context& ctx = api.context();
    using F = Api::Flags;
    // The ask routes take kLargeBody because an image travels inside the JSON; feedback keeps the
    // small limit. The lambdas hold ctx by reference, so it must outlive the registered handlers.
    api.add("POST", "/ai/ask", F::kAuth | F::kJsonBody | F::kLargeBody,
            [&ctx](Call& c) { ask(ctx, c); });
    api.add("POST", "/ai/ask/stream", F::kAuth | F::kJsonBody | F::kLargeBody,
            [&ctx](Call& c) { ask_stream(ctx, c); });
    api.add("POST", "/ai/feedback", F::kAuth | F::kJsonBody, [&ctx](Call& c) { feedback(ctx, c); });
}

}  // namespace devserver
