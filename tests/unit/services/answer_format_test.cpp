// The stream's line reader, the meaning of one event, sources and the server's `detail`.
#include <gtest/gtest.h>

#include "core/services/answer_format.h"
#include "core/services/service_result.h"

namespace corvale {
namespace {

using Kind = StreamEvent::Kind;

// What one line must turn into. For Kind::Malformed the text is the reason, and for Kind::Ignore
// it is empty.
struct LineCase {
    const char* line;
    Kind kind;
    const char* text;
};

// Feeds single lines, without their line ends, to parse_stream_line.
TEST(ParseStreamLine, ClassifiesEveryKindOfLine) {
    // The order of the keys' meaning shows in the mixed rows: a non-empty error wins over delta,
    // and delta wins over done. An empty or null error does not count, so {"error": null, "delta":
    // "x"} is a delta. done counts only as the boolean true, not as "yes". The space after "data:"
    // is optional, but a space before it makes the line an ignored one. Ignore is for lines that
    // carry nothing known, Malformed for a known key with a value of the wrong type.
    const LineCase cases[] = {
        {": keep-alive", Kind::Ignore, ""},
        {"event: ping", Kind::Ignore, ""},
        {"data:", Kind::Ignore, ""},
        {"data:   ", Kind::Ignore, ""},
        {"data: not-json", Kind::Ignore, ""},
        {"data: [1,2]", Kind::Ignore, ""},
        {"data: \"text\"", Kind::Ignore, ""},
        {"data: {\"done\": false}", Kind::Ignore, ""},
        {"data: {\"done\": \"yes\"}", Kind::Ignore, ""},
        {"data: {\"error\": \"\"}", Kind::Ignore, ""},
        {"data: {\"error\": null, \"delta\": \"x\"}", Kind::Delta, "x"},
        {"data: {\"something\": 1}", Kind::Ignore, ""},
        {" data: {\"delta\": \"x\"}", Kind::Ignore, ""},
        {"data: {\"delta\": \"He\"}", Kind::Delta, "He"},
        {"data:{\"delta\":\" spaced \"}", Kind::Delta, " spaced "},
        {"data: {\"delta\": \"\"}", Kind::Delta, ""},
        {"data: {\"delta\": \"caf\\u00e9\"}", Kind::Delta, "caf\xc3\xa9"},
        {"data: {\"delta\": 5}", Kind::Malformed, "a delta event without text"},
        {"data: {\"error\": \"Model overloaded\", \"delta\": \"x\"}", Kind::Error,
         "Model overloaded"},
        {"data: {\"delta\": \"x\", \"done\": true}", Kind::Delta, "x"},
        {"data: {\"done\": true}", Kind::Done, ""},
        {"data: {\"done\": true, \"answer\": \"Hello!\"}", Kind::Done, "Hello!"},
        {"data: {\"done\": true, \"sources\": \"nope\"}", Kind::Malformed,
         "the done event's sources is not an array"},
        // A source without a title is skipped; the answer stands.
        {"data: {\"done\": true, \"sources\": [{\"url\": \"u\"}]}", Kind::Done, ""},
        // Invalid UTF-8 inside a JSON string is not JSON.
        {"data: {\"delta\": \"\xff\xfe\"}", Kind::Ignore, ""},
    };
    for (const LineCase& c : cases) {
        const StreamEvent event = parse_stream_line(c.line);
        EXPECT_EQ(event.kind, c.kind) << c.line;
        EXPECT_EQ(event.text, c.text) << c.line;
    }
}

// An object makes a diagram present even when its slots are empty, whereas null leaves it absent.
TEST(ParseStreamLine, DoneCarriesSourcesAndDiagrams) {
    const StreamEvent event = parse_stream_line(
        R"(data: {"done": true, "answer": "A", "sources": [{"title": "T", "age": "2d", "url": "https://x"}, {"title": "Only"}], "loadout_diagram": {"slots": []}, "talent_tree_diagram": null})");
    ASSERT_EQ(event.kind, Kind::Done);
    EXPECT_EQ(event.sources, (std::vector<Source>{{"T", "2d", "https://x"}, {"Only", "", ""}}));
    ASSERT_TRUE(event.loadout_diagram.has_value());
    EXPECT_TRUE(event.loadout_diagram->contains("slots"));
    EXPECT_FALSE(event.talent_tree_diagram.has_value());
    // Null sources mean no sources; the "nope" string in the table above is Malformed instead.
    EXPECT_TRUE(parse_stream_line(R"(data: {"done": true, "sources": null})").sources.empty());
}

// Feeds `chunks` and returns the completed lines followed by the remainder as "<rest>".
std::vector<std::string> split(const std::vector<std::string>& chunks, size_t limit = 1024) {
    SseLineSplitter splitter(limit);
    std::vector<std::string> lines;
    for (const std::string& chunk : chunks) {
        splitter.feed(chunk, [&](std::string_view line) {
            // Copies the text, because a string_view does not own it and the lines must outlive
            // this callback.
            lines.emplace_back(line);
            return true;
        });
    }
    // Always the last element, even when nothing is left over, so a test sees text that is still
    // waiting for its newline.
    lines.push_back("<rest>" + std::string(splitter.remainder()));
    return lines;
}

TEST(SseLineSplitter, JoinsLinesAndUtf8SequencesCutAcrossChunks) {
    using V = std::vector<std::string>;
    // The empty line between two events is delivered as "" and not swallowed.
    EXPECT_EQ(split({"data: a\n\ndata: b\n"}), (V{"data: a", "", "data: b", "<rest>"}));
    // The "\r" ends one chunk and its "\n" is the next, yet the line comes out without the "\r".
    EXPECT_EQ(split({"da", "ta: {\"delta\":", " \"x\"}\r", "\n"}),
              (V{"data: {\"delta\": \"x\"}", "<rest>"}));
    // "é" is two bytes; the cut falls between them.
    EXPECT_EQ(split({"data: caf\xc3", "\xa9\n"}), (V{"data: caf\xc3\xa9", "<rest>"}));
    // "b" has no newline yet, so it is kept and "c" is added to it: the remainder is "bc" and no
    // second line is reported.
    EXPECT_EQ(split({"a\nb", "c"}), (V{"a", "<rest>bc"}));
    EXPECT_EQ(split({"\n\n", "\n"}), (V{"", "", "", "<rest>"}));
}

// feed returns false for two different reasons, and overflow() tells them apart.
TEST(SseLineSplitter, StopsWhenTheHandlerSaysSoAndOnOverlongLines) {
    SseLineSplitter splitter(8);
    int seen = 0;
    // The handler returns true for "a" (seen 1) and false for "b" (seen 2). "c" is in the same
    // chunk but must not be delivered.
    EXPECT_FALSE(splitter.feed("a\nb\nc\n", [&](std::string_view) { return ++seen < 2; }));
    EXPECT_EQ(seen, 2);
    EXPECT_FALSE(splitter.overflow());

    SseLineSplitter small(8);
    const auto accept = [](std::string_view) { return true; };
    // The limit of 8 counts the unfinished line across chunks: 5 characters fit, 4 more make 9 and
    // overflow although no newline has come.
    EXPECT_TRUE(small.feed("12345", accept));
    EXPECT_FALSE(small.feed("6789", accept));
    EXPECT_TRUE(small.overflow());
    SseLineSplitter whole(8);
    // A line of 9 characters is refused even when its newline arrives in the same chunk.
    EXPECT_FALSE(whole.feed("123456789\n", accept));
    EXPECT_TRUE(whole.overflow());
}

struct DetailCase {
    const char* name;
    const char* body;
    const char* expected;
};

// The fallback is used whenever the body gives no usable detail, so the user never sees raw HTML
// or an empty message.
TEST(ExtractErrorDetail, FollowsTheServerShapes) {
    // In an array the messages are joined with "; ". An object without msg appears as its JSON
    // text, and elements that are not objects are left out: {"loc": ["body"]}, {"msg": "m"} and 3
    // give two parts. If nothing remains, the fallback is used. A number is turned into text, so
    // 42 gives "42".
    const DetailCase cases[] = {
        {"string detail", R"({"detail": "Slow down"})", "Slow down"},
        {"validation array", R"({"detail": [{"msg": "email is invalid"}, {"msg": "too short"}]})",
         "email is invalid; too short"},
        {"array element without msg", R"({"detail": [{"loc": ["body"]}, {"msg": "m"}, 3]})",
         R"({"loc":["body"]}; m)"},
        {"array of non-objects", R"({"detail": ["a", 1]})", "FALLBACK"},
        {"empty array", R"({"detail": []})", "FALLBACK"},
        {"empty string", R"({"detail": ""})", "FALLBACK"},
        {"null detail", R"({"detail": null})", "FALLBACK"},
        {"number detail", R"({"detail": 42})", "42"},
        {"no detail", R"({"message": "x"})", "FALLBACK"},
        {"not an object", R"(["detail"])", "FALLBACK"},
        {"plain text", "Internal Server Error", "FALLBACK"},
        {"html", "<html><body>503</body></html>", "FALLBACK"},
        {"empty body", "", "FALLBACK"},
        {"invalid utf-8", "{\"detail\": \"\xff\"}", "FALLBACK"},
        {"non-string msg", R"({"detail": [{"msg": 7}]})", "7"},
    };
    for (const DetailCase& c : cases)
        EXPECT_EQ(_extract_error_detail(c.body, "FALLBACK"), c.expected) << c.name;
}

// Only the title is required. An age of 3 is not text and becomes "", but source A stays; the
// entry with just an age and the bare 7 are dropped.
TEST(ParseSources, SkipsSourcesWithoutATitleAndDefaultsTheRest) {
    std::string problem;
    const json mixed = json::parse(R"([{"title": "A", "age": 3, "url": "u"}, {"age": "1d"}, 7,
                                       {"title": "B", "age": "2d"}])");
    EXPECT_EQ(parse_sources(&mixed, &problem),
              (std::vector<Source>{{"A", "", "u"}, {"B", "2d", ""}}));
    const json not_array = json::parse(R"({"title": "A"})");
    EXPECT_FALSE(parse_sources(&not_array, &problem).has_value());
    EXPECT_EQ(problem, "sources is not an array");
    // A null pointer stands for an absent key and gives an empty list, not a failure.
    EXPECT_TRUE(parse_sources(nullptr, &problem)->empty());
}

// The cap keeps the first sources in their order, so the last one kept is number
// MAX_ANSWER_SOURCES - 1.
TEST(ParseSources, KeepsOnlyTheFirstFewOfAFlood) {
    json flood = json::array();
    for (int i = 0; i < 100000; ++i)
        flood.push_back(
            {{"title", "S" + std::to_string(i)}, {"url", "https://x/" + std::to_string(i)}});
    std::string problem;
    const auto kept = parse_sources(&flood, &problem);
    ASSERT_TRUE(kept.has_value());
    ASSERT_EQ(kept->size(), MAX_ANSWER_SOURCES);
    EXPECT_EQ(kept->front().title, "S0");
    EXPECT_EQ(kept->back().title, "S" + std::to_string(MAX_ANSWER_SOURCES - 1));
}

TEST(StreamPayload, DeepNestingIsSkippedNotParsed) {
    // Deep enough to overflow the stack when copied or destroyed recursively.
    const std::string deep =
        R"({"x": )" + std::string(200000, '[') + std::string(200000, ']') + R"(, "delta": "a"})";
    // The payload also has a valid "delta": "a", so Ignore can come only from the depth. Both
    // entry points are tried: the bare payload and the whole line.
    EXPECT_EQ(detail::parse_stream_payload(deep).kind, StreamEvent::Kind::Ignore);
    EXPECT_EQ(parse_stream_line("data: " + deep).kind, StreamEvent::Kind::Ignore);
}

}  // namespace
}  // namespace corvale
