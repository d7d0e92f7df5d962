// The stream's line reader, the meaning of one event, sources and the server's `detail`.
#include <gtest/gtest.h>

#include "core/services/answer_format.h"
#include "core/services/service_result.h"

namespace corvale {
namespace {

using Kind = StreamEvent::Kind;

struct LineCase {
    const char* line;
    Kind kind;
    const char* text;
};

TEST(ParseStreamLine, ClassifiesEveryKindOfLine) {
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
        {"data: {\"done\": true, \"sources\": [{\"url\": \"u\"}]}", Kind::Malformed,
         "the done event's a source has no title"},
        // Invalid UTF-8 inside a JSON string is not JSON.
        {"data: {\"delta\": \"\xff\xfe\"}", Kind::Ignore, ""},
    };
    for (const LineCase& c : cases) {
        const StreamEvent event = parse_stream_line(c.line);
        EXPECT_EQ(event.kind, c.kind) << c.line;
        EXPECT_EQ(event.text, c.text) << c.line;
    }
}

TEST(ParseStreamLine, DoneCarriesSourcesAndDiagrams) {
    const StreamEvent event = parse_stream_line(
        R"(data: {"done": true, "answer": "A", "sources": [{"title": "T", "age": "2d", "url": "https://x"}, {"title": "Only"}], "loadout_diagram": {"slots": []}, "talent_tree_diagram": null})");
    ASSERT_EQ(event.kind, Kind::Done);
    EXPECT_EQ(event.sources, (std::vector<Source>{{"T", "2d", "https://x"}, {"Only", "", ""}}));
    ASSERT_TRUE(event.loadout_diagram.has_value());
    EXPECT_TRUE(event.loadout_diagram->contains("slots"));
    EXPECT_FALSE(event.talent_tree_diagram.has_value());
    EXPECT_TRUE(parse_stream_line(R"(data: {"done": true, "sources": null})").sources.empty());
}

// Feeds `chunks` and returns the completed lines followed by the remainder as "<rest>".
std::vector<std::string> split(const std::vector<std::string>& chunks, size_t limit = 1024) {
    SseLineSplitter splitter(limit);
    std::vector<std::string> lines;
    for (const std::string& chunk : chunks) {
        splitter.feed(chunk, [&](std::string_view line) {
            lines.emplace_back(line);
            return true;
        });
    }
    lines.push_back("<rest>" + std::string(splitter.remainder()));
    return lines;
}

TEST(SseLineSplitter, JoinsLinesAndUtf8SequencesCutAcrossChunks) {
    using V = std::vector<std::string>;
    EXPECT_EQ(split({"data: a\n\ndata: b\n"}), (V{"data: a", "", "data: b", "<rest>"}));
    EXPECT_EQ(split({"da", "ta: {\"delta\":", " \"x\"}\r", "\n"}),
              (V{"data: {\"delta\": \"x\"}", "<rest>"}));
    // "é" is two bytes; the cut falls between them.
    EXPECT_EQ(split({"data: caf\xc3", "\xa9\n"}), (V{"data: caf\xc3\xa9", "<rest>"}));
    EXPECT_EQ(split({"a\nb", "c"}), (V{"a", "<rest>bc"}));
    EXPECT_EQ(split({"\n\n", "\n"}), (V{"", "", "", "<rest>"}));
}

TEST(SseLineSplitter, StopsWhenTheHandlerSaysSoAndOnOverlongLines) {
    SseLineSplitter splitter(8);
    int seen = 0;
    EXPECT_FALSE(splitter.feed("a\nb\nc\n", [&](std::string_view) { return ++seen < 2; }));
    EXPECT_EQ(seen, 2);
    EXPECT_FALSE(splitter.overflow());

    SseLineSplitter small(8);
    const auto accept = [](std::string_view) { return true; };
    EXPECT_TRUE(small.feed("12345", accept));
    EXPECT_FALSE(small.feed("6789", accept));
    EXPECT_TRUE(small.overflow());
    SseLineSplitter whole(8);
    EXPECT_FALSE(whole.feed("123456789\n", accept));
    EXPECT_TRUE(whole.overflow());
}

struct DetailCase {
    const char* name;
    const char* body;
    const char* expected;
};

TEST(ExtractErrorDetail, FollowsTheServerShapes) {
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

TEST(ParseSources, RequiresATitleAndDefaultsTheRest) {
    std::string problem;
    const json good = json::parse(R"([{"title": "A", "age": 3, "url": "u"}])");
    EXPECT_EQ(parse_sources(&good, &problem), (std::vector<Source>{{"A", "", "u"}}));
    const json missing_title = json::parse(R"([{"age": "1d"}])");
    EXPECT_FALSE(parse_sources(&missing_title, &problem).has_value());
    EXPECT_EQ(problem, "a source has no title");
    const json not_array = json::parse(R"({"title": "A"})");
    EXPECT_FALSE(parse_sources(&not_array, &problem).has_value());
    EXPECT_TRUE(parse_sources(nullptr, &problem)->empty());
}

}  // namespace
}  // namespace corvale
