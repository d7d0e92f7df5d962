// Relays questions to an OpenAI-compatible chat-completions endpoint (a local Ollama or
// llama.cpp server, or a hosted one) and turns its stream into our events.
#include <httplib.h>

#include <cctype>
#include <cstdlib>

#include "answer_engine.h"
#include "core/app/json_parse.h"

namespace devserver {

namespace {

// Exact, case-sensitive match. The result steers two things that must agree: system_prompt adds
// the JSON reply format, and answer holds the text back until codex_reply_problem has accepted it.
bool is_codex_mode(const std::string& mode) {
    return mode == "codex_plan" || mode == "codex_write" || mode == "codex_revise";
}

// The reply format the Codex client reads for each of its modes.
std::string codex_format(const std::string& mode) {
    // codex_reply_problem parses the whole reply as one JSON text and strips nothing but a
    // surrounding code fence, so a sentence of prose before or after the object would make the
    // reply unusable.
    const std::string common =
        " Reply with one JSON object and nothing else: no prose before or after it, no code "
        "fence.";
    if (mode == "codex_plan")
        return common +
               " Shape: {\"pages\": [{\"title\": string, \"kind\": one of \"lore\", "
               "\"guide\", \"reference\", \"hub\", \"hatnote\": one-line summary, "
               "\"headings\": [{\"heading\": string, \"outline\": one line}]}]}. Every page "
               "has a non-empty title.";
    return common +
           " Shape: {\"hatnote\": one-line summary, \"facts\": [{\"label\": string, "
           "\"value\": string}], \"sections\": [{\"heading\": string, \"paragraphs\": "
           "[string], \"grounded\": true when the section draws on a cited source}]}. At least "
           "one section with a non-empty heading and at least one non-empty paragraph. Inside "
           "paragraphs, link other pages as [[Title]] and cite sources as [1]." +
           (mode == "codex_revise"
                ? std::string(" Return every section of the page as it should read after the "
                              "revision, in order: a section left out is removed from the "
                              "page. Keep the citation numbers already there; new prose "
                              "without a citation has grounded false.")
                : std::string());
}

// Builds one system message. Game name and local time are left out when empty, so the model never
// sees a sentence with a blank in it; the reply format is added for Codex modes alone.
std::string system_prompt(const AskRequest& r) {
    std::string text =
        "You are Ondrel, the in-game assistant of Corvale, a desktop companion for PC games. "
        "Answer concisely and concretely.";
    if (!r.game_name.empty())
        text += " The player is playing \"" + r.game_name + "\".";
    text += " Answer mode: " + r.mode + ".";
    if (is_codex_mode(r.mode))
        text += codex_format(r.mode);
    if (!r.local_time.empty())
        text += " The player's local time is " + r.local_time + ".";
    return text;
}

// False for a missing key, a non-string value and a string of nothing but whitespace. The
// is_string test has to come before get_ref, which throws when the value has another type.
bool non_empty_text(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() &&
           it->get_ref<const std::string&>().find_first_not_of(" \t\r\n") != std::string::npos;
}

// Why a model's reply is not a document the Codex client can use in `mode`, or "" when it is.
// A reply the client would refuse is reported here, where the model's failure is plain.
std::string codex_reply_problem(const std::string& mode, std::string text) {
    // The text is a by-value copy, so trimming here leaves the caller's reply as the model wrote
    // it. A reply of whitespace alone becomes empty and is then reported as not being JSON.
    const size_t first = text.find_first_not_of(" \t\r\n");
    text.erase(0, first == std::string::npos ? text.size() : first);
    // Models often wrap JSON in a fence despite the prompt. For a reply that opens with three
    // backticks and the word json, start moves from 3 to 7 and those seven characters go; trailing
    // whitespace is then cut so that the closing backticks are the last three characters and can
    // be matched.
    if (text.rfind("```", 0) == 0) {
        size_t start = 3;
        while (start < text.size() && std::isalpha(static_cast<unsigned char>(text[start])))
            ++start;
        text.erase(0, start);
        const size_t last = text.find_last_not_of(" \t\r\n");
        text.erase(last == std::string::npos ? 0 : last + 1);
        if (text.size() >= 3 && text.compare(text.size() - 3, 3, "```") == 0)
            text.erase(text.size() - 3);
    }
    const json doc = corvale::parse_json<json>(text);
    if (doc.is_discarded())
        return "the reply is not JSON";
    if (!doc.is_object())
        return "the reply is not a JSON object";
    const char* list = mode == "codex_plan" ? "pages" : "sections";
    const auto items = doc.find(list);
    if (items == doc.end() || !items->is_array())
        return std::string("the reply has no \"") + list + "\" list";
    // One usable entry is enough, and the others are passed over rather than rejected. A plan
    // whose first page has an empty title and whose second is titled "Bosses" is accepted at the
    // second; an empty list falls through to the message below.
    for (const json& item : *items) {
        if (!item.is_object())
            continue;
        if (mode == "codex_plan") {
            if (non_empty_text(item, "title"))
                return {};
            continue;
        }
        const auto paragraphs = item.find("paragraphs");
        // The comparison with end() must stay ahead of is_array, because the iterator cannot be
        // dereferenced when the section has no paragraphs key.
        if (!non_empty_text(item, "heading") || paragraphs == item.end() || !paragraphs->is_array())
            continue;
        for (const json& p : *paragraphs)
            if (p.is_string() &&
                p.get_ref<const std::string&>().find_first_not_of(" \t\r\n") != std::string::npos)
                return {};
    }
    return mode == "codex_plan" ? "no page has a title"
                                : "no section has a heading and a paragraph";
}

// Order matters to the model: the system prompt first, then each earlier exchange as a user and
// assistant pair, then the new question last. History entries that are not objects are skipped,
// and a missing question or answer becomes an empty string, which keeps the roles alternating.
json build_messages(const AskRequest& r) {
    json messages = json::array();
    messages.push_back(json{{"role", "system"}, {"content", system_prompt(r)}});
    for (const auto& h : r.history) {
        if (!h.is_object())
            continue;
        messages.push_back(json{{"role", "user"}, {"content", h.value("question", std::string())}});
        messages.push_back(
            json{{"role", "assistant"}, {"content", h.value("answer", std::string())}});
    }
    // With an image the content is a list of parts instead of a plain string. The picture travels
    // inline as a data URL, so image_b64 must already be Base64 text of a PNG; nothing is encoded
    // here.
    if (r.has_image) {
        messages.push_back(json{
            {"role", "user"},
            {"content", json::array({json{{"type", "text"}, {"text", r.question}},
                                     json{{"type", "image_url"},
                                          {"image_url",
                                           {{"url", "data:image/png;base64," + r.image_b64}}}}})}});
    } else {
        messages.push_back(json{{"role", "user"}, {"content", r.question}});
    }
    return messages;
}

// Understands an "error" string, an "error" object with a "message", and a top-level "detail"
// string, in that order. Other bodies, including ones that are not JSON, give an empty string, and
// the callers then supply their own wording.
std::string upstream_error_text(const std::string& body) {
    auto parsed = corvale::parse_json<json>(body);
    if (parsed.is_object()) {
        if (parsed.contains("error")) {
            const auto& e = parsed["error"];
            if (e.is_string())
                return e.get<std::string>();
            if (e.is_object() && e.contains("message") && e["message"].is_string())
                return e["message"].get<std::string>();
        }
        if (parsed.contains("detail") && parsed["detail"].is_string())
            return parsed["detail"].get<std::string>();
    }
    return {};
}

// The members are set in the constructor and only read afterwards; the HTTP client and the stream
// state are locals of answer, so one question leaves nothing behind for the next.
class UpstreamEngine : public AnswerEngine {
  public:
    explicit UpstreamEngine(const Options& o) : model_(o.upstream_model) {
        std::string url = o.upstream_url;
        while (!url.empty() && url.back() == '/')
            url.pop_back();
        // The client wants the origin and the path separately. The search starts three characters
        // past the scheme's end to step over "://", so a base URL ending in /v1/ loses its last
        // slash, is split before /v1, and gives the path /v1/chat/completions. Without a scheme
        // the whole string becomes the origin.
        auto scheme_end = url.find("://");
        auto path_start =
            scheme_end == std::string::npos ? std::string::npos : url.find('/', scheme_end + 3);
        origin_ = path_start == std::string::npos ? url : url.substr(0, path_start);
        path_ = (path_start == std::string::npos ? std::string() : url.substr(path_start)) +
                "/chat/completions";
        // The option holds the name of an environment variable, not the key itself. When it is
        // unset, key_ stays empty and answer sends no Authorization header, which suits a local
        // server.
        if (!o.upstream_key_env.empty()) {
            const char* key = std::getenv(o.upstream_key_env.c_str());
            if (key)
                key_ = key;
        }
    }

