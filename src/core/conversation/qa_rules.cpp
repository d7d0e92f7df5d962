/*
 * Sorts a question into an answer mode and decides whether it calls for a search, both by looking
 * for whole phrases in the case-folded text. The first table that matches settles the mode, so the
 * order of the checks is part of the rules. mode_label turns the same mode strings into display
 * text, so a new mode has to be added in both places.
 */
#include "core/conversation/qa_rules.h"

#include <array>
#include <initializer_list>

#include "core/text/text_fold.h"

namespace corvale {

namespace {

// This and the tables below must be written in lower case, since they are compared with folded
// text. Phrases match whole, so a plural needs its own entry, as with "perk" and "perks".
constexpr std::string_view LORE_WORDS[] = {
    "lore",  "story",    "backstory",         "origin", "plot", "ending",
    "canon", "timeline", "character history",
};

constexpr std::string_view IDENTIFY_PHRASES[] = {"identify", "what am i looking at"};

constexpr std::string_view BUILD_WORDS[] = {
    "build",
    "loadout",
    "gear setup",
    "weapon setup",
    "attachment",
    "attachments",
    "perk",
    "perks",
    "talent tree",
    "skill tree",
    "best class",
    "stat priority",
    "what should i run",
    "what to run",
};

constexpr std::string_view SEARCH_WORDS[] = {
    "latest",       "current",      "currently",     "today",      "tomorrow", "yesterday",
    "now",          "news",         "newest",        "recent",     "patch",    "patches",
    "patched",      "update",       "updates",       "updated",    "release",  "released",
    "release date", "schedule",     "countdown",     "price",      "cost",     "sale",
    "stock",        "availability", "server status", "live",       "score",    "standings",
    "who won",      "look up",      "search",        "search for", "find me",  "where can i buy",
};

template <size_t N>
bool any_whole(std::string_view folded, const std::string_view (&phrases)[N]) {
    for (const std::string_view phrase : phrases) {
        if (contains_whole_phrase(folded, phrase))
            return true;
    }
    return false;
}

// "what is this", "who are it" and the other ten combinations.
bool asks_what_this_is(std::string_view folded) {
    for (const std::string_view who : {"what", "who"}) {
        for (const std::string_view verb : {"is", "are"}) {
            for (const std::string_view object : {"this", "that", "it"}) {
                std::string phrase;
                phrase.append(who).append(" ").append(verb).append(" ").append(object);
                if (contains_whole_phrase(folded, phrase))
                    return true;
            }
        }
    }
    return false;
}

std::string_view trim_blanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const size_t first = text.find_first_not_of(blanks);
    // Text of blanks alone must leave here, as substr would throw for a start of npos. The result
    // is a view into `text` and lives no longer than it.
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string _infer_qa_mode(std::string_view question) {
    const std::string folded = fold_case(question);
    // Lore wins over everything after it: "best perks for the story" is lore, not a build. In the
    // same way "what is this build" is enemy_id, because "what is this" is tested before "build".
    if (any_whole(folded, LORE_WORDS))
        return "lore";
    if (asks_what_this_is(folded) || any_whole(folded, IDENTIFY_PHRASES))
        return "enemy_id";
    if (any_whole(folded, BUILD_WORDS))
        return "build_loadout";
    return "general";
}

bool _should_search_question(std::string_view question) {
    const std::string folded = fold_case(question);
    const std::string_view text = trim_blanks(folded);
    // Takes out greetings and courtesies to see whether a question remains. "Hey, thanks!" leaves
    // only punctuation and is not searched.
    const std::string rest = remove_whole_phrases(
        text, {"thank you", "thanks", "hey", "hi", "hello", "ondrel", "there", "please"});
    bool has_substance = false;
    for (const char c : rest) {
        // Only ASCII letters and digits count, so a question written wholly in another script is
        // not searched.
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            has_substance = true;
            break;
        }
    }
    if (!has_substance)
        return false;
    return any_whole(text, SEARCH_WORDS);
}

// Any unknown mode, like "general" itself, gets the last label, so the result is never empty.
std::string_view mode_label(std::string_view mode) {
    if (mode == "build_loadout")
        return "BUILD / LOADOUT";
    if (mode == "enemy_id")
        return "IDENTIFY";
    if (mode == "lore")
        return "LORE";
    return "GENERAL";
}

}  // namespace corvale
