/*
 * Holds the small decisions behind the Squad page: which squad and game to show, and how names,
 * dates, counts and quotes read. Functions that shorten or uppercase text decode it to code points
 * first and encode the result again, so a multi-byte sequence is not cut. Dates are parsed into a
 * calendar day and an offset, then compared as day numbers. Results depend on the arguments; the
 * caller passes in the current time and the local offset.
 */
#include "core/squad/squad_rules.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "core/codex/codex_json.h"
#include "core/text/text_fold.h"
#include "platform/crypto.h"

namespace corvale {

namespace {

// Code points of UTF-8 text (invalid bytes as U+FFFD).
std::vector<UChar32> code_points(std::string_view text) {
    std::vector<UChar32> out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        // U8_NEXT moves i past what it reads and sets a negative value for an ill-formed sequence,
        // so the loop always advances.
        U8_NEXT(bytes, i, length, c);
        out.push_back(c < 0 ? 0xFFFD : c);
    }
    return out;
}

void append_utf8(std::string& out, UChar32 c) {
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t n = 0;
    UBool error = false;
    U8_APPEND(buffer, n, U8_MAX_LENGTH, c, error);
    if (!error)
        out.append(reinterpret_cast<const char*>(buffer), std::size_t(n));
}

// Follows the Unicode White_Space property, so a no-break space separates words too; trimmed
// strips only six ASCII characters.
bool is_space(UChar32 c) {
    return u_isUWhiteSpace(c) != 0;
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(first, last - first + 1));
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
long long days_from_civil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before. 1970-01-01 becomes year 1969, era 4, year of era 369, day of year 306:
    // 584388 + 135080 - 719468 = 0.
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Rounds towards minus infinity, where plain division rounds towards zero: floor_div(-1, 86400) is
// -1, so a moment just before 1970 falls on the day before and not on day 0.
long long floor_div(long long a, long long b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month indexes the table, so it must be 1 to 12; parse_stamp checks that first.
int days_in_month(int y, int m) {
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[std::size_t(m - 1)];
}

struct ParsedStamp {
    int year = 0, month = 0, day = 0;
    std::optional<long> offset_seconds;
};

// Checks the length before reading, so callers may pass positions past the end. On failure value
// may hold a partial number.
bool digits(std::string_view s, std::size_t at, std::size_t count, int& value) {
    if (at + count > s.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

// YYYY-MM-DD, optionally followed by "T" or " ", HH:MM[:SS[.fraction]] and an offset
// (+HH:MM, +HHMM, +HH or "+00:00" for "Z").
std::optional<ParsedStamp> parse_stamp(std::string_view s) {
    // Hour, minute and second are checked but not kept, as day_label uses only the date and the
    // offset. A trailing Z is not accepted here; day_label rewrites it first.
    ParsedStamp p;
    if (s.size() < 10 || !digits(s, 0, 4, p.year) || s[4] != '-' || !digits(s, 5, 2, p.month) ||
        s[7] != '-' || !digits(s, 8, 2, p.day))
        return std::nullopt;
    if (p.year < 1 || p.month < 1 || p.month > 12 || p.day < 1 ||
        p.day > days_in_month(p.year, p.month))
        return std::nullopt;
    std::size_t i = 10;
    if (i == s.size())
        return p;
    if (s[i] != 'T' && s[i] != ' ')
        return std::nullopt;
    ++i;
    int hour = 0, minute = 0, second = 0;
    if (!digits(s, i, 2, hour) || i + 2 >= s.size() || s[i + 2] != ':' ||
        !digits(s, i + 3, 2, minute) || hour > 23 || minute > 59)
        return std::nullopt;
    i += 5;
    if (i < s.size() && s[i] == ':') {
        if (!digits(s, i + 1, 2, second) || second > 59)
            return std::nullopt;
        i += 3;
        if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
            std::size_t j = i + 1;
            while (j < s.size() && s[j] >= '0' && s[j] <= '9')
                ++j;
            if (j == i + 1)
                return std::nullopt;
            i = j;
        }
    }
    if (i == s.size())
        return p;
    if (s[i] != '+' && s[i] != '-')
        return std::nullopt;
    const int sign = s[i] == '-' ? -1 : 1;
    int oh = 0, om = 0;
    if (!digits(s, i + 1, 2, oh))
        return std::nullopt;
    std::size_t j = i + 3;
    // +05, +0530 and +05:30 all pass, the last two as 5 * 3600 + 30 * 60 = 19800 seconds; anything
    // after the minutes rejects the stamp.
    if (j < s.size()) {
        if (s[j] == ':')
            ++j;
        if (!digits(s, j, 2, om) || j + 2 != s.size())
            return std::nullopt;
    }
    if (oh > 23 || om > 59)
        return std::nullopt;
    p.offset_seconds = sign * (oh * 3600L + om * 60L);
    return p;
}

constexpr std::array<const char*, 12> MONTHS{"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};

}  // namespace

// Depends only on the name's bytes, so a name keeps its colour as long as the palette stays the
// same.
std::string avatar_color(std::string_view display_name) {
    if (display_name.empty())
        return std::string(TEXT_DIM);
    const std::string md5 = platform::digest(platform::DigestKind::md5, display_name);
    unsigned remainder = 0;
    // Takes the digest as one big-endian number modulo the palette size, byte by byte. With 10
    // colours, bytes 01 02 give 1, then (256 + 2) % 10 = 8, the same as 258 % 10.
    for (const char byte : md5)
        remainder = (remainder * 256 + static_cast<unsigned char>(byte)) % ACCENT_PRESETS.size();
    return std::string(ACCENT_PRESETS[remainder].value);
}

// Collects the first code point of each of the first two words: "red blue green" gives RB. A blank
// name gives "?".
std::string initials(std::string_view display_name) {
    std::vector<UChar32> firsts;
    bool in_word = false;
    for (const UChar32 c : code_points(display_name)) {
        if (is_space(c)) {
            in_word = false;
            continue;
        }
        if (!in_word && firsts.size() < 2)
            firsts.push_back(c);
        in_word = true;
    }
    if (firsts.empty())
        return "?";
    std::string out;
    for (const UChar32 c : firsts)
        append_utf8(out, u_toupper(c));
    return out;
}

std::optional<std::string> day_label(std::string_view created_at, std::time_t now,
                                     long local_offset_seconds) {
    std::string stamp = trimmed(created_at);
    if (stamp.empty())
        return std::nullopt;
    if (stamp.back() == 'Z' || stamp.back() == 'z') {
        stamp.pop_back();
        stamp += "+00:00";
    }
    const std::optional<ParsedStamp> parsed = parse_stamp(stamp);
    if (!parsed)
        return std::nullopt;
    const long offset = parsed->offset_seconds.value_or(local_offset_seconds);
    // Today is worked out in the stamp's own offset, because its date is written in it. At 04:45
    // UTC on 6 March, a stamp of 5 March 23:30 -05:00 is compared with 5 March and reads Today.
    const long long today = floor_div(static_cast<long long>(now) + offset, 86400);
    const long long day =
        days_from_civil(parsed->year, unsigned(parsed->month), unsigned(parsed->day));
    const long long difference = today - day;
    if (difference == 0)
        return "Today";
    if (difference == 1)
        return "Yesterday";
    char buffer[64];
    // Older days and days in the future get the full form, such as March 05, 2024.
    std::snprintf(buffer, sizeof buffer, "%s %02d, %04d", MONTHS[std::size_t(parsed->month - 1)],
                  parsed->day, parsed->year);
    return std::string(buffer);
}

std::string reply_preview(std::string_view text) {
    const std::vector<UChar32> points = code_points(text);
    if (points.size() <= 140)
        return std::string(text);
    // 139 code points plus the ellipsis make at most 140; white space before the cut is dropped so
    // the ellipsis touches the last word.
    std::size_t keep = 139;
    while (keep > 0 && is_space(points[keep - 1]))
        --keep;
    std::string out;
    for (std::size_t i = 0; i < keep; ++i)
        append_utf8(out, points[i]);
    return out + "\u2026";
}

std::vector<std::string> game_menu_entries(const std::vector<std::string>& games,
                                           const json& codices, const std::string& detected_game) {
    std::vector<std::string> entries = games;
    // Names are compared exactly, so spellings that differ only in case both stay in the menu.
    const auto add = [&entries](const std::string& name) {
        if (!name.empty() && std::find(entries.begin(), entries.end(), name) == entries.end())
            entries.push_back(name);
    };
    if (codices.is_array())
        for (const json& codex : codices)
            add(trimmed(json_string(codex, "game_name")));
    add(detected_game);
    // The order also matters to choose_notes_game, which falls back to the first entry.
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string choose_notes_game(const std::vector<std::string>& entries,
                              const std::string& remembered) {
    if (std::find(entries.begin(), entries.end(), remembered) != entries.end())
        return remembered;
    return entries.empty() ? std::string() : entries.front();
}

// Ids are compared as text, so a selected "42" matches the integer id 42. No match or no selection
// gives the first squad; an empty list gives JSON null, which fetch_squad_feed tests for.
json choose_squad(const json& squads, const std::optional<std::string>& selected) {
    if (!squads.is_array() || squads.empty())
        return nullptr;
    if (selected)
        for (const json& squad : squads)
            if (squad.is_object() && squad.contains("id") && squad["id"].is_number_integer() &&
                squad_id_text(squad["id"].get<long long>()) == *selected)
                return squad;
    return squads.front();
}

// Takes the first two code points and not word starts: "red fox" gives RE where initials gives RF.
std::string squad_badge(std::string_view name) {
    const std::vector<UChar32> points = code_points(name);
    if (points.empty())
        return "SQ";
    std::string out;
    for (std::size_t i = 0; i < std::min<std::size_t>(2, points.size()); ++i)
        append_utf8(out, u_toupper(points[i]));
    return out;
}

// Only exactly 1 is singular: with "note", 0 gives "0 notes" and 1 gives "1 note".
std::string count_text(long long count, std::string_view singular) {
    return std::to_string(count) + " " + std::string(singular) + (count == 1 ? "" : "s");
}

bool same_game(std::string_view a, std::string_view b) {
    return fold_case(a) == fold_case(b);
}

std::string json_string(const json& object, const char* key, std::string_view fallback) {
    return codex::text_field(object, key, fallback);
}

long long json_integer(const json& object, const char* key, long long fallback) {
    const json* value = codex::field(object, key);
    if (value != nullptr && value->is_number_integer())
        return value->get<long long>();
    if (value != nullptr && value->is_number_float()) {
        // A float counts only when it is a whole number: 5.0 gives 5, 5.5 the fallback. The range
        // test comes first because casting a value that long long cannot hold is undefined; it
        // also turns away NaN.
        const double v = value->get<double>();
        if (v > -9e18 && v < 9e18 && v == static_cast<double>(static_cast<long long>(v)))
            return static_cast<long long>(v);
    }
    return fallback;
}

bool json_bool(const json& object, const char* key) {
    return codex::flag_field(object, key);
}

std::string squad_id_text(long long id) {
    return std::to_string(id);
}

}  // namespace corvale
