#pragma once
// Web sources as (title, age, url) triples, from whatever shape a record carries them in.

#include <array>
#include <string>

#include "core/app/config.h"

namespace corvale {

using SourceTriple = std::array<std::string, 3>;

// A [title, age, url] array or an object with `title`, `age`, `url`; any other value, and any
// part that is not text, reads as empty.
SourceTriple source_triple(const json& source);

// `sources` as an array of [title, age, url] arrays of strings; a non-array gives an empty one.
json normalized_sources(const json& sources);

}  // namespace corvale
