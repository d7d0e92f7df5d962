#include "core/services/answer_format.h"

#include <cstdio>

#include "core/app/json_parse.h"
#include "core/services/service_result.h"

namespace corvale {

namespace {

std::string_view strip_blanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string optional_text(const json& source, const char* key) {
    const auto it = source.find(key);
    return it != source.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<std::vector<Source>> parse_sources(const json* sources, std::string* problem) {
    std::vector<Source> out;
    if (sources == nullptr || sources->is_null())
        return out;
    if (!sources->is_array()) {
        if (problem != nullptr)
            *problem = "sources is not an array";
        return std::nullopt;
    }
    // One bad source costs that source, not the answer; and an answer never carries more than
    // MAX_ANSWER_SOURCES, since every one is shown, stored in history and sent back as context.
    size_t skipped = 0;
    size_t usable = 0;
    for (const json& element : *sources) {
        const auto title = element.is_object() ? element.find("title") : element.end();
        if (!element.is_object() || title == element.end() || !title->is_string()) {
            ++skipped;
            continue;
        }
        if (++usable > MAX_ANSWER_SOURCES)
            continue;
        out.push_back({title->get<std::string>(), optional_text(element, "age"),
                       optional_text(element, "url")});
    }
    if (skipped > 0)
        std::printf("[WARNING] Skipped %zu source%s without a title\n", skipped,
                    skipped == 1 ? "" : "s");
    if (usable > MAX_ANSWER_SOURCES)
        std::printf("[WARNING] Kept the first %zu of %zu sources\n", MAX_ANSWER_SOURCES, usable);
    return out;
}

std::optional<json> diagram_from(const json& reply, const char* key) {
    const auto it = reply.find(key);
    if (it == reply.end() || !it->is_object())
        return std::nullopt;
    return *it;
}

namespace {

// The bulk of every stream is {"delta": "plain text"}: read that shape without building a JSON
// document. Anything else (escapes, control characters, other keys) takes the general path.
std::optional<std::string_view> plain_delta(std::string_view payload) {
    constexpr std::string_view blanks = " \t\r\n";
    const auto skip = [&](size_t at) {
        const size_t next = payload.find_first_not_of(blanks, at);
        return next == std::string_view::npos ? payload.size() : next;
    };
    constexpr std::string_view key = "\"delta\"";
    size_t at = skip(0);
    if (at >= payload.size() || payload[at] != '{')
        return std::nullopt;
    at = skip(at + 1);
    if (payload.substr(at, key.size()) != key)
        return std::nullopt;
    at = skip(at + key.size());
    if (at >= payload.size() || payload[at] != ':')
        return std::nullopt;
    at = skip(at + 1);
    if (at >= payload.size() || payload[at] != '"')
        return std::nullopt;
    const size_t start = at + 1;
    size_t end = start;
    while (end < payload.size() && payload[end] != '"') {
        const auto c = static_cast<unsigned char>(payload[end]);
        if (c == '\\' || c < 0x20)
            return std::nullopt;
        ++end;
    }
    if (end >= payload.size())
        return std::nullopt;
    at = skip(end + 1);
    if (at >= payload.size() || payload[at] != '}' || skip(at + 1) != payload.size())
        return std::nullopt;
    const std::string_view text = payload.substr(start, end - start);
    if (!is_valid_utf8(text))
        return std::nullopt;
    return text;
}

}  // namespace

StreamEvent parse_stream_line(std::string_view line) {
    StreamEvent event;
    constexpr std::string_view prefix = "data:";
    if (line.substr(0, prefix.size()) != prefix)
        return event;
    const std::string_view payload = strip_blanks(line.substr(prefix.size()));
    if (payload.empty())
        return event;
    if (const auto piece = plain_delta(payload)) {
        event.kind = StreamEvent::Kind::Delta;
        event.text = std::string(*piece);
        return event;
    }
    return detail::parse_stream_payload(payload);
}

namespace detail {

StreamEvent parse_stream_payload(std::string_view payload) {
    StreamEvent event;
    const json obj = parse_json(payload);
    if (obj.is_discarded() || !obj.is_object())
        return event;

    if (const auto error = obj.find("error"); error != obj.end()) {
        if (json_truthy(*error)) {
            event.kind = StreamEvent::Kind::Error;
            event.text = error->is_string() ? error->get<std::string>() : json_text(*error);
            return event;
        }
    }
    if (const auto delta = obj.find("delta"); delta != obj.end()) {
        if (!delta->is_string()) {
            event.kind = StreamEvent::Kind::Malformed;
            event.text = "a delta event without text";
            return event;
        }
        event.kind = StreamEvent::Kind::Delta;
        event.text = delta->get<std::string>();
        return event;
    }
    if (const auto done = obj.find("done");
        done != obj.end() && done->is_boolean() && done->get<bool>()) {
        const auto sources_it = obj.find("sources");
        std::string problem;
        auto sources = parse_sources(sources_it == obj.end() ? nullptr : &*sources_it, &problem);
        if (!sources) {
            event.kind = StreamEvent::Kind::Malformed;
            event.text = "the done event's " + problem;
            return event;
        }
        event.kind = StreamEvent::Kind::Done;
        event.sources = std::move(*sources);
        if (const auto answer = obj.find("answer"); answer != obj.end() && answer->is_string())
            event.text = answer->get<std::string>();
        event.loadout_diagram = diagram_from(obj, "loadout_diagram");
        event.talent_tree_diagram = diagram_from(obj, "talent_tree_diagram");
    }
    return event;
}

}  // namespace detail

}  // namespace corvale
