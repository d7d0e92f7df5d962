#pragma once
// Pure rules of the Squad feed: avatar colours, initials, day labels, reply previews, the game
// menu and the small counted texts. No state, no I/O.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/config.h"

namespace corvale {

// The five emoji the reaction picker offers, in order.
inline constexpr std::string_view REACTION_PALETTE[] = {
    "\xF0\x9F\x91\x8D",          // 👍
    "\xE2\x9D\xA4\xEF\xB8\x8F",  // ❤️
    "\xF0\x9F\x98\x82",          // 😂
    "\xF0\x9F\x94\xA5",          // 🔥
    "\xF0\x9F\x91\x80",          // 👀
};

// TEXT_DIM for an empty name; else the accent preset chosen by the name's MD5 (read as one
// big-endian 128-bit number) modulo the number of presets. The same on every machine.
std::string avatar_color(std::string_view display_name);

// "?" for no words; the first letter of the one word, or of each of the first two, upper-cased.
std::string initials(std::string_view display_name);

// "Today", "Yesterday", "March 05, 2026" or nothing (empty, unparseable). A stamp with an offset
// ("Z" is +00:00) is compared with today's date in that offset; one without, with today's local
// date (`local_offset_seconds` is the machine's UTC offset at `now`).
std::optional<std::string> day_label(std::string_view created_at, std::time_t now,
                                     long local_offset_seconds);

// The banner's excerpt: the text whole up to 140 characters, else its first 139 with trailing
// whitespace removed and "…".
std::string reply_preview(std::string_view text);

// The squad's games, then each shared Codex's trimmed game name and the detected game when new,
// in plain character order.
std::vector<std::string> game_menu_entries(const std::vector<std::string>& games,
                                           const json& codices, const std::string& detected_game);

// The remembered game when it is an entry, else the first entry, else empty.
std::string choose_notes_game(const std::vector<std::string>& entries,
                              const std::string& remembered);

// The squad whose id is `selected` (its decimal form), else the first; null for none.
json choose_squad(const json& squads, const std::optional<std::string>& selected);

// The squad badge: the name's first two characters upper-cased, "SQ" for an empty name.
std::string squad_badge(std::string_view name);

// "3 new messages", "1 new message".
std::string count_text(long long count, std::string_view singular);

// Case-insensitive (full case folding) equality of two game names.
bool same_game(std::string_view a, std::string_view b);

// A JSON value as text when it is a string, else `fallback`.
std::string json_string(const json& object, const char* key, std::string_view fallback = "");
// A JSON value as an integer when it is one (or a whole number), else `fallback`.
long long json_integer(const json& object, const char* key, long long fallback = 0);

// True only for a boolean true under `key`; anything else (missing, another type) is false.
bool json_bool(const json& object, const char* key);

// The id as the feed state keeps it.
std::string squad_id_text(long long id);

}  // namespace corvale
