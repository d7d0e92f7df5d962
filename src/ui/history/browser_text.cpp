/*
 * Turns stored answers, times and counts into the short strings the cards show. Lengths are
 * counted in code points by skipping UTF-8 continuation bytes, so a cut in well-formed text falls
 * between characters. The preview is built in two stages: white space and markers are collapsed
 * into a buffer, then that buffer is measured and, if too long, cut with the same counting
 * helpers. The functions share no state.
 */
#include "ui/history/browser_text.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace corvale {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

}  // namespace

size_t utf8_length(std::string_view text) {
    size_t n = 0;
    for (const char c : text)
        if (!is_continuation(static_cast<unsigned char>(c)))
            ++n;
    return n;
}

std::string utf8_prefix(std::string_view text, size_t count) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // The test runs at the first byte of a character, so the cut falls just before character
        // `count` + 1 and keeps the last one whole.
        if (!is_continuation(static_cast<unsigned char>(text[i]))) {
            if (seen == count)
                return std::string(text.substr(0, i));
            ++seen;
        }
    }
    return std::string(text);
}

std::string answer_preview(std::string_view answer, size_t limit) {
    // Collapse into `out` until one character more than the limit is known to exist.
    std::string out;
    size_t chars = 0;
    bool pending_space = false;
    // One pass may add a space and a character, so `chars` can end at limit + 2; either way an
    // excess proves the text too long.
    for (size_t i = 0; i < answer.size() && chars <= limit;) {
        // Markers leave `pending_space` alone, so "a ** b" becomes "a b" with one space. A single
        // "*" or "_" is kept.
        if (i + 1 < answer.size() && ((answer[i] == '*' && answer[i + 1] == '*') ||
                                      (answer[i] == '_' && answer[i + 1] == '_'))) {
            i += 2;
            continue;
        }
        const char c = answer[i];
        if (is_blank(c)) {
            // Blanks before the first character set nothing, and a trailing run is never written
            // out, which trims both ends.
            pending_space = !out.empty();
            ++i;
            continue;
        }
        if (pending_space) {
            out += ' ';
            ++chars;
            pending_space = false;
        }
        if (!is_continuation(static_cast<unsigned char>(c)))
            ++chars;
        out += c;
        ++i;
        // The rest of a multi-byte character.
        while (i < answer.size() && is_continuation(static_cast<unsigned char>(answer[i])))
            out += answer[i++];
    }
    if (utf8_length(out) <= limit)
        return out;
    // A limit of 82 keeps 79 characters plus "..."; a limit below 3 gives "..." alone.
    std::string cut = utf8_prefix(out, limit >= 3 ? limit - 3 : 0);
    while (!cut.empty() && is_blank(cut.back()))
        cut.pop_back();
    return cut + "...";
}

std::string browser_timestamp(double unix_seconds, const TimeZone& zone) {
    // Far outside any real date the clock's arithmetic would overflow.
    if (!std::isfinite(unix_seconds) || std::fabs(unix_seconds) > 1e12)
        return "";
    static constexpr std::array<const char*, 12> months = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto when = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(unix_seconds)));
    const LocalTimeFields f = zone.to_local(when);
    // Hour 0 and hour 12 both show as 12, while 15 shows as 03.
    int hour12 = f.hour % 12;
    if (hour12 == 0)
        hour12 = 12;
    char text[32];
    std::snprintf(text, sizeof text, "%s %02d, %02d:%02d %s",
                  months[std::size_t((f.month - 1 + 12) % 12)], f.day, hour12, f.minute,
                  f.hour < 12 ? "AM" : "PM");
    return text;
}

std::string messages_in_conversation(size_t count) {
    return std::to_string(count) + (count == 1 ? " message" : " messages") +
           " in this conversation";
}

}  // namespace corvale
