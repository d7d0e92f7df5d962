/*
 * Reduces web source records of mixed shape to fixed triples of strings, so that code reading the
 * result needs no type checks of its own.
 */
#include "core/conversation/sources.h"

namespace corvale {

namespace {

std::string text_or_empty(const json& value) {
    return value.is_string() ? value.get<std::string>() : std::string();
}

}  // namespace

SourceTriple source_triple(const json& source) {
    SourceTriple triple;
    if (source.is_array()) {
        // Stops at three or at the array's end: ["A"] gives {"A", "", ""}, and a fourth element is
        // ignored.
        for (size_t i = 0; i < 3 && i < source.size(); ++i)
            triple[i] = text_or_empty(source[i]);
    } else if (source.is_object()) {
        triple[0] = text_or_empty(source.value("title", json()));
        triple[1] = text_or_empty(source.value("age", json()));
        triple[2] = text_or_empty(source.value("url", json()));
    }
    return triple;
}

json normalized_sources(const json& sources) {
    json out = json::array();
    if (!sources.is_array())
        return out;
    for (const json& source : sources) {
        const SourceTriple triple = source_triple(source);
        // An unreadable entry still adds ["", "", ""], so output positions match the input's.
        out.push_back(json::array({triple[0], triple[1], triple[2]}));
    }
    return out;
}

}  // namespace corvale
