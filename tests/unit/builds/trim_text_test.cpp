/*
 * Runs text trimming over a table of inputs and expected outputs, and checks generated ids against
 * the version 4 pattern and a set that exposes repeats.
 */
#include "core/builds/trim_text.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "core/builds/uuid4.h"

namespace corvale {
namespace {

TEST(TrimText, RemovesAsciiAndUnicodeSpaceOnlyAtTheEnds) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The em space literal is split because \x83 followed directly by the e of "em" would be read
    // as one longer hex escape.
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {" \t\r\n Elden Ring \n", "Elden Ring"},
        {"\xC2\xA0No-break\xC2\xA0", "No-break"},            // U+00A0
        {"\xE3\x80\x80\xE3\x80\x80Zen\xE3\x80\x80", "Zen"},  // U+3000
        {"\xE2\x80\xA8line\xE2\x80\xA9", "line"},            // U+2028, U+2029
        {"\xE2\x80\x83"
         "em space",
         "em space"},  // U+2003
        {"inner  space kept", "inner  space kept"},
        {" \xF0\x9F\x94\xA5 build ", "\xF0\x9F\x94\xA5 build"},  // emoji is not space
        {" \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},  // Hebrew
        {"\xE2\x80\x8B"
         "zero width",
         "\xE2\x80\x8B"
         "zero width"},  // U+200B is not space
        // Broken UTF-8 is left alone rather than cut mid-sequence.
        {" \xE3\x80", "\xE3\x80"},
        {"\x80 x \xC2", "\x80 x \xC2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trim_text(c.in), c.out) << "input: " << c.in;
}

TEST(NewUuid4, HasVersion4FormAndDoesNotRepeat) {
    // The third group must start with 4, the version, and the fourth with 8, 9, a or b, the
    // variant. Uppercase digits do not match.
    const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::string id = new_uuid4();
        ASSERT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    // A set drops duplicates, so a single repeated id would leave 1999 entries.
    EXPECT_EQ(seen.size(), 2000u);
}

}  // namespace
}  // namespace corvale