    void answer(const AskRequest& r, AnswerSink& sink) override {
        httplib::Client client(origin_);
        client.set_connection_timeout(10);
        // In seconds, and it limits each wait for data rather than the whole answer, so a long
        // reply may take longer as long as pieces keep arriving.
        client.set_read_timeout(100);
        client.enable_server_certificate_verification(true);

        json body{{"model", model_}, {"stream", true}, {"messages", build_messages(r)}};
        httplib::Request req;
        req.method = "POST";
        req.path = path_;
        req.headers.emplace("Content-Type", "application/json");
        req.headers.emplace("Accept", "text/event-stream");
        if (!key_.empty())
            req.headers.emplace("Authorization", "Bearer " + key_);
        req.body = to_text(body);

        const bool codex = is_codex_mode(r.mode);
        int status = 0;
        std::string error_body;
        std::string buffer;
        std::string full;
        bool finished = false;
        bool failed = false;
        bool client_gone = false;
        // Runs once the headers are in and before any body bytes, so the receiver below already
        // knows whether it is reading a stream or an error body. Returning true for error statuses
        // too lets that body be read.
        req.response_handler = [&](const httplib::Response& res) {
            status = res.status;
            return true;
        };
        req.content_receiver = [&](const char* data, size_t len, uint64_t, uint64_t) {
            if (status != 200) {
                // The size is tested before a chunk is added, so the text can pass 65536 bytes by
                // part of one chunk. Later chunks are dropped, but the transfer is allowed to run
                // to its end.
                if (error_body.size() < 65536)
                    error_body.append(data, len);
                return true;
            }
            buffer.append(data, len);
            size_t nl;
            // Network chunks do not respect line ends. Whole lines are taken from the front and an
            // unfinished one waits in buffer for the next call, so an event split over two chunks
            // is still parsed in one piece.
            while ((nl = buffer.find('\n')) != std::string::npos) {
                std::string line = buffer.substr(0, nl);
                buffer.erase(0, nl + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (line.rfind("data:", 0) != 0)
                    continue;
                std::string payload = line.substr(5);
                auto first = payload.find_first_not_of(' ');
                payload = first == std::string::npos ? "" : payload.substr(first);
                if (payload.empty())
                    continue;
                // The end marker is not JSON, so it has to be recognised before parsing. Returning
                // false ends the transfer early, which makes send report a failure; finished is
                // what tells this apart from a real one.
                if (payload == "[DONE]") {
                    finished = true;
                    return false;
                }
                auto event = corvale::parse_json<json>(payload);
                if (!event.is_object())
                    continue;
                // A server can fail after it has already answered 200, and then the error comes as
                // an event. It is reported at once, and failed stops the code after send from
                // reporting a second outcome.
                if (event.contains("error")) {
                    std::string text = upstream_error_text(payload);
                    sink.error("Upstream model error: " +
                               (text.empty() ? std::string("unknown") : text));
                    failed = true;
                    return false;
                }
                auto choices = event.find("choices");
                if (choices == event.end() || !choices->is_array() || choices->empty())
                    continue;
                const auto& choice = (*choices)[0];
                if (choice.contains("delta") && choice["delta"].is_object()) {
                    const auto& d = choice["delta"];
                    if (d.contains("content") && d["content"].is_string()) {
                        std::string piece = d["content"].get<std::string>();
                        if (!piece.empty()) {
                            full += piece;
                            // A Codex document is relayed only once it is whole and checked.
                            if (!codex && !sink.delta(piece)) {
                                client_gone = true;
                                return false;
                            }
                        }
                    }
                }
                // Some servers close the stream after a finish reason without sending the end
                // marker, so this alone counts as complete. Reading goes on, as later lines may
                // still follow.
                if (choice.contains("finish_reason") && choice["finish_reason"].is_string())
                    finished = true;
            }
            return true;
        };

        httplib::Response res;
        httplib::Error err = httplib::Error::Success;
        bool sent = client.send(req, res, err);
        if (failed || client_gone)
            return;
        // Must be tested before sent, err and status: a stream stopped at the end marker counts as
        // a failed send although the answer is complete.
        if (finished) {
            if (codex) {
                if (const std::string problem = codex_reply_problem(r.mode, full);
                    !problem.empty()) {
                    sink.error("Upstream model error: the model's " + r.mode +
                               " reply was not usable (" + problem + ").");
                    return;
                }
                // The client gets a checked Codex document as a single delta followed by done, the
                // same sequence as a streamed answer with one piece.
                if (!sink.delta(full))
                    return;
            }
            sink.done(json{{"answer", full}, {"sources", json::array()}});
            return;
        }
        // The status is 0 until response headers arrive, so a nonzero value here means the server
        // did reply, and its own explanation is added when one can be read.
        if (status != 0 && status != 200) {
            std::string text = upstream_error_text(error_body);
            sink.error("Upstream model error: HTTP " + std::to_string(status) +
                       (text.empty() ? std::string() : " - " + text));
            return;
        }
        if (!sent && status == 0) {
            sink.error("Upstream model error: could not reach " + origin_ + " (" +
                       httplib::to_string(err) + ").");
            return;
        }
        // What remains is a 200 response that broke off or closed with neither a finish reason nor
        // the end marker. Text already relayed stays with the client, but done is not sent for it.
        sink.error("Upstream model error: the stream ended before the answer finished.");
    }

  private:
    std::string origin_;
    std::string path_;
    std::string model_;
    std::string key_;
};

}  // namespace

// The options are read during construction alone; the engine keeps its own copies, so later
// changes to them or to the environment variable have no effect on it.
std::unique_ptr<AnswerEngine> make_upstream_engine(const Options& options) {
    return std::make_unique<UpstreamEngine>(options);
}

}  // namespace devserver
