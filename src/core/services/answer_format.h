#pragma once
// The answer service's wire format: AskResult, source triples, the server-sent-event line
// reader and the meaning of one event. Pure functions, so parsers can be tested and fuzzed
// without a network.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/config.h"

namespace corvale {

// One web source (title, age, url).
struct Source {
    std::string title;
    std::string age;
    std::string url;
    bool operator==(const Source&) const = default;
};

struct AskResult {
    std::string answer;
    std::vector<Source> sources;
    std::optional<std::string> error;
    bool needs_login = false;
    std::optional<json> loadout_diagram;
    std::optional<json> talent_tree_diagram;
};

// The most sources an answer keeps; the rest are dropped with a log line.
inline constexpr size_t MAX_ANSWER_SOURCES = 20;

// Sources from a reply's `sources` value: null or missing gives none. Absent (with `problem`
// set) when it is not an array. An element that is not an object with a string `title` is
// skipped with a log line; beyond MAX_ANSWER_SOURCES the rest are dropped with a log line.
std::optional<std::vector<Source>> parse_sources(const json* sources, std::string* problem);

// A diagram document: the value when it is an object, else absent.
std::optional<json> diagram_from(const json& reply, const char* key);

// Splits a byte stream into lines ("\n", with one trailing "\r" removed). Bytes are kept until
// their line is complete, so a UTF-8 sequence or a line cut across network chunks arrives whole.
class SseLineSplitter {
  public:
    explicit SseLineSplitter(size_t max_line_bytes) : max_line_bytes_(max_line_bytes) {}

    // Calls `on_line` for every line completed by `chunk`; stops early when it returns false.
    // Returns false when it stopped early or the unfinished line outgrew the limit.
    template <typename OnLine>
    bool feed(std::string_view chunk, OnLine&& on_line) {
        while (!chunk.empty()) {
            const size_t nl = chunk.find('\n');
            if (nl == std::string_view::npos) {
                if (pending_.size() + chunk.size() > max_line_bytes_) {
                    overflow_ = true;
                    return false;
                }
                pending_.append(chunk);
                return true;
            }
            if (pending_.size() + nl > max_line_bytes_) {
                overflow_ = true;
                return false;
            }
            bool keep_going;
            if (pending_.empty()) {
                keep_going = on_line(trim_cr(chunk.substr(0, nl)));
            } else {
                pending_.append(chunk.substr(0, nl));
                keep_going = on_line(trim_cr(pending_));
                pending_.clear();
            }
            chunk.remove_prefix(nl + 1);
            if (!keep_going)
                return false;
        }
        return true;
    }

    // The unfinished last line (a body may end without a final newline).
    std::string_view remainder() const { return trim_cr(pending_); }
    bool overflow() const { return overflow_; }

  private:
    static std::string_view trim_cr(std::string_view line) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    }

    size_t max_line_bytes_;
    std::string pending_;
    bool overflow_ = false;
};

// What one line of the stream means.
struct StreamEvent {
    enum class Kind { Ignore, Delta, Error, Done, Malformed };
    Kind kind = Kind::Ignore;
    std::string text;  // the piece (Delta), the message (Error), the final answer (Done, may be
                       // empty) or what is wrong (Malformed)
    std::vector<Source> sources;
    std::optional<json> loadout_diagram;
    std::optional<json> talent_tree_diagram;
};

// Reads one line: not "data:", blank or not JSON is ignored; then a non-empty `error`, a
// `delta`, a true `done`, in that order; anything else is ignored. A `delta` that is not text or
// a `done` whose sources cannot be read is Malformed.
StreamEvent parse_stream_line(std::string_view line);

namespace detail {
// The general reading of a stripped "data:" payload, without the fast path for plain pieces
// (the fuzzer checks that both agree).
StreamEvent parse_stream_payload(std::string_view payload);
}  // namespace detail

}  // namespace corvale
