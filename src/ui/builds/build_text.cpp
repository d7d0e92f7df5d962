/*
 * Turns a saved build's JSON entry into the titles, dates, groups and item lists that the
 * library's pages show, and into the attachment for sharing. The functions keep no state between
 * calls, and a missing or wrongly typed field leads to a fallback text or an empty result. The
 * text helpers feed the meta line and the subtitle, while build_group_name supplies the game name
 * for both grouping and sharing. has_talent_tree and has_loadout are the checks to make before
 * indexing into an entry's diagrams.
 */
#include "ui/builds/build_text.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "core/builds/saved_builds_store.h"
#include "core/builds/trim_text.h"
#include "core/codex/codex_json.h"
#include "core/diagrams/loadout_layout.h"
#include "core/text/text_fold.h"
#include "ui/history/browser_text.h"

namespace corvale {

namespace {

using codex::text_field;

bool is_blank(char c) {
    // All six are ASCII, so no byte inside a multi-byte UTF-8 character can match, and callers may
    // walk the text byte by byte.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string rstrip(std::string text) {
    while (!text.empty() && is_blank(text.back()))
        text.pop_back();
    return text;
}

}  // namespace

std::string collapse_whitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_run = false;
    for (const char c : text) {
        // The first blank of a run writes the space and the rest are swallowed, so " a\t\nb "
        // becomes " a b ".
        if (is_blank(c)) {
            if (!in_run)
                out += ' ';
            in_run = true;
        } else {
            out += c;
            in_run = false;
        }
    }
    return out;
}

std::string shorten_with_ellipsis(const std::string& text, size_t max_chars, size_t keep) {
    if (utf8_length(text) <= max_chars)
        return text;
    // The ellipsis adds one character, so `keep` has to stay below `max_chars`: with 92 and 89, a
    // text of 93 characters comes out with at most 90. Trimming first avoids a gap before the
    // ellipsis.
    return rstrip(utf8_prefix(text, keep)) + "\u2026";
}

std::string suggest_build_title(const std::string& question) {
    // The words of the question joined by single spaces, then cut (a cut may end in a space).
    const std::string title = utf8_prefix(trim_text(collapse_whitespace(question)), 56);
    return title.empty() ? "My build" : title;
}

std::string saved_build_date(const json& entry, const TimeZone& zone) {
    const auto t = entry.is_object() ? entry.find("timestamp") : entry.end();
    // The number check comes before get<double>, which would throw on a timestamp stored as a
    // string.
    if (!entry.is_object() || t == entry.end() || !t->is_number())
        return "";
    const double seconds = t->get<double>();
    // The limit is in seconds, so a value in milliseconds such as 1.7e12 gives no date.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12)
        return "";
    static constexpr std::array<const char*, 12> months = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const LocalTimeFields f = zone.to_local(std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(seconds))));
    char text[32];
    // Adding 12 before the remainder keeps the index in the table even for month 0, which gives
    // 11; month 3 gives 14 % 12 = 2, "Mar". The table keeps the names English in any locale.
    std::snprintf(text, sizeof text, "%s %02d, %d", months[std::size_t((f.month - 1 + 12) % 12)],
                  f.day, f.year);
    return text;
}

std::string saved_build_meta(const json& entry, const TimeZone& zone) {
    std::string date = saved_build_date(entry, zone);
    std::string meta = date.empty() ? "Saved build" : date;
    const std::string question = text_field(entry, "question");
    if (!question.empty())
        meta += "  \u00B7  " + shorten_with_ellipsis(collapse_whitespace(question), 92, 89);
    return meta;
}

std::string saved_build_subtitle(const json& entry, const TimeZone& zone) {
    const std::string date = saved_build_date(entry, zone);
    std::string summary = text_field(entry, "answer");
    // The answer is preferred, then the question, then a fixed text, so something always follows
    // the separator.
    if (summary.empty())
        summary = text_field(entry, "question");
    if (summary.empty())
        summary = "Saved build.";
    return (date.empty() ? std::string("Saved build") : "Saved " + date) + " \u00B7 " +
           shorten_with_ellipsis(collapse_whitespace(summary), 116, 113);
}

std::string build_group_name(const json& entry) {
    const std::string game = trim_text(text_field(entry, "game_name"));
    return game.empty() ? std::string(GENERAL_GAME) : game;
}

