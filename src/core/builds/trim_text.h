#pragma once
// Trimming of user-typed text.

#include <string>

namespace corvale {

// `text` (UTF-8) without leading and trailing white space: ASCII white space and the Unicode
// space characters (no-break space, ideographic space, line and paragraph separators, ...).
// Bytes that are not valid UTF-8 are never treated as space.
std::string trim_text(const std::string& text);

}  // namespace corvale
