#pragma once
// What the saved builds library shows of an entry: groups, meta lines, summaries, the loadout's
// named items, and the attachment a shared build carries.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app/config.h"
#include "core/conversation/local_time.h"

namespace corvale {

// Runs of white space as one space (leading and trailing runs included, so not trimmed).
std::string collapse_whitespace(std::string_view text);
// Longer than `max_chars` characters: its first `keep` characters, trailing blanks removed, "…".
std::string shorten_with_ellipsis(const std::string& text, size_t max_chars, size_t keep);

// The naming prompt's suggestion: the question collapsed, cut to 56 characters; "My build".
std::string suggest_build_title(const std::string& question);

// "Mar 05, 2025" in the given zone; absent timestamp: "".
std::string saved_build_date(const json& entry, const TimeZone& zone = system_time_zone());
// The row's meta line: the date (or "Saved build") and, with a question, "  ·  " and the
// question collapsed and cut at 92 to 89 characters and "…".
std::string saved_build_meta(const json& entry, const TimeZone& zone = system_time_zone());
// The detail header's subtitle: "Saved <date>" (or "Saved build"), " · " and the summary.
std::string saved_build_subtitle(const json& entry, const TimeZone& zone = system_time_zone());

// The game group of an entry: its trimmed game name, "General" when missing or blank.
std::string build_group_name(const json& entry);
using BuildGroup = std::pair<std::string, std::vector<json>>;
// Groups in display order: the detected game's group first (case-folded), then by case-folded
// name. Entries keep their order inside a group.
std::vector<BuildGroup> group_builds(const json& entries, const std::string& detected_game);
// "1 build", "3 builds".
std::string build_count_text(size_t count);

bool has_talent_tree(const json& entry);
bool has_loadout(const json& entry);

struct LoadoutItem {
    std::string slot;  // the slot key ("mainhand" / "offhand" for the weapons)
    std::string item;
    std::string stat;
    bool weapon = false;
};
// The named items of a loadout document: every slot with a non-empty item, then the weapons.
std::vector<LoadoutItem> loadout_items(const json& loadout);
// "face_eyewear" -> "FACE EYEWEAR".
std::string slot_label(const std::string& slot);

// The `build` attachment of a shared build.
json build_attachment(const json& entry);

}  // namespace corvale