std::vector<BuildGroup> group_builds(const json& entries, const std::string& detected_game) {
    // `groups` and `folded` grow together: folded[i] is the case-folded name of groups[i],
    // computed once for the sort below.
    std::vector<BuildGroup> groups;
    std::vector<std::string> folded;
    if (!entries.is_array())
        return groups;
    for (const json& entry : entries) {
        if (!entry.is_object())
            continue;
        const std::string name = build_group_name(entry);
        // Names are matched exactly, so "Alpha" and "alpha" form two groups. Their folded names
        // are equal, which places them side by side after sorting.
        auto found = std::find_if(groups.begin(), groups.end(),
                                  [&](const BuildGroup& g) { return g.first == name; });
        if (found == groups.end()) {
            groups.push_back({name, {}});
            folded.push_back(fold_case(name));
            // push_back may have moved the storage, so the iterator is taken again.
            found = groups.end() - 1;
        }
        found->second.push_back(entry);
    }
    const std::string current = fold_case(detected_game);
    std::vector<size_t> order(groups.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Indexes are sorted instead of the groups, so that `folded` still lines up. With "beta",
    // "Alpha" and "Gamma" and the detected game "GAMMA", the result is Gamma, Alpha, beta. The
    // stable sort leaves groups with equal folded names in order of first appearance.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const bool a_first = !current.empty() && folded[a] == current;
        const bool b_first = !current.empty() && folded[b] == current;
        if (a_first != b_first)
            return a_first;
        return folded[a] < folded[b];
    });
    std::vector<BuildGroup> sorted;
    sorted.reserve(groups.size());
    for (const size_t i : order)
        sorted.push_back(std::move(groups[i]));
    return sorted;
}

std::string build_count_text(size_t count) {
    return std::to_string(count) + (count == 1 ? " build" : " builds");
}

bool has_talent_tree(const json& entry) {
    if (!entry.is_object())
        return false;
    const auto doc = entry.find("talent_tree_diagram");
    if (doc == entry.end() || !doc->is_object())
        return false;
    const auto tree = doc->find("tree");
    if (tree == doc->end() || !tree->is_object())
        return false;
    const auto nodes = tree->find("nodes");
    // True guarantees that the diagram, its "tree" and a non-empty "nodes" array exist; the detail
    // page indexes them without further checks.
    return nodes != tree->end() && nodes->is_array() && !nodes->empty();
}

bool has_loadout(const json& entry) {
    if (!entry.is_object())
        return false;
    const auto doc = entry.find("loadout_diagram");
    // The template id is required because the detail page fetches the build's picture with it.
    return doc != entry.end() && doc->is_object() && !text_field(*doc, "template_id").empty();
}

std::vector<LoadoutItem> loadout_items(const json& loadout) {
    std::vector<LoadoutItem> items;
    if (!loadout.is_object())
        return items;
    if (const auto slots = loadout.find("slots"); slots != loadout.end() && slots->is_object()) {
        for (const auto& [slot, value] : slots->items()) {
            LoadoutItem item;
            item.slot = slot;
            // A slot may be an object, a plain string or some other value. Anything else that is
            // not null is shown as its JSON text, so 42 becomes "42"; null leaves the item empty
            // and the slot is dropped.
            if (value.is_object()) {
                item.item = trim_text(text_field(value, "item"));
                if (item.item.empty())
                    item.item = trim_text(text_field(value, "name"));
                item.stat = trim_text(text_field(value, "stat"));
            } else if (value.is_string()) {
                item.item = trim_text(value.get<std::string>());
            } else if (!value.is_null()) {
                item.item = trim_text(value.dump());
            }
            if (!item.item.empty())
                items.push_back(std::move(item));
        }
    }
    // Weapons sit at the top level of the document, not under "slots", and are listed without a
    // stat.
    for (const char* hand : {"mainhand", "offhand"}) {
        const auto ref = loadout.find(hand);
        if (ref == loadout.end())
            continue;
        const loadout::WeaponRef weapon = loadout::_resolve_weapon_ref(*ref);
        if (weapon.item && !trim_text(*weapon.item).empty())
            items.push_back({hand, trim_text(*weapon.item), "", true});
    }
    return items;
}

std::string slot_label(const std::string& slot) {
    std::string out = slot;
    for (char& c : out) {
        if (c == '_')
            c = ' ';
        else if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return out;
}

json build_attachment(const json& entry) {
    const auto field = [&](const char* key) -> json {
        if (!entry.is_object())
            return nullptr;
        const auto found = entry.find(key);
        return found == entry.end() ? json(nullptr) : *found;
    };
    json sources = field("sources");
    // Every inner pair starts with a string, which is what makes the JSON library build an object
    // here and not an array. Absent diagrams are kept as null, so a receiver finds the same keys
    // for any build.
    return {{"kind", "build"},
            {"title", saved_build_title(entry)},
            {"game_name", build_group_name(entry)},
            {"question", text_field(entry, "question")},
            {"answer", text_field(entry, "answer")},
            {"sources", sources.is_array() ? sources : json::array()},
            {"loadout_diagram", field("loadout_diagram")},
            {"talent_tree_diagram", field("talent_tree_diagram")}};
}

}  // namespace corvale
